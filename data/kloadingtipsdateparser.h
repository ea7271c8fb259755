#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

// Reads the configuration's date-times, "yyyy-MM-dd hh:mm:ss" in local time, with exactly the
// result of QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss"), at a fraction of its cost: a
// string of that exact shape is read by position, and each distinct string is converted to
// local time once (every conversion asks the C library for the zone). Any other string, any
// that does not name an existing local time, and any within a day of a change of the zone's
// offset (where the result would depend on what was converted before), goes to
// QDateTime::fromString itself. One per parse of a document; it remembers that document's
// distinct strings.
class KLoadingTipsDateParser
{
public:
    QDateTime parse(const QString& text);

private:
    QHash<QString, QDateTime> m_known;
};
