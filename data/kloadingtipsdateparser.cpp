#include "kloadingtipsdateparser.h"

#include "klocaltime.h"

namespace {

const QString kFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// Whether the zone's offset changes near the local time: there a local time may name two
// instants (or none), and the C library picks one by the offset it converted last.
bool isNearTransition(const QDateTime& local)
{
    const qint64 instant = local.toSecsSinceEpoch();
    const int offset = local.offsetFromUtc();
    LocalZoneState before;
    LocalZoneState after;
    return !localZoneAt(instant - kTransitionWindowSecs, &before)
           || !localZoneAt(instant + kTransitionWindowSecs, &after)
           || before.offsetFromUtc != offset || after.offsetFromUtc != offset;
}

// ASCII digits only: fromString's own reading of other digits stays with fromString.
bool readNumber(const QChar* text, int length, int* value)
{
    int number = 0;
    for (int i = 0; i < length; ++i) {
        const ushort c = text[i].unicode();
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    *value = number;
    return true;
}

// The date-time of a string of exactly the form "dddd-dd-dd dd:dd:dd"; invalid for any other.
QDateTime readByPosition(const QString& text)
{
    if (text.size() != 19)
        return QDateTime();
    const QChar* c = text.constData();
    if (c[4] != QLatin1Char('-') || c[7] != QLatin1Char('-') || c[10] != QLatin1Char(' ')
        || c[13] != QLatin1Char(':') || c[16] != QLatin1Char(':'))
        return QDateTime();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readNumber(c, 4, &year) || !readNumber(c + 5, 2, &month) || !readNumber(c + 8, 2, &day)
        || !readNumber(c + 11, 2, &hour) || !readNumber(c + 14, 2, &minute)
        || !readNumber(c + 17, 2, &second))
        return QDateTime();
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::LocalTime);
}

} // namespace

QDateTime KLoadingTipsDateParser::parse(const QString& text)
{
    const auto known = m_known.constFind(text);
    if (known != m_known.constEnd())
        return known.value();
    QDateTime result = readByPosition(text);
    // Out-of-range fields, a time the clock skips or repeats, any other shape: fromString
    // decides.
    if (!result.isValid() || isNearTransition(result))
        result = QDateTime::fromString(text, kFormat);
    m_known.insert(text, result);
    return result;
}
