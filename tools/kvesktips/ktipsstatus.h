#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

class KTipsHome;
class QSettings;

// Reads what the module holds in the active home (the user's own folders, or a kvesk-host
// --home folder) and changes nothing there: its settings, the cache file, the picture cache and
// the skill positions, and from them the source of the next start. The cache is judged by
// KDocumentCheck, whose parse writes a setting: that runs last, once everything of the home has
// been read, with the temporary home active. Made and run by main(), which owns both homes.
//
// A failed download leaves no trace in the module's state: its reason comes from the usage
// events kvesk-host wrote beside the home ("events.jsonl" in the --home folder, or in the host's
// own data folder).
class KTipsStatus
{
public:
    // home: the kvesk-host --home folder read, empty for the user's own folders.
    KTipsStatus(const KTipsHome& scratch, const QString& home);

    QJsonObject run();

private:
    QJsonArray readPictures(const QString& folder, QSettings& settings, qint64 intervalMs,
                            bool picturesOn, const QByteArray& cacheBytes) const;
    QJsonObject readSkillPositions() const;
    // The fields of the last failed picture download of each URL in the host's usage events.
    QMap<QString, QMap<QString, QString>> readFailedDownloads() const;

    const KTipsHome& m_scratch;
    QString m_hostFolder;
    QDateTime m_now;
};
