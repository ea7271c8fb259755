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

bool localZoneAt(qint64 secsSinceEpoch, LocalZoneState* state)
{
#ifdef Q_OS_UNIX
    const time_t instant = time_t(secsSinceEpoch);
    tm parts{};
    if (qint64(instant) != secsSinceEpoch || !localtime_r(&instant, &parts))
        return false;
    *state = {int(parts.tm_gmtoff), parts.tm_isdst > 0};
#else
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secsSinceEpoch, Qt::LocalTime);
    *state = {local.offsetFromUtc(), local.isDaylightTime()};
#endif
    return true;
}

bool steadyLocalMSecsSinceEpoch(const QDateTime& local, qint64* msecsSinceEpoch)
{
    if (local.timeSpec() != Qt::LocalTime || !local.isValid())
        return false;
    const QDate date = local.date();
    if (date.year() < kFirstSystemYear || date.year() > kLastSystemYear)
        return false;
    // The wall-clock reading counted as if it were UTC: arithmetic, no zone.
    const qint64 wallMSecs = QDateTime(date, local.time(), Qt::UTC).toMSecsSinceEpoch();
    const qint64 wallSecs = wallMSecs / 1000;
    // Every instant that could read as this wall clock lies within the window, so one offset
    // across it leaves exactly one.
    LocalZoneState before;
    LocalZoneState after;
    if (!localZoneAt(wallSecs - kTransitionWindowSecs, &before)
        || !localZoneAt(wallSecs + kTransitionWindowSecs, &after)
        || after.offsetFromUtc != before.offsetFromUtc)
        return false;
    const qint64 instantMSecs = wallMSecs - qint64(before.offsetFromUtc) * 1000;
    // QDateTime hands its daylight-time flag to mktime as a hint, and mktime moves the answer by
    // the daylight saving when the hint is wrong (a flag kept from before a change of zone).
    LocalZoneState at;
    if (!localZoneAt(instantMSecs / 1000, &at) || at.offsetFromUtc != before.offsetFromUtc
        || at.daylightTime != local.isDaylightTime())
        return false;
    *msecsSinceEpoch = instantMSecs;
    return true;
}
