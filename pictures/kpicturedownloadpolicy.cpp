#include "kpicturedownloadpolicy.h"

bool isPictureDownloadDue(const QDateTime& lastDate, const QDateTime& now, qint64 intervalMs)
{
    return lastDate.isNull() || lastDate.msecsTo(now) > intervalMs;
}
