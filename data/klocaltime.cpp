#include "klocaltime.h"

#include <QDateTime>

#include <ctime>

namespace {

// Qt converts local times of 1970-01-02 to 2037-12-30 through mktime and localtime; before, it
// uses the zone's present standard offset, after, the rules of 2037. A year's margin keeps the
// window inside.
constexpr int kFirstSystemYear = 1971;
constexpr int kLastSystemYear = 2036;

} // namespace

bool localOffsetAt(qint64 secsSinceEpoch, int* offsetFromUtc)
{
#ifdef Q_OS_UNIX
    const time_t instant = time_t(secsSinceEpoch);
    tm parts{};
    if (qint64(instant) != secsSinceEpoch || !localtime_r(&instant, &parts))
        return false;
    *offsetFromUtc = int(parts.tm_gmtoff);
#else
    *offsetFromUtc = QDateTime::fromSecsSinceEpoch(secsSinceEpoch, Qt::LocalTime).offsetFromUtc();
#endif
    return true;
}

bool steadyLocalMSecsSinceEpoch(const QDate& date, const QTime& time, qint64* msecsSinceEpoch)
{
    if (!date.isValid() || !time.isValid() || date.year() < kFirstSystemYear
        || date.year() > kLastSystemYear)
        return false;
    // The wall-clock reading counted as if it were UTC: arithmetic, no zone.
    const qint64 wallMSecs = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    const qint64 wallSecs = wallMSecs / 1000;
    // Every instant that could read as this wall clock lies within the window, so one offset
    // across it leaves exactly one.
    int before = 0;
    int after = 0;
    int at = 0;
    if (!localOffsetAt(wallSecs - kTransitionWindowSecs, &before)
        || !localOffsetAt(wallSecs + kTransitionWindowSecs, &after) || after != before)
        return false;
    const qint64 instantMSecs = wallMSecs - qint64(before) * 1000;
    // Two changes inside the window that cancel out leave the same offset at both of its ends.
    if (!localOffsetAt(instantMSecs / 1000, &at) || at != before)
        return false;
    *msecsSinceEpoch = instantMSecs;
    return true;
}
