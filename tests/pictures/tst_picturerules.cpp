// The pure rules of the picture loader: which suffix a picture URL gives, which suffix from the
// configuration may name a cache file, and when a picture may be downloaded again.

#include "pictures/kpicturedownloadpolicy.h"
#include "pictures/kpicturesuffix.h"

#include "kvesktestenv.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// A picture URL built from pieces the service sends and pieces that make QUrl decode, fix up or
// refuse: schemes, hosts, percent-encodings, dots, unicode, backslashes, queries and fragments.
QString generatedPictureUrl(QRandomGenerator& random)
{
    static const QStringList schemes{"http://",  "https://",     "HTTP://",      "ftp://",
                                     "file:///", "http:/",       "http:",        "//",
                                     "",         "http://user@", "https://u:p@", " http://"};
    static const QStringList hosts{"127.0.0.1",
                                   "example.com",
                                   "cdn-1.example.com",
                                   "EXAMPLE.COM",
                                   "a..b",
                                   ".a",
                                   "a.",
                                   "-a.com",
                                   "a-.com",
                                   "x",
                                   QString(70, QLatin1Char('x')),
                                   QString(300, QLatin1Char('y')),
                                   "ex_ample.com",
                                   "[::1]",
                                   "[::1",
                                   "h:80",
                                   "h:99999",
                                   "h:",
                                   "\u00e4\u00f6.de",
                                   "xn--nxasmq6b.com",
                                   "xn--zz",
                                   "h%41st",
                                   "h st",
                                   "h\\st",
                                   ""};
    static const QStringList pathPieces{
        "/",   "/",   "/",   "a",      "tip",        "svg", "PNG",    ".",      ".",      "..",
        "%2E", "%2e", "%2F", "%2f",    "%",          "%z",  "%zz",    "%C3%A9", "%E2%82", "%00",
        "%25", "\\",  " ",   "\u00e9", "\U0001F600", "~",   "_",      "-",      "+",      ";",
        "=",   ":",   "@",   "!",      "'",          "(",   "*",      ",",      "\"",     "<",
        "[",   "]",   "{",   "^",      "|",          "\t",  "\u3002", "\uff0e"};
    static const QStringList tails{"",       "",         "?x=1",    "?q=a.b/c.png", "#part.png",
                                   "?a#b.c", "?",        "#",       "?%",           "?%41",
                                   "? x",    "?x\u00e9", "#\\.svg", "?/a.b",        "#%2E"};
    QString url = schemes.at(random.bounded(schemes.size()));
    url += hosts.at(random.bounded(hosts.size()));
    for (int n = random.bounded(8); n > 0; --n)
        url += pathPieces.at(random.bounded(pathPieces.size()));
    return url + tails.at(random.bounded(tails.size()));
}

} // namespace

class TstPictureRules : public QObject
{
    Q_OBJECT

private slots:
    void urlSuffixAgreesWithQUrl();
    void safeSuffix_data();
    void safeSuffix();
    void downloadDue_data();
    void downloadDue();
};

// The shortcut and QUrl give the same suffix, the empty one included, for every URL.
void TstPictureRules::urlSuffixAgreesWithQUrl()
{
    QRandomGenerator random(17);
    for (int i = 0; i < 50000; ++i) {
        const QString url = generatedPictureUrl(random);
        const QString expected = pictureUrlSuffixByQUrl(url);
        const QString fast = pictureUrlSuffix(url);
        if (fast != expected)
            QFAIL(qPrintable(
                QStringLiteral("%1: \"%2\" against QUrl's \"%3\"").arg(url, fast, expected)));
    }
}

void TstPictureRules::safeSuffix_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("safe");

    QTest::newRow("svg") << QStringLiteral("svg") << QStringLiteral("svg");
    QTest::newRow("upper case and digits") << QStringLiteral("PNG8") << QStringLiteral("PNG8");
    QTest::newRow("one character") << QStringLiteral("x") << QStringLiteral("x");
    QTest::newRow("ten characters") << QStringLiteral("abcde12345") << QStringLiteral("abcde12345");
    QTest::newRow("device name is a harmless suffix")
        << QStringLiteral("con") << QStringLiteral("con");
    QTest::newRow("empty") << QString() << QString();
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
    QTest::newRow("newline") << QStringLiteral("svg\n") << QString();
    QTest::newRow("control character") << QStringLiteral("s\x01g") << QString();
    QTest::newRow("nul character") << QString(QStringLiteral("sv")).append(QChar(0)) << QString();
    QTest::newRow("non-ASCII letter") << QStringLiteral("sv\u00e9") << QString();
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
        const QDateTime stamp = stamped ? now.addMSecs(-ageMs) : QDateTime();
        QVERIFY2(isPictureDownloadDue(stamp, now, intervalMs) == due,
                 qPrintable(now.toString(Qt::ISODateWithMs)));
    }
}

KVESK_TEST_MAIN(TstPictureRules)
#include "tst_picturerules.moc"
