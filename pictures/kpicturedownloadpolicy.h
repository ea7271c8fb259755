#pragma once

#include <QDateTime>

// Whether a picture whose last download started at lastDate may be downloaded again at now:
// never started (null lastDate), or started strictly more than intervalMs ago. A stamp in the
// future counts as recent until the clock has passed it by more than the interval.
bool isPictureDownloadDue(const QDateTime& lastDate, const QDateTime& now, qint64 intervalMs);
