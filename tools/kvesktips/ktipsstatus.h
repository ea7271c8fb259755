#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class KTipsHome;
class QSettings;

// Reads what the module holds in the active home (the user's own folders, or a kvesk-host
// --home folder) and changes nothing there: its settings, the cache file, the picture cache and
// the skill positions, and from them the source of the next start. The cache is judged by
// KDocumentCheck, whose parse writes a setting: that runs last, once everything of the home has
// been read, with the temporary home active. Made and run by main(), which owns both homes.
class KTipsStatus
{
public:
    explicit KTipsStatus(const KTipsHome& scratch);

    QJsonObject run();

private:
    QJsonArray readPictures(const QString& folder, QSettings& settings, qint64 intervalMs) const;
    QJsonObject readSkillPositions() const;

    const KTipsHome& m_scratch;
    QDateTime m_now;
};
