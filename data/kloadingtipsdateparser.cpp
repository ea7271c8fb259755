#include "kloadingtipsdateparser.h"

#include "klocaltime.h"

#include <ctime>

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

// The wall-clock reading of a string of exactly the form "dddd-dd-dd dd:dd:dd"; false for any
// other.
bool readByPosition(const QString& text, QDate* date, QTime* time)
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
    *date = QDate(year, month, day);
    *time = QTime(hour, minute, second);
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
    const auto known = m_known.constFind(text);
    if (known != m_known.constEnd())
        return known.value();
    QDate date;
    QTime time;
    qint64 instant = 0;
    QDateTime result;
    if (readByPosition(text, &date, &time) && steadyLocalMSecsSinceEpoch(date, time, &instant))
        result = QDateTime::fromMSecsSinceEpoch(instant, Qt::UTC);
    else
        // Out-of-range fields, a time near a change of offset, any other shape: fromString
        // decides.
        result = QDateTime::fromString(text, kFormat).toUTC();
    m_known.insert(text, result);
    return result;
}
