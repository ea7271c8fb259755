// The pure rules of the picture loader: which suffix from the configuration may name a cache
// file, and when a picture may be downloaded again.

#include "pictures/kpicturedownloadpolicy.h"
#include "pictures/kpicturesuffix.h"

#include "kvesktestenv.h"

#include <QtTest>

// Checks two free functions as tables of input and expected answer, touching neither files nor
// settings. Qt Test calls each _data slot first and then runs the slot of the same name once for
// each row, so a row's tag is what a failure report shows. The suffix table expects an input back
// unchanged or an empty string, and the download table expects a yes or no from a stamp, a clock
// reading and an interval.
class TstPictureRules : public QObject
{
    Q_OBJECT

private slots:
    void safeSuffix_data();
    void safeSuffix();
    void downloadDue_data();
    void downloadDue();
};

void TstPictureRules::safeSuffix_data()
{
    // Names and types here must match the QFETCH lines of the test slot; a mismatch only shows
    // when the test runs.
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("safe");

    QTest::newRow("svg") << QStringLiteral("svg") << QStringLiteral("svg");
    QTest::newRow("upper case and digits") << QStringLiteral("PNG8") << QStringLiteral("PNG8");
    QTest::newRow("one character") << QStringLiteral("x") << QStringLiteral("x");
    QTest::newRow("ten characters") << QStringLiteral("abcde12345") << QStringLiteral("abcde12345");
    QTest::newRow("device name is a harmless suffix")
        << QStringLiteral("con") << QStringLiteral("con");
    QTest::newRow("empty") << QString() << QString();
    // One past the longest accepted length: the ten characters above pass, and eleven are refused
    // outright, not cut to ten.
    QTest::newRow("eleven characters") << QStringLiteral("abcde123456") << QString();
    QTest::newRow("300 characters") << QString(300, QLatin1Char('a')) << QString();
    QTest::newRow("backslash") << QStringLiteral("..\\x") << QString();
    QTest::newRow("slash") << QStringLiteral("a/b") << QString();
    QTest::newRow("parent folders") << QStringLiteral("../../x") << QString();
    QTest::newRow("colon (alternate data stream)") << QStringLiteral("a:b") << QString();
    QTest::newRow("dot") << QStringLiteral("tar.gz") << QString();
    QTest::newRow("leading dot") << QStringLiteral(".svg") << QString();
    QTest::newRow("space") << QStringLiteral("sv g") << QString();
    QTest::newRow("trailing space") << QStringLiteral("svg ") << QString();
    // In a regular expression a plain $ also matches before a final newline, so a pattern ending
    // that way would let this one through.
    QTest::newRow("newline") << QStringLiteral("svg\n") << QString();
    QTest::newRow("control character") << QStringLiteral("s\x01g") << QString();
    // QString stores its length, so the nul is a real third character; code that stops at a nul
    // would see only "sv".
    QTest::newRow("nul character") << QString(QStringLiteral("sv")).append(QChar(0)) << QString();
    QTest::newRow("non-ASCII letter") << QStringLiteral("sv\u00e9") << QString();
    // QChar::isDigit accepts this character, so the rule has to compare with ASCII ranges.
    QTest::newRow("full-width digit") << QStringLiteral("png\uff18") << QString();
    QTest::newRow("wildcard") << QStringLiteral("sv*") << QString();
}

void TstPictureRules::safeSuffix()
{
    QFETCH(QString, suffix);
    QFETCH(QString, safe);
    QCOMPARE(safePictureSuffix(suffix), safe);
}

void TstPictureRules::downloadDue_data()
{
    QTest::addColumn<bool>("stamped");
    QTest::addColumn<qint64>("ageMs"); // negative: the stamp lies in the future
    QTest::addColumn<qint64>("intervalMs");
    QTest::addColumn<bool>("due");

    // 20 hours in milliseconds. A stamped row is due when its distance from now, in either
    // direction, is greater than the interval: 72000000 is not due, 72000001 is.
    const qint64 interval = 72000000;
    QTest::newRow("never downloaded") << false << qint64(0) << interval << true;
    QTest::newRow("never downloaded, interval 0") << false << qint64(0) << qint64(0) << true;
    QTest::newRow("exactly the interval ago") << true << interval << interval << false;
    QTest::newRow("one millisecond more") << true << interval + 1 << interval << true;
    QTest::newRow("one millisecond less") << true << interval - 1 << interval << false;
    QTest::newRow("interval 0, same millisecond") << true << qint64(0) << qint64(0) << false;
    QTest::newRow("interval 0, one millisecond later") << true << qint64(1) << qint64(0) << true;
    QTest::newRow("future stamp, interval 0") << true << qint64(-1) << qint64(0) << true;
    QTest::newRow("future stamp, exactly the interval ahead")
        << true << -interval << interval << false;
    QTest::newRow("future stamp, one millisecond more ahead")
        << true << -interval - 1 << interval << true;
    // The qint64 comes first so that the whole product is 64-bit; 473040000000 ms would overflow
    // an int.
    QTest::newRow("stamped by a clock 15 years ahead")
        << true << -qint64(15) * 365 * 24 * 3600 * 1000 << interval << true;
    QTest::newRow("a year ago") << true << qint64(365) * 24 * 3600 * 1000 << interval << true;
}

void TstPictureRules::downloadDue()
{
    QFETCH(bool, stamped);
    QFETCH(qint64, ageMs);
    QFETCH(qint64, intervalMs);
    QFETCH(bool, due);

    // Stamps are local date-times; the rule counts elapsed milliseconds either way.
    for (const QDateTime& now : {QDateTime(QDate(2024, 3, 31), QTime(12, 0)),
                                 QDateTime(QDate(2024, 3, 31), QTime(12, 0), Qt::UTC)}) {
        // A negative age puts the stamp after now: -1 gives one millisecond ahead. Without a stamp
        // the date-time is null and ageMs goes unused. Where clocks went forward that night, 20
        // hours before local noon is 15:00 the day before, so comparing wall-clock times would
        // break the exact-interval rows.
        const QDateTime stamp = stamped ? now.addMSecs(-ageMs) : QDateTime();
        // A failure leaves the slot at once; the printed time ends in Z for the UTC pass, which
        // tells the two apart.
        QVERIFY2(isPictureDownloadDue(stamp, now, intervalMs) == due,
                 qPrintable(now.toString(Qt::ISODateWithMs)));
    }
}

KVESK_TEST_MAIN(TstPictureRules)
#include "tst_picturerules.moc"
