#pragma once

#include "klocaltime.h"

#include <QDateTime>
#include <QString>

#include <array>

// Reads the configuration's date-times, "yyyy-MM-dd hh:mm:ss" in local time, into the instants
// QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss") names, held as UTC so that comparing them
// later needs no zone. Every local conversion through QDateTime has the C library look for a
// changed zone file; so a string of exactly that shape is read by position and converted through
// the zone loaded when the parser was made, where that gives one certain instant. Any other
// string, and any within a day of a change of the zone's offset, goes to fromString itself. One
// per document read.
class KLoadingTipsDateParser
{
public:
    KLoadingTipsDateParser();

    // Invalid where fromString's result is.
    QDateTime parse(const QString& text);

private:
    struct Known
    {
        QString text;
        QDateTime instant;
    };

    KLocalTime m_localTime;
    // The last two strings, the latest first: a campaign's items share their start and end.
    std::array<Known, 2> m_known;
};
