#pragma once

#include <QtGlobal>

class QDate;
class QTime;

// The local zone read through the C library's localtime_r. Unlike every local conversion through
// QDateTime, it does not look for a changed zone file: it uses the zone the last tzset() loaded.

// Wider than any change of a zone's offset, a day skipped or repeated included.
constexpr qint64 kTransitionWindowSecs = qint64(26) * 3600;

// The zone's offset at an instant, which is unambiguous. False where the C library cannot
// convert the instant; offsetFromUtc is then untouched.
bool localOffsetAt(qint64 secsSinceEpoch, int* offsetFromUtc);

// The instant a local wall-clock reading names, as QDateTime gives it for a LocalTime date-time
// made from it, where that is certain: the zone's offset is the same more than a day either side
// and at the instant, and the year lies where Qt converts through the C library itself. False
// anywhere else.
bool steadyLocalMSecsSinceEpoch(const QDate& date, const QTime& time, qint64* msecsSinceEpoch);
