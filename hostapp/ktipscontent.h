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

    // The configuration document as served from baseUrl ("http://127.0.0.1:<port>") at now:
    // loading information entries valid from a day before now until kValidDays after it (longer
    // than the cache stays current, so cached copies keep showing them), and every link and
    // picture that starts with "/" made absolute on baseUrl.
    QByteArray configuration(const QString& baseUrl, const QDateTime& now) const;
    static constexpr int kValidDays = 30;

    // A picture ("/pictures/<name>.svg") or help page ("/help/<name>.html"); false if unknown.
    bool file(const QString& path, File* out) const;

    static const QString kConfigurationPath; // "/client/loading"

private:
    QJsonObject m_document;
    QString m_versionHash; // changes whenever the sample document changes
    QMap<QString, File> m_files;
};
