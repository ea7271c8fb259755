#include "klocaltime.h"

#include <QDateTime>

#include <ctime>

namespace {

constexpr qint64 kDaySecs = 86400;
// Wider than any change of a zone's offset, a day skipped or repeated included.
constexpr qint64 kTransitionWindowSecs = qint64(26) * 3600;
// Qt converts local times of 1970-01-02 to 2037-12-30 through mktime and localtime; before, it
// uses the zone's present standard offset, after, the rules of 2037. A year's margin keeps the
// window inside: wall clocks from 1971-01-01 00:00:00 up to 2037-01-01 00:00:00.
constexpr qint64 kFirstSystemWallSecs = 365 * kDaySecs;
constexpr qint64 kEndSystemWallSecs = 24472 * kDaySecs;

// The zone's offset at an instant, which is unambiguous. False where the C library cannot
// convert the instant; offsetFromUtc is then untouched.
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

} // namespace

bool KLocalTime::toMSecsSinceEpoch(qint64 wallSecs, qint64* msecsSinceEpoch)
{
    if (wallSecs < kFirstSystemWallSecs || wallSecs >= kEndSystemWallSecs)
        return false;
    // Every instant that could read as this wall clock lies within the window, so one offset
    // across it leaves exactly one.
    const qint64 first = wallSecs - kTransitionWindowSecs;
    const qint64 last = wallSecs + kTransitionWindowSecs;
    const SteadySpan* steady = nullptr;
    for (const SteadySpan& span : m_spans) {
        if (span.first <= first && last <= span.last) {
            steady = &span;
            break;
        }
    }
    // A document's next date most often lies just past the last one: a span it reaches into
    // grows by a window's length, so that the dates after it need no call.
    for (auto span = m_spans.begin(); !steady && span != m_spans.end(); ++span) {
        if (span->first <= last && first <= span->last && grow(&*span, first, last))
            steady = &*span;
    }
    if (steady) {
        *msecsSinceEpoch = (wallSecs - steady->offset) * 1000;
        return true;
    }
    int before = 0;
    int after = 0;
    int at = 0;
    if (!localOffsetAt(first, &before) || !localOffsetAt(last, &after) || after != before)
        return false;
    // Two changes inside the window that cancel out leave the same offset at both of its ends.
    const qint64 instant = wallSecs - before;
    if (!localOffsetAt(instant, &at) || at != before)
        return false;
    remember(first, last, before);
    *msecsSinceEpoch = instant * 1000;
    return true;
}

bool KLocalTime::grow(SteadySpan* span, qint64 first, qint64 last)
{
    int offset = 0;
    while (span->last < last) {
        const qint64 next = span->last + kTransitionWindowSecs;
        if (!localOffsetAt(next, &offset) || offset != span->offset)
            return false;
        span->last = next;
    }
    while (first < span->first) {
        const qint64 next = span->first - kTransitionWindowSecs;
        if (!localOffsetAt(next, &offset) || offset != span->offset)
            return false;
        span->first = next;
    }
    return true;
}

void KLocalTime::remember(qint64 first, qint64 last, int offset)
{
    for (SteadySpan& span : m_spans) {
        if (span.offset == offset && span.first <= last && first <= span.last) {
            span.first = qMin(span.first, first);
            span.last = qMax(span.last, last);
            return;
        }
    }
    m_spans[m_nextSpan] = SteadySpan{first, last, offset};
    m_nextSpan = (m_nextSpan + 1) % int(m_spans.size());
}
