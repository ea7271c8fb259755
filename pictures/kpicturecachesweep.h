#pragma once

#include "orvlite/kasynctask.h"

#include <QDateTime>
#include <QSet>
#include <QString>

// Removes what the picture cache holds for pictures that the configuration in use no longer
// names, once they have gone unnamed for a grace period: their files in the picture folder and
// their settings sub-keys. A file's modification time says when its picture was last named (each
// sweep sets it for the named ones); a sub-key without a file goes once its "last_date" no longer
// holds a download back. Named pictures are never touched beyond that time. Runs once on the
// host's scheduler after a configuration is taken; the scheduler owns and deletes it.
class KPictureCacheSweep : public orvlite::KAsyncTask
{
    Q_OBJECT
public:
    // Long enough that a service which drops a picture for a while and names it again does not
    // make every client download it again.
    static constexpr qint64 kGraceMs = qint64(30) * 24 * 60 * 60 * 1000;

    // namedKeys: the picture keys of every entry of the configuration taken; requestIntervalMs:
    // the least time between two download starts of a picture, so that a removed stamp never
    // makes a download due earlier than the stamp would have.
    KPictureCacheSweep(const QSet<QString>& namedKeys, const QString& pictureFolder,
                       const QDateTime& now, qint64 requestIntervalMs);
    ~KPictureCacheSweep() override;

    bool runInBackground() const override;
    bool wantsCompletion() const override;
    void doWork() override;

private:
    QSet<QString> m_namedKeys;
    QString m_pictureFolder;
    QDateTime m_now;
    qint64 m_stampGraceMs;
};
