#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

// The document a command works on, and how it came.
struct KTipsSource
{
    QByteArray bytes;
    // More than the path it came through takes: bytes is then empty.
    bool tooLarge = false;
    // For a URL: "url", "via" (the path that fetched it: "knetwork") and "max_bytes".
    QJsonObject fetch;
};

// Reads the document a command works on: a file, or a URL fetched the way the module fetches
// its configuration through knetwork (the tool links it, so the module's Qt fallback for a
// host without it never applies here), within knetwork's bounds. A URL needs the application
// object, whose event loop the fetch runs in.
class KTipsInput
{
public:
    // A source that names a scheme ("x://") is a URL, anything else a file.
    static bool isUrl(const QString& source);
    // False with a message, out untouched.
    static bool read(const QString& source, KTipsSource* out, QString* error);

private:
    static bool readFile(const QString& path, KTipsSource* out, QString* error);
    static bool fetchByKNetwork(const QUrl& url, KTipsSource* out, QString* error);
};
