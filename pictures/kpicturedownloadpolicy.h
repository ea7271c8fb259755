#pragma once

#include <QDateTime>

// Whether a picture whose last download started at lastDate may be downloaded again at now:
// never started (null lastDate), started strictly more than intervalMs ago, or stamped more than
// intervalMs ahead by a clock that ran ahead.
bool isPictureDownloadDue(const QDateTime& lastDate, const QDateTime& now, qint64 intervalMs);
