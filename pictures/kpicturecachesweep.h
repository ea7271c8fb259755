#pragma once

#include "data/carouselinfo.h"

#include "orvlite/kasynctask.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Removes what the picture cache holds for pictures that the configuration in use no longer
// names, once they have gone unnamed for a grace period: their files in the picture folder and
// their settings sub-keys. A file's modification time says when its picture was last named (each
// sweep sets it for the named ones); a sub-key without a file goes once its "last_date" no longer
// holds a download back ("request_interval"). Named pictures are never touched beyond that time.
// Runs once on the host's scheduler after a configuration is taken; the scheduler owns and
// deletes it. The picture keys and the settings are read there, so taking a configuration costs
// the GUI thread nothing per picture and never waits on a settings flush.
class KPictureCacheSweep : public orvlite::KAsyncTask
{
    Q_OBJECT
public:
    // Long enough that a service which drops a picture for a while and names it again does not
    // make every client download it again.
    static constexpr qint64 kGraceMs = qint64(30) * 24 * 60 * 60 * 1000;

    // taken: the tables of the configuration taken (shared copies); every picture URL of their
    // entries is named.
    KPictureCacheSweep(const QList<CarouselInfoTable>& taken, const QString& pictureFolder,
                       const QDateTime& now);
    ~KPictureCacheSweep() override;

    bool runInBackground() const override;
    bool wantsCompletion() const override;
    void doWork() override;

private:
    QList<CarouselInfoTable> m_taken;
    QString m_pictureFolder;
    QDateTime m_now;
};
