// Whether a tip's period holds at an instant: the dates as the module reads them give the answer
// the instants of QDateTime::fromString's dates give, over
// random dates of 1900-2100 and the minutes around every change of offset of zones with daylight
// saving, half-hour saving, odd offsets and a skipped day, with TZ unset, and for dates read in
// one zone and asked about after the zone changed.

#include "kvesktestenv.h"
#include "kvesktestzone.h"

#include "data/carouselinfo.h"
#include "data/kloadingtipsdateparser.h"
#include "data/klocaltime.h"

#include <QRandomGenerator>
#include <QTimeZone>
#include <QtTest>

namespace {

const QString kFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;
constexpr int kRandomDates = 3000;
// Random dates lie in [kFirst, kLast): 1900-01-01 to 2101-01-01, as wall-clock seconds; Qt
// reads the local times before 1970 and after 2037 differently from the C library.
constexpr qint64 kFirst = qint64(-25567) * kDay;
constexpr qint64 kLast = qint64(47847) * kDay;
// Changes of offset from 1970-01-01 on.
constexpr qint64 kFirstTransition = 0;

qint64 randomIn(QRandomGenerator& random, qint64 first, qint64 last)
{
    return first + qint64(random.generate64() % quint64(last - first));
}

QTimeZone timeZone(const QByteArray& zone)
{
    return zone == KveskTestZone::unset() ? QTimeZone::systemTimeZone() : QTimeZone(zone);
}

QString describe(const QDateTime& value)
{
    if (!value.isValid())
        return QStringLiteral("invalid");
    return QStringLiteral("%1 (epoch ms %2, dst %3)")
        .arg(value.toString(kFormat))
        .arg(value.toMSecsSinceEpoch())
        .arg(value.isDaylightTime() ? 1 : 0);
}

// Periods built from wall-clock seconds as the configuration writes them and the module reads
// them, beside the instants fromString gives for the same texts in the same zone, read after the
// parser so that it goes first after whatever was converted before; then checked at instants
// around both ends.
class PeriodChecker
{
public:
    void add(qint64 startWall, qint64 endWall, const QVector<qint64>& nowsMSecs)
    {
        Period period;
        period.info.startTime = m_parser.parse(text(startWall));
        period.info.endTime = m_parser.parse(text(endWall));
        period.start = QDateTime::fromString(text(startWall), kFormat);
        period.end = QDateTime::fromString(text(endWall), kFormat);
        period.startMSecs = period.start.toMSecsSinceEpoch();
        period.endMSecs = period.end.toMSecsSinceEpoch();
        for (qint64 wall : {startWall, endWall}) {
            const int year = QDateTime::fromSecsSinceEpoch(wall, Qt::UTC).date().year();
            qint64 instant = 0;
            if (year >= 1971 && year <= 2036) {
                ++m_inSystemYears;
                if (m_localTime.toMSecsSinceEpoch(wall, &instant))
                    ++m_steady;
            }
        }
        period.nowsMSecs = nowsMSecs;
        m_periods.append(period);
    }

    // Each period at its own instants and at instants around its ends as fromString placed
    // them, in whatever zone is set now; false with the differences in mismatches.
    bool check(QStringList* mismatches) const
    {
        static const qint64 steps[]
            = {-kHour * 1000, -kMinute * 1000, -1000, -1, 0, 1, 1000, kMinute * 1000, kHour * 1000};
        for (const Period& period : m_periods) {
            const bool valid = period.start.isValid() && period.end.isValid();
            QVector<qint64> nows = period.nowsMSecs;
            for (qint64 instant : {period.startMSecs, period.endMSecs}) {
                for (qint64 step : steps)
                    nows.append(instant + step);
            }
            for (qint64 now : qAsConst(nows)) {
                const bool expected = valid && period.startMSecs <= now && now <= period.endMSecs;
                if (isWithinPeriodAt(period.info, now) != expected && mismatches->size() < 10) {
                    *mismatches << QStringLiteral(
                                       "[%1, %2] read as [%3, %4] at %5: fromString says %6")
                                       .arg(describe(period.start), describe(period.end),
                                            describe(period.info.startTime),
                                            describe(period.info.endTime))
                                       .arg(now)
                                       .arg(expected);
                }
            }
        }
        return mismatches->isEmpty();
    }

    // How many of the dates of the years the C library converts got their instant without
    // fromString, of how many.
    QPair<int, int> steadyShare() const { return {m_steady, m_inSystemYears}; }

private:
    struct Period
    {
        CarouselInfo info;
        QDateTime start;
        QDateTime end;
        qint64 startMSecs = 0;
        qint64 endMSecs = 0;
        QVector<qint64> nowsMSecs;
    };

    static QString text(qint64 wallSecs)
    {
        return QDateTime::fromSecsSinceEpoch(wallSecs, Qt::UTC).toString(kFormat);
    }

    KLoadingTipsDateParser m_parser;
    KLocalTime m_localTime;
    QVector<Period> m_periods;
    int m_steady = 0;
    int m_inSystemYears = 0;
};

} // namespace

class tst_WithinPeriod : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { m_zone.restore(); }
    void agreesWithQDateTime_data();
    void agreesWithQDateTime();

private:
    KveskTestZone m_zone;
};

void tst_WithinPeriod::agreesWithQDateTime_data()
{
    QTest::addColumn<QByteArray>("readIn");
    QTest::addColumn<QByteArray>("askedIn");

    const struct
    {
        const char* name;
        const char* readIn;
        const char* askedIn;
    } rows[] = {
        {"TZ unset", "unset", "unset"},
        {"UTC", "UTC", "UTC"},
        {"Europe/Berlin", "Europe/Berlin", "Europe/Berlin"},
        {"America/Santiago", "America/Santiago", "America/Santiago"},
        {"Australia/Lord_Howe, half-hour saving", "Australia/Lord_Howe", "Australia/Lord_Howe"},
        {"Asia/Kathmandu, offset +05:45", "Asia/Kathmandu", "Asia/Kathmandu"},
        {"Pacific/Apia, a day skipped", "Pacific/Apia", "Pacific/Apia"},
        // The zone file replaced while the host runs: the dates keep the instants of the zone
        // they were read in until the document is read again.
        {"read in Berlin, asked in Lord Howe", "Europe/Berlin", "Australia/Lord_Howe"},
        {"read in UTC, asked in Berlin", "UTC", "Europe/Berlin"},
        {"read in Santiago, asked in Berlin", "America/Santiago", "Europe/Berlin"},
    };
    for (const auto& row : rows)
        QTest::newRow(row.name) << QByteArray(row.readIn) << QByteArray(row.askedIn);
}

void tst_WithinPeriod::agreesWithQDateTime()
{
    QFETCH(QByteArray, readIn);
    QFETCH(QByteArray, askedIn);
    KveskTestZone::set(readIn);

    QRandomGenerator random(17);
    PeriodChecker far;
    for (int i = 0; i < kRandomDates; ++i) {
        const qint64 start = randomIn(random, kFirst, kLast);
        // From equal ends to decades, and one ending before it starts.
        const qint64 lengths[] = {0,
                                  1,
                                  randomIn(random, 0, 3 * kDay),
                                  randomIn(random, 0, 400 * kDay),
                                  randomIn(random, 0, kDay * 366 * 30),
                                  -1};
        far.add(start, start + lengths[i % 6], {randomIn(random, kFirst, kLast) * 1000});
    }

    // Around each change of offset of the zone asked in, in both offsets' wall clocks: the hours
    // skipped and repeated and the minutes next to them, as single instants and as ends of short
    // and long periods.
    const QTimeZone zone = timeZone(askedIn);
    QVERIFY2(zone.isValid(), askedIn.constData());
    PeriodChecker near;
    const auto transitions
        = zone.transitions(QDateTime::fromSecsSinceEpoch(kFirstTransition, Qt::UTC),
                           QDateTime::fromSecsSinceEpoch(kLast, Qt::UTC));
    QVector<qint64> walls;
    for (qint64 step = -2 * kHour; step <= 2 * kHour; step += 30 * kMinute)
        walls << step;
    walls << -1 << 1;
    for (const QTimeZone::OffsetData& transition : transitions) {
        const qint64 at = transition.atUtc.toSecsSinceEpoch();
        QVector<qint64> nows;
        for (qint64 step : {-kHour, -kMinute, qint64(-1), qint64(0), qint64(1), kMinute, kHour})
            nows << (at + step) * 1000;
        for (int offset :
             {zone.offsetFromUtc(transition.atUtc.addSecs(-1)), transition.offsetFromUtc}) {
            for (qint64 step : qAsConst(walls)) {
                const qint64 wall = at + offset + step;
                near.add(wall, wall, nows);
                near.add(wall - kHour, wall, nows);
                near.add(wall, wall + kHour, nows);
                near.add(wall - 40 * kDay, wall + 40 * kDay, nows);
            }
        }
    }

    KveskTestZone::set(askedIn);
    QStringList mismatches;
    QVERIFY2(far.check(&mismatches), qPrintable(mismatches.join(QLatin1Char('\n'))));
    QVERIFY2(near.check(&mismatches), qPrintable(mismatches.join(QLatin1Char('\n'))));
    // Most dates are far from any change of offset: those must not need fromString.
    const QPair<int, int> share = far.steadyShare();
    QVERIFY2(share.first * 10 > share.second * 9,
             qPrintable(QStringLiteral("%1 of %2 dates read from the wall clock")
                            .arg(share.first)
                            .arg(share.second)));
}

KVESK_TEST_MAIN(tst_WithinPeriod)
#include "tst_withinperiod.moc"
