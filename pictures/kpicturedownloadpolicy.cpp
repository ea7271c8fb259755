/*
 * A download is due exactly when the shared interval test fails.
 */
#include "kpicturedownloadpolicy.h"

#include "data/kloadingtipsutils.h"

bool isPictureDownloadDue(const QDateTime& lastDate, const QDateTime& now, qint64 intervalMs)
{
    return !isWithinInterval(lastDate, now, intervalMs);
}
