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
    // For a URL: "url", "via" ("knetwork" or "qt"), "max_bytes" and, when the path
    // tells, "final_url".
    QJsonObject fetch;
};

// Reads the document a command works on: a file, or a URL fetched the way the module fetches
// its configuration (through knetwork when the host library loads, else through Qt), within
// the bounds of that path. A URL needs the application object, whose event loop the fetch
// runs in.
class KTipsInput
{
public:
    // The tool's own bound on Qt's path, which has none in the module.
    static constexpr int kQtTimeoutMs = 30000;

    // A source that names a scheme ("x://") is a URL, anything else a file.
    static bool isUrl(const QString& source);
    // False with a message, out untouched.
    static bool read(const QString& source, KTipsSource* out, QString* error);

private:
    static bool readFile(const QString& path, KTipsSource* out, QString* error);
    static bool fetchByKNetwork(const QUrl& url, KTipsSource* out, QString* error);
    static bool fetchByQt(const QUrl& url, KTipsSource* out, QString* error);
};
