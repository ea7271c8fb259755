#pragma once

#include <QtGlobal>

class QDateTime;

// The local zone read through the C library's localtime_r. Unlike every local conversion through
// QDateTime, it does not look for a changed zone file: it uses the zone the last tzset() loaded,
// and QDateTime's own conversions call tzset().

// Wider than any change of a zone's offset, a day skipped or repeated included.
constexpr qint64 kTransitionWindowSecs = qint64(26) * 3600;

// The zone at an instant, which is unambiguous.
struct LocalZoneState
{
    int offsetFromUtc = 0;
    bool daylightTime = false;
};

// False where the C library cannot convert the instant; state is then untouched.
bool localZoneAt(qint64 secsSinceEpoch, LocalZoneState* state);

// The instant a LocalTime date-time names, as its toMSecsSinceEpoch() gives it, from its
// wall-clock reading alone where that is certain: the zone's offset is the same more than a day
// either side, the date-time's daylight-time flag is the zone's there, and the year lies where Qt
// converts through the C library itself. False anywhere else, and for any other time spec.
bool steadyLocalMSecsSinceEpoch(const QDateTime& local, qint64* msecsSinceEpoch);
