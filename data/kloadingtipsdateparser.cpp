#include "kloadingtipsdateparser.h"

#include <ctime>
#include <utility>

namespace {

const QString kFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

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

// Julian day of 1970-01-01.
constexpr qint64 kEpochJulianDay = 2440588;

// The wall-clock reading of a string of exactly the form "dddd-dd-dd dd:dd:dd" that names a
// valid date and time, its fields counted as if it were UTC; false for any other.
bool readByPosition(const QString& text, qint64* wallSecs)
{
    if (text.size() != 19)
        return false;
    const QChar* c = text.constData();
    if (c[4] != QLatin1Char('-') || c[7] != QLatin1Char('-') || c[10] != QLatin1Char(' ')
        || c[13] != QLatin1Char(':') || c[16] != QLatin1Char(':'))
        return false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readNumber(c, 4, &year) || !readNumber(c + 5, 2, &month) || !readNumber(c + 8, 2, &day)
        || !readNumber(c + 11, 2, &hour) || !readNumber(c + 14, 2, &minute)
        || !readNumber(c + 17, 2, &second))
        return false;
    const QDate date(year, month, day);
    if (!date.isValid() || !QTime::isValid(hour, minute, second))
        return false;
    *wallSecs = (date.toJulianDay() - kEpochJulianDay) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

} // namespace

KLoadingTipsDateParser::KLoadingTipsDateParser()
{
    // A zone file replaced while the host runs is seen at the next document read.
#ifdef Q_OS_UNIX
    tzset();
#endif
}

QDateTime KLoadingTipsDateParser::parse(const QString& text)
{
    if (!m_known[0].text.isNull() && m_known[0].text == text)
        return m_known[0].instant;
    if (!m_known[1].text.isNull() && m_known[1].text == text) {
        std::swap(m_known[0], m_known[1]);
        return m_known[0].instant;
    }
    qint64 wallSecs = 0;
    qint64 instant = 0;
    QDateTime result;
    if (readByPosition(text, &wallSecs) && m_localTime.toMSecsSinceEpoch(wallSecs, &instant))
        result = QDateTime::fromMSecsSinceEpoch(instant, Qt::UTC);
    else
        // Out-of-range fields, a time near a change of offset, any other shape: fromString
        // decides.
        result = QDateTime::fromString(text, kFormat).toUTC();
    m_known[1] = std::move(m_known[0]);
    m_known[0] = Known{text, result};
    return result;
}
