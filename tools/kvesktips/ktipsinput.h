#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Reads the document a command works on: a file, or an http:, https: or file: URL fetched with
// Qt's network access the way the module's Qt path fetches (no redirects followed), bounded in
// size and time. A URL needs the application object, whose event loop the fetch runs in.
class KTipsInput
{
public:
    static constexpr int kTimeoutMs = 30000;

    // False with a message, out untouched.
    static bool read(const QString& source, QByteArray* out, QString* error);

private:
    static bool readFile(const QString& path, QByteArray* out, QString* error);
    static bool fetch(const QUrl& url, QByteArray* out, QString* error);
};
