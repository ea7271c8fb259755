#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

// The sample tips of the embedded service, compiled in from content/: the configuration
// document, the pictures it names and the help pages its tips link to. Read once on the GUI
// thread and immutable afterwards, so the service's threads share it without locks. Owned by
// the service (and by tests that check the content).
class KTipsContent
{
public:
    struct File
    {
        QByteArray body;
        QByteArray contentType;
    };

    bool load(QString* error);

    // The sample as written (content/loading.json, a complete document with its own validity
    // dates) for a service at baseUrl ("http://127.0.0.1:<port>") at now: its links and pictures
    // are written for the tips service's own address kSampleBaseUrl, for which this service
    // stands in, and point at baseUrl instead;
    // "ver_hash" names the sample's version and "time" is now. Nothing else changes, and a file
    // of an author (KTipsService::setConfigurationFile) is never passed through here.
    QByteArray configuration(const QString& baseUrl, const QDateTime& now) const;
    static const QString kSampleBaseUrl; // "https://tips.kvesk.example"

    // A picture ("/pictures/<name>.svg") or help page ("/help/<name>.html"); false if unknown.
    bool file(const QString& path, File* out) const;

    static const QString kConfigurationPath; // "/client/loading"

private:
    QJsonObject m_document;
    QString m_versionHash; // changes whenever the sample document changes
    QMap<QString, File> m_files;
};
