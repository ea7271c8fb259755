// The configuration's date-times as the parser reads them are the instants
// QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss") gives, valid or not, with TZ unset and in
// zones with daylight saving time, also when the same string comes again, whatever was converted
// before it, and for many dates around every change of offset read by one parser in any order.

#include "kvesktestenv.h"
#include "kvesktestzone.h"

#include "data/kloadingtipsdateparser.h"

#include <QRandomGenerator>
#include <QTimeZone>
#include <QtTest>

#include <algorithm>

namespace {

const QString kFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
// Stands for no TZ at all. manyDatesInAnyOrder() compares against it and then asks for the system
// zone instead of looking up a name.
const QByteArray kUnset = KveskTestZone::unset();
const QByteArray kBerlin = QByteArrayLiteral("Europe/Berlin");
const QByteArray kNewYork = QByteArrayLiteral("America/New_York");

// The epoch is the part to compare in a failure message, as the parser's side is in UTC. Berlin's
// 2024-05-01 08:30:00 shows as 06:30:00 offset 0 from the parser and as 08:30:00 offset 7200 from
// fromString, with the same epoch.
QString describe(const QDateTime& value)
{
    if (!value.isValid())
        return QStringLiteral("invalid");
    return QStringLiteral("%1 offset %2 dst %3 epoch %4")
        .arg(value.toString(Qt::ISODate))
        .arg(value.offsetFromUtc())
        .arg(value.isDaylightTime() ? 1 : 0)
        .arg(value.toMSecsSinceEpoch());
}

// The parser's date is fromString's instant, held as UTC.
bool same(const QDateTime& parsed, const QDateTime& expected)
{
    // Validity comes first: an invalid date has no instant to compare, so two invalid ones count
    // as equal.
    if (parsed.isValid() != expected.isValid())
        return false;
    return !parsed.isValid()
           || (parsed.timeSpec() == Qt::UTC
               && parsed.toMSecsSinceEpoch() == expected.toMSecsSinceEpoch());
}

// "" when parser and fromString agree on text, else what each gave.
QString mismatch(KLoadingTipsDateParser& parser, const QString& text)
{
    // The order matters for ambiguous times: fromString converts first here, so the parser runs
    // after that conversion. parserFirstAfterTheOtherOffset() tests the reverse and doesn't use
    // this function.
    const QDateTime expected = QDateTime::fromString(text, kFormat);
    const QDateTime parsed = parser.parse(text);
    if (!same(parsed, expected))
        return QStringLiteral("\"%1\": parser %2, fromString %3")
            .arg(text, describe(parsed), describe(expected));
    return QString();
}

// The times of a day every stepMinutes, as the configuration writes them.
QStringList timesOf(const QDate& day, int stepMinutes)
{
    QStringList texts;
    // stepMinutes must be positive or the loop never ends. A step of 10 gives 144 texts, from
    // 00:00:00 to 23:50:00; minute 150 becomes 02:30:00. Counting minutes and not stepping a
    // QDateTime keeps the times that a zone skips.
    for (int minutes = 0; minutes < 24 * 60; minutes += stepMinutes) {
        texts << QStringLiteral("%1 %2:%3:00")
                     .arg(day.toString(QStringLiteral("yyyy-MM-dd")))
                     .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                     .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    return texts;
}

} // namespace

class tst_DateParser : public QObject
{
    Q_OBJECT
private slots:
    // QTest calls this after every data row, also when a check has returned early, so a zone set
    // by one row can't leak into the next.
    void cleanup() { m_zone.restore(); }
    void matchesFromString_data();
    void matchesFromString();
    void matchesFromStringAroundTransitions_data();
    void matchesFromStringAroundTransitions();
    void parserFirstAfterTheOtherOffset_data();
    void parserFirstAfterTheOtherOffset();
    void manyDatesInAnyOrder_data();
    void manyDatesInAnyOrder();

private:
    KveskTestZone m_zone;
};

// The valid column pins down the result itself, so a row fails even if parser and fromString were
// wrong together. The rows follow fromString where it is lenient too: a year written +024 counts
// as valid. The same wall time can differ by zone, as 2024-03-31 02:30:00 is skipped in Berlin and
// ordinary with TZ unset.
void tst_DateParser::matchesFromString_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    const struct
    {
        const char* name;
        const QByteArray& zone;
        const char* text;
        bool valid;
    } rows[] = {
        {"plain", kUnset, "2024-05-01 08:30:00", true},
        {"plain in Berlin", kBerlin, "2024-05-01 08:30:00", true},
        {"first moment of a year", kBerlin, "2024-01-01 00:00:00", true},
        {"last moment of a year", kBerlin, "2023-12-31 23:59:59", true},
        {"29 February of a leap year", kUnset, "2024-02-29 12:00:00", true},
        {"29 February of another year", kUnset, "2023-02-29 12:00:00", false},
        {"30 February", kUnset, "2024-02-30 10:00:00", false},
        {"30 February in Berlin", kBerlin, "2024-02-30 10:00:00", false},
        {"month 13", kUnset, "2024-13-01 00:00:00", false},
        {"month 00", kUnset, "2024-00-10 00:00:00", false},
        {"day 00", kUnset, "2024-01-00 00:00:00", false},
        {"one-digit month", kUnset, "2024-1-01 00:00:00", false},
        {"one-digit hour", kUnset, "2024-01-01 0:00:00", false},
        {"one-digit second", kUnset, "2024-01-01 00:00:0", false},
        {"leading blank", kUnset, " 2024-01-01 00:00:00", false},
        {"trailing blank", kUnset, "2024-01-01 00:00:00 ", false},
        {"two blanks", kUnset, "2024-01-01  00:00:00", false},
        {"T between date and time", kUnset, "2024-01-01T00:00:00", false},
        {"trailing letter", kBerlin, "2024-01-01 00:00:00x", false},
        {"hour 24", kUnset, "2024-01-01 24:00:00", false},
        {"hour 24 in Berlin", kBerlin, "2024-01-01 24:00:00", false},
        {"leap second", kUnset, "2016-12-31 23:59:60", false},
        {"leap second in Berlin", kBerlin, "2016-12-31 23:59:60", false},
        {"minute 60", kUnset, "2024-01-01 10:60:00", false},
        {"year 0000", kUnset, "0000-01-01 00:00:00", false},
        {"year 0999", kBerlin, "0999-01-01 00:00:00", true},
        {"year 9999", kBerlin, "9999-12-31 23:59:59", true},
        {"signed year", kUnset, "+024-01-01 00:00:00", true},
        {"full-width digits", kUnset,
         "\xef\xbc\x92\xef\xbc\x90\xef\xbc\x92\xef\xbc\x94"
         "-01-01 00:00:00",
         false},
        {"empty", kUnset, "", false},
        {"date only", kUnset, "2024-01-01", false},
        {"Berlin: last second before the gap", kBerlin, "2024-03-31 01:59:59", true},
        {"Berlin: inside the gap", kBerlin, "2024-03-31 02:30:00", false},
        {"Berlin: start of the gap", kBerlin, "2024-03-31 02:00:00", false},
        {"Berlin: end of the gap", kBerlin, "2024-03-31 03:00:00", true},
        {"gap time without a zone", kUnset, "2024-03-31 02:30:00", true},
        {"Berlin: last second before the overlap", kBerlin, "2024-10-27 01:59:59", true},
        {"Berlin: start of the overlap", kBerlin, "2024-10-27 02:00:00", true},
        {"Berlin: inside the overlap", kBerlin, "2024-10-27 02:30:00", true},
        {"Berlin: end of the overlap", kBerlin, "2024-10-27 03:00:00", true},
        {"New York: inside the gap", kNewYork, "2024-03-10 02:30:00", false},
        {"New York: inside the overlap", kNewYork, "2024-11-03 01:30:00", true},
    };
    // fromUtf8 matters for the full-width row: its first 12 bytes become 4 characters, which makes
    // the text 19 characters long like a good one, so it has to be rejected for its digits and not
    // for its length.
    for (const auto& row : rows)
        QTest::newRow(row.name) << row.zone << QString::fromUtf8(row.text) << row.valid;
}

void tst_DateParser::matchesFromString()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    // The zone is set before the parser exists, so nothing it works out can come from the zone
    // before.
    KveskTestZone::set(zone);

    KLoadingTipsDateParser parser;
    const QString first = mismatch(parser, text);
    QVERIFY2(first.isEmpty(), qPrintable(first));
    // The second time the answer comes from what the parser remembers.
    const QString again = mismatch(parser, text);
    QVERIFY2(again.isEmpty(), qPrintable(again));
    QCOMPARE(parser.parse(text).isValid(), valid);
}

void tst_DateParser::matchesFromStringAroundTransitions_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("TZ unset") << kUnset;
    QTest::newRow("Europe/Berlin") << kBerlin;
    QTest::newRow("America/New_York") << kNewYork;
}

// Every 10 minutes of the days around both zones' transitions, and every day number 00-32 of
// every month number 00-13 of a leap year and the year before it, each string twice.
void tst_DateParser::matchesFromStringAroundTransitions()
{
    QFETCH(QByteArray, zone);
    KveskTestZone::set(zone);

    QStringList texts;
    // Two days of New York's changes and two of Berlin's, each with the day before and after: 4
    // times 3 days of 144 texts, 1728 in all.
    const QDate transitionDays[]
        = {QDate(2024, 3, 10), QDate(2024, 3, 31), QDate(2024, 10, 27), QDate(2024, 11, 3)};
    for (const QDate& day : transitionDays) {
        for (QDate date = day.addDays(-1); date <= day.addDays(1); date = date.addDays(1))
            texts << timesOf(date, 10);
    }
    // Built as text because QDate can't hold month 13 or day 32. Noon keeps clear of gaps and
    // overlaps, so the calendar alone decides. 2 years of 14 months of 33 days give 924 texts,
    // among them 29 February, invalid in 2023 and valid in 2024.
    for (int year = 2023; year <= 2024; ++year) {
        for (int month = 0; month <= 13; ++month) {
            for (int day = 0; day <= 32; ++day) {
                texts << QStringLiteral("%1-%2-%3 12:00:00")
                             .arg(year)
                             .arg(month, 2, 10, QLatin1Char('0'))
                             .arg(day, 2, 10, QLatin1Char('0'));
            }
        }
    }

    // One parser for both passes, so the second meets every text after all the others have been
    // through it.
    KLoadingTipsDateParser parser;
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString& text : qAsConst(texts)) {
            const QString difference = mismatch(parser, text);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
    }
}

// winter is a date in standard time and summer one in daylight time, which is why the months are
// the other way round for Sao Paulo and Lord Howe. Sao Paulo's clocks went back at midnight, so
// the repeated hour from 23:00 lies on 16 February, the day before the change.
void tst_DateParser::parserFirstAfterTheOtherOffset_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("winter");
    QTest::addColumn<QString>("summer");

    const struct
    {
        const char* name;
        const char* zone;
        QDate day;
        const char* winter;
        const char* summer;
    } rows[] = {
        {"Berlin, clocks back", "Europe/Berlin", QDate(2024, 10, 27), "2024-01-15 12:00:00",
         "2024-07-15 12:00:00"},
        {"Berlin, clocks forward", "Europe/Berlin", QDate(2024, 3, 31), "2024-01-15 12:00:00",
         "2024-07-15 12:00:00"},
        {"New York, clocks back", "America/New_York", QDate(2024, 11, 3), "2024-01-15 12:00:00",
         "2024-07-15 12:00:00"},
        {"Sao Paulo, clocks back", "America/Sao_Paulo", QDate(2019, 2, 16), "2018-07-15 12:00:00",
         "2019-01-15 12:00:00"},
        {"Sao Paulo, clocks forward at midnight", "America/Sao_Paulo", QDate(2018, 11, 4),
         "2018-07-15 12:00:00", "2019-01-15 12:00:00"},
        {"Lord Howe, half an hour back", "Australia/Lord_Howe", QDate(2024, 4, 7),
         "2024-07-15 12:00:00", "2024-01-15 12:00:00"},
        {"Lord Howe, half an hour forward", "Australia/Lord_Howe", QDate(2024, 10, 6),
         "2024-07-15 12:00:00", "2024-01-15 12:00:00"},
    };
    for (const auto& row : rows) {
        QTest::newRow(row.name) << QByteArray(row.zone) << row.day
                                << QString::fromLatin1(row.winter)
                                << QString::fromLatin1(row.summer);
    }
}

// The C library guesses an ambiguous local time from the offset it converted last. Here the
// parser goes first, right after a date in either offset, as an item's other date or the item
// before would leave it; fromString is asked afterwards.
void tst_DateParser::parserFirstAfterTheOtherOffset()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, day);
    QFETCH(QString, winter);
    QFETCH(QString, summer);
    KveskTestZone::set(zone);

    QStringList mismatches;
    // Steps of 15 minutes also hit Lord Howe's half-hour changes: on 2024-04-07 the times from
    // 01:30 up to 02:00 come twice, and 01:30 and 01:45 are tried.
    for (const QString& text : timesOf(day, 15)) {
        for (const QString& before : {winter, summer}) {
            // A new parser for each pair, so the date in before is all it can remember.
            KLoadingTipsDateParser parser;
            parser.parse(before);
            // mismatch() won't do here, because it calls fromString first and that conversion
            // would take the place of the one for before.
            const QDateTime parsed = parser.parse(text);
            const QDateTime expected = QDateTime::fromString(text, kFormat);
            if (!same(parsed, expected)) {
                mismatches << QStringLiteral("\"%1\" after \"%2\": parser %3, fromString %4")
                                  .arg(text, before, describe(parsed), describe(expected));
            }
        }
    }
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(QLatin1Char('\n'))));
}

void tst_DateParser::manyDatesInAnyOrder_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<bool>("changes");

    const struct
    {
        const char* name;
        const QByteArray zone;
        bool changes;
    } rows[] = {
        {"TZ unset", kUnset, false},
        {"Europe/Berlin", kBerlin, true},
        {"America/New_York", kNewYork, true},
        {"America/Sao_Paulo, changes at midnight", "America/Sao_Paulo", true},
        {"Australia/Lord_Howe, half-hour saving", "Australia/Lord_Howe", true},
        {"Asia/Kathmandu, offset +05:45", "Asia/Kathmandu", false},
        {"Pacific/Apia, a day skipped", "Pacific/Apia", true},
    };
    for (const auto& row : rows)
        QTest::newRow(row.name) << row.zone << row.changes;
}

// What one parser remembers of the offsets it saw decides a document's later dates: dates to
// the second within three days of each change of offset of 2008-2027, the hours either side of
// it, and dates scattered over those years, shuffled and read by one parser.
void tst_DateParser::manyDatesInAnyOrder()
{
    QFETCH(QByteArray, zone);
    QFETCH(bool, changes);
    KveskTestZone::set(zone);
    const QTimeZone timeZone = zone == kUnset ? QTimeZone::systemTimeZone() : QTimeZone(zone);
    // A name the system's zone data doesn't know gives an invalid QTimeZone; this stops the row
    // before it compares anything.
    QVERIFY2(timeZone.isValid(), zone.constData());

    constexpr qint64 kHour = 3600;
    constexpr qint64 kDays = 3 * 24 * kHour;
    const qint64 first = QDateTime(QDate(2008, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    const qint64 last = QDateTime(QDate(2028, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    // The fixed seed makes the same dates in the same order at every run, so a failure can be
    // repeated.
    QRandomGenerator random(24);
    // One group per change of offset, shuffled inside, as a document's dates gather around a
    // few days; then every date again, all shuffled together.
    QVector<QVector<qint64>> groups;
    const auto transitions = timeZone.transitions(QDateTime::fromSecsSinceEpoch(first, Qt::UTC),
                                                  QDateTime::fromSecsSinceEpoch(last, Qt::UTC));
    // Without this a zone whose data lacks transitions would pass on the scattered dates alone.
    if (changes)
        QVERIFY(!transitions.isEmpty());
    for (const QTimeZone::OffsetData& transition : transitions) {
        const qint64 at = transition.atUtc.toSecsSinceEpoch();
        QVector<qint64> walls;
        // A change has two wall times, one by the offset a second before it and one by the new
        // offset. Berlin's change at 2024-03-31 01:00 UTC has offsets 3600 and 7200, which give
        // 02:00 and 03:00, the two ends of the gap. Both get their own dates, so either side is
        // covered.
        for (int offset :
             {timeZone.offsetFromUtc(transition.atUtc.addSecs(-1)), transition.offsetFromUtc}) {
            const qint64 wall = at + offset;
            // bounded() gives 0 to 518399, so the shift runs from -259200 to 259199 seconds, three
            // days each way.
            for (int i = 0; i < 200; ++i)
                walls << wall - kDays + qint64(random.bounded(quint32(2 * kDays)));
            // 33 further times from four hours before to four hours after, including the moment
            // itself.
            for (qint64 step = -4 * kHour; step <= 4 * kHour; step += 15 * 60)
                walls << wall + step;
        }
        groups << walls;
    }
    QVector<qint64> scattered;
    for (int i = 0; i < 2000; ++i)
        scattered << first + qint64(random.generate64() % quint64(last - first));
    groups << scattered;
    QVector<qint64> all;
    // By reference, so the shuffle changes the groups themselves. all is filled on the way and
    // appended as the last group, so the parser reads each entry twice: once among its neighbours
    // and once after all the other groups have been read.
    for (QVector<qint64>& walls : groups) {
        std::shuffle(walls.begin(), walls.end(), random);
        all << walls;
    }
    std::shuffle(all.begin(), all.end(), random);
    groups << all;

    KLoadingTipsDateParser parser;
    QStringList mismatches;
    for (const QVector<qint64>& walls : qAsConst(groups)) {
        for (qint64 wall : walls) {
            // wall is local time counted as if it were UTC, so formatting in UTC writes its digits
            // unchanged. Formatting in the zone would never produce a time the gap skips.
            const QString text = QDateTime::fromSecsSinceEpoch(wall, Qt::UTC).toString(kFormat);
            const QString difference = mismatch(parser, text);
            if (!difference.isEmpty() && mismatches.size() < 10)
                mismatches << difference;
        }
    }
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(QLatin1Char('\n'))));
}

KVESK_TEST_MAIN(tst_DateParser)
#include "tst_dateparser.moc"
