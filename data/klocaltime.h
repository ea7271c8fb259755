#pragma once

#include <QtGlobal>

#include <array>

// Local wall-clock readings turned into instants through the C library's localtime_r. Unlike
// every local conversion through QDateTime, it does not look for a changed zone file: it uses the
// zone the last tzset() loaded. It remembers the stretches of time where it found the zone's
// offset steady, so that a reading inside one needs no call at all. One per document read.
class KLocalTime
{
public:
    // The instant the local wall-clock reading wallSecs (its fields counted as if it were UTC)
    // names, as QDateTime gives it for a LocalTime date-time of that reading, where that is
    // certain: the zone's offset is the same more than a day either side and at the instant, and
    // the year lies where Qt converts through the C library itself. False anywhere else.
    bool toMSecsSinceEpoch(qint64 wallSecs, qint64* msecsSinceEpoch);

private:
    // Instants [first, last] over which the offset was seen the same: the union of overlapping
    // windows whose ends and instant all had that offset, grown by samples a window's length
    // apart, so no two neighbouring samples in it lie further apart than those of one window.
    struct SteadySpan
    {
        qint64 first = 0;
        qint64 last = -1;
        int offset = 0;
    };

    // Extends span over [first, last] sample by sample; false at a sample of another offset,
    // the span keeping what it reached.
    bool grow(SteadySpan* span, qint64 first, qint64 last);
    void remember(qint64 first, qint64 last, int offset);

    // A document's dates gather around a few days (its campaigns' starts and ends).
    std::array<SteadySpan, 4> m_spans;
    int m_nextSpan = 0;
};
