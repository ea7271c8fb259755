/*
 * Drives KNetworkManager against a loopback HTTP server, a TLS server and local urls, and checks
 * what arrives with finished(). initTestCase() has to run first, since the rows of request_data()
 * point at the running server and at the file it writes. Each row of request() builds a manager
 * with low bounds, sends one url and goes through waitForOnlyReply(), which also looks for a
 * second reply. Other functions make their own managers to test TLS, the matching of replies by
 * serial, and destruction with requests pending.
 */
#include "kvesktestenv.h"
#include "loopbackserver.h"
#include "nettestroutes.h"

#include "knetwork/knetworkfeatures.h"
#include "knetwork/knetworkmanager.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace NetTestRoutes;

class TestKNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void features();
    void request_data();
    void request();
    void https();
    void repliesCarryTheirRequest();
    void destroyedManagerIsSilent();

private:
    std::unique_ptr<KNetworkManager> shortBoundManager();
    // Waits for the reply of serial, then for a later request, so a second reply would show.
    bool waitForOnlyReply(KNetworkManager* manager, QSignalSpy& spy, KNetworkSerial serial,
                          KNetworkReply* reply);

    LoopbackServer m_server;
    QTemporaryDir m_files;
    const QByteArray m_body = body();
};

void TestKNetwork::initTestCase()
{
    NetTestRoutes::add(m_server);
    QVERIFY2(m_server.start(), "the loopback server did not start");
    QVERIFY2(m_files.isValid(), "no temporary folder");
    // The QFile destructor closes the file at the end of this function and flushes the buffered
    // bytes; the test functions run later and so read the whole file.
    QFile file(m_files.filePath(QStringLiteral("local.bin")));
    QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(m_body) == m_body.size(),
             "could not write the local file");
}

void TestKNetwork::cleanupTestCase()
{
    m_server.stop();
}

void TestKNetwork::features()
{
    QVERIFY2(knetwork::isSupported(QStringLiteral("download")), "downloads are on by default");
    QVERIFY2(!knetwork::isSupported(QStringLiteral("teleport")), "unknown features are off");
    // The switch isn't tied to a manager, so it is turned back on at the end and the functions
    // after this one meet the default again.
    knetwork::setFeatureSupported(QStringLiteral("download"), false);
    QVERIFY2(!knetwork::isSupported(QStringLiteral("download")), "switching off failed");
    knetwork::setFeatureSupported(QStringLiteral("download"), true);
    QVERIFY2(knetwork::isSupported(QStringLiteral("download")), "switching on failed");
}

// Low bounds let the rows that stall, trickle or never end fail within the test's waits. The
// timeout and the deadline are separate limits: /stall ends with no status at all, while /trickle
// has its 200 before time runs out.
std::unique_ptr<KNetworkManager> TestKNetwork::shortBoundManager()
{
    auto manager = std::make_unique<KNetworkManager>();
    manager->setTransferTimeout(kShortTimeoutMs);
    manager->setTransferDeadline(kShortDeadlineMs);
    manager->setMaxBodySize(kSmallBoundBytes);
    return manager;
}

// Returns true only if the spy holds one reply for serial and one for the sentinel, so the caller
// must pass a spy on this manager's finished() that records no other requests. With serials 7 and
// 8, the list 7, 8 passes; 7, 7, 8 fails on the count and 7, 9, 8 on the size. *reply is written
// on success alone.
bool TestKNetwork::waitForOnlyReply(KNetworkManager* manager, QSignalSpy& spy,
                                    KNetworkSerial serial, KNetworkReply* reply)
{
    // Reads the spy afresh at each call, because it grows while the event loop runs inside
    // qWaitFor().
    const auto serialsSeen = [&spy] {
        QList<KNetworkSerial> serials;
        for (const QList<QVariant>& arguments : spy)
            serials << arguments.at(0).value<KNetworkReply>().getSerial();
        return serials;
    };
    if (!QTest::qWaitFor([&] { return serialsSeen().contains(serial); }))
        return false;
    // Sent only after the first reply has come, so a duplicate already queued has the whole round
    // trip of this request to show up.
    const KNetworkSerial sentinel
        = manager->request(KNetworkRequest({}, {}, {}, m_server.url(QStringLiteral("/ok"))));
    if (!QTest::qWaitFor([&] { return serialsSeen().contains(sentinel); }))
        return false;
    if (serialsSeen().count(serial) != 1 || spy.size() != 2)
        return false;
    for (const QList<QVariant>& arguments : spy) {
        if (arguments.at(0).value<KNetworkReply>().getSerial() == serial)
            *reply = arguments.at(0).value<KNetworkReply>();
    }
    return true;
}

// Error and status are separate: a 404 or 500 is a completed exchange with error 0 and its page as
// body, whereas status 0 means there was no response head to take one from. In every row with an
// error the expected body is empty, so partial data must not be handed out.
void TestKNetwork::request_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    const auto http = [this](const char* path) { return m_server.url(QLatin1String(path)); };
    const QUrl local = QUrl::fromLocalFile(m_files.filePath(QStringLiteral("local.bin")));
    const QUrl missing = QUrl::fromLocalFile(m_files.filePath(QStringLiteral("missing.bin")));
    const QUrl refused = refusedUrl();

    QTest::newRow("success") << http("/ok") << 0 << 200 << m_body;
    QTest::newRow("404 with page") << http("/notfound") << 0 << 404 << htmlPage();
    QTest::newRow("500 with page") << http("/error") << 0 << 500 << htmlPage();
    QTest::newRow("301 is followed") << http("/moved") << 0 << 200 << m_body;
    QTest::newRow("301 with a large page is followed")
        << http("/moved-large") << 0 << 200 << m_body;
    // The columns are of type int and QTest checks the type of each value streamed into a row, so
    // enumerators are turned into int here and in the rows below.
    const int head = KNetworkReply::HeadTooLargeError;
    QTest::newRow("head of many lines") << http("/head-many-lines") << 0 << 200 << m_body;
    QTest::newRow("head of too many lines")
        << http("/head-too-many-lines") << head << 200 << QByteArray();
    QTest::newRow("head of many bytes") << http("/head-many-bytes") << 0 << 200 << m_body;
    QTest::newRow("head of too many bytes")
        << http("/head-too-many-bytes") << head << 200 << QByteArray();
    QTest::newRow("connection refused")
        << refused << int(QNetworkReply::ConnectionRefusedError) << 0 << QByteArray();
    QTest::newRow("stall times out")
        << http("/stall") << int(KNetworkReply::TimeoutError) << 0 << QByteArray();
    QTest::newRow("declared length too large")
        << http("/declared-huge") << int(KNetworkReply::BodyTooLargeError) << 200 << QByteArray();
    QTest::newRow("streamed body too large")
        << http("/endless") << int(KNetworkReply::BodyTooLargeError) << 200 << QByteArray();
    QTest::newRow("truncated body")
        << http("/truncated") << int(QNetworkReply::RemoteHostClosedError) << 200 << QByteArray();
    // Local files have no HTTP status of their own; one that could be read counts as 200, a
    // missing one as 0.
    QTest::newRow("file url") << local << 0 << 200 << m_body;
    QTest::newRow("missing file") << missing << int(QNetworkReply::ContentNotFoundError) << 0
                                  << QByteArray();
    // Finished before get() returns: the real error, not a time-out.
    QTest::newRow("missing resource")
        << QUrl(QStringLiteral("qrc:/missing")) << int(QNetworkReply::ContentNotFoundError) << 0
        << QByteArray();
    QTest::newRow("unknown scheme")
        << QUrl(QStringLiteral("nosuch:thing")) << int(QNetworkReply::ProtocolUnknownError) << 0
        << QByteArray();

    const int closed = QNetworkReply::RemoteHostClosedError;
    const int corrupt = QNetworkReply::ProtocolFailure;
    QTest::newRow("gzip decoded") << http("/gzip") << 0 << 200 << m_body;
    QTest::newRow("raw deflate decoded") << http("/deflate") << 0 << 200 << m_body;
    // This row and the next expect the error of a closed connection, as for /truncated: compressed
    // data that stops early counts as cut off, while damaged data is a protocol failure.
    QTest::newRow("gzip cut before its length")
        << http("/gzip-cut") << closed << 200 << QByteArray();
    QTest::newRow("gzip stream without its end")
        << http("/gzip-unended") << closed << 200 << QByteArray();
    QTest::newRow("gzip bomb") << http("/gzip-bomb") << int(KNetworkReply::BodyTooLargeError) << 200
                               << QByteArray();
    QTest::newRow("corrupt gzip") << http("/gzip-corrupt") << corrupt << 200 << QByteArray();
    QTest::newRow("encoding not asked for") << http("/brotli") << corrupt << 200 << QByteArray();
    QTest::newRow("206 with its status") << http("/partial") << 0 << 206 << m_body.left(1000);
    QTest::newRow("three redirect hops") << http("/hops") << 0 << 200 << m_body;
    // A loop is no error here: the reply carries the redirect's own 302, with error 0 and no body.
    QTest::newRow("redirect loop") << http("/loop") << 0 << 302 << QByteArray();
    QTest::newRow("trickle passes the deadline")
        << http("/trickle") << int(KNetworkReply::TimeoutError) << 200 << QByteArray();
}

void TestKNetwork::request()
{
    QFETCH(QUrl, url);
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    const auto manager = shortBoundManager();
    QSignalSpy spy(manager.get(), &KNetworkManager::finished);
    const KNetworkSerial serial = manager->request(KNetworkRequest({}, {}, {}, url));
    QVERIFY2(spy.isEmpty(), "finished() must not come from inside request()");

    KNetworkReply reply;
    QVERIFY2(waitForOnlyReply(manager.get(), spy, serial, &reply),
             "expected exactly one reply for the request");
    QCOMPARE(reply.getError(), error);
    QCOMPARE(reply.getHTTPStatusCode(), status);
    QVERIFY2(reply.getData() == body, qPrintable(QStringLiteral("body of %1 bytes, expected %2")
                                                     .arg(reply.getData().size())
                                                     .arg(body.size())));
    QVERIFY2(error == 0 || !reply.getErrorText().isEmpty(), "a failure must say why");
}

// The certificate is a self-signed one for 127.0.0.1, trusted by this program only.
void TestKNetwork::https()
{
    TlsServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));

    KNetworkManager manager;
    QSignalSpy spy(&manager, &KNetworkManager::finished);
    manager.request(KNetworkRequest({}, {}, {}, server.url(QStringLiteral("/ok"))));
    // wait() counts only signals emitted after it starts. That works because finished() comes from
    // the event loop, as request() checks for each of its rows.
    QVERIFY2(spy.wait(), "no reply over TLS");
    const auto reply = spy.first().at(0).value<KNetworkReply>();
    QVERIFY2(reply.getError() == 0, qPrintable(reply.getErrorText()));
    QCOMPARE(reply.getHTTPStatusCode(), 200);
    QVERIFY2(reply.getData() == m_body, "the body over TLS differs");
}

void TestKNetwork::repliesCarryTheirRequest()
{
    KNetworkManager manager;
    QSignalSpy spy(&manager, &KNetworkManager::finished);
    KNetworkRequest first(QStringLiteral("kveskloadingtips"), QStringLiteral("1.1"),
                          QStringLiteral("config"), m_server.url(QStringLiteral("/ok")));
    first.setUserParam(QStringLiteral("first"));
    // A copy that gets its own user parameter. Had it shared data with first, setUserParam() here
    // would change both and the first reply would carry the wrong text.
    KNetworkRequest second = first;
    second.setUserParam(QStringLiteral("second"));
    const KNetworkSerial firstSerial = manager.request(first);
    const KNetworkSerial secondSerial = manager.request(second);
    QVERIFY2(firstSerial != secondSerial, "each request needs a serial of its own");

    QTRY_COMPARE(spy.size(), 2);
    // Both requests are in flight together and may finish in either order, so each reply is
    // matched by serial and not by position.
    for (const QList<QVariant>& arguments : spy) {
        const auto reply = arguments.at(0).value<KNetworkReply>();
        const bool isFirst = reply.getSerial() == firstSerial;
        QVERIFY2(isFirst || reply.getSerial() == secondSerial, "reply with an unknown serial");
        QCOMPARE(reply.getRequest().getUserParam().toString(),
                 isFirst ? QStringLiteral("first") : QStringLiteral("second"));
        QCOMPARE(reply.getRequest().getName(), QStringLiteral("config"));
        QCOMPARE(reply.getRequest().getModule(), QStringLiteral("kveskloadingtips"));
    }
}

void TestKNetwork::destroyedManagerIsSilent()
{
    auto manager = std::make_unique<KNetworkManager>();
    int replies = 0;
    connect(manager.get(), &KNetworkManager::finished, this, [&replies] { ++replies; });
    manager->request(KNetworkRequest({}, {}, {}, m_server.url(QStringLiteral("/stall"))));
    manager->request(KNetworkRequest({}, {}, {}, m_server.url(QStringLiteral("/endless"))));
    // No event loop has run since the two requests were made, so both are unfinished here; the
    // manager has to drop them without emitting finished(), which would raise replies.
    manager.reset();

    // Another manager's reply proves the event loop ran past anything left behind.
    KNetworkManager other;
    QSignalSpy spy(&other, &KNetworkManager::finished);
    other.request(KNetworkRequest({}, {}, {}, m_server.url(QStringLiteral("/ok"))));
    QVERIFY2(spy.wait(), "the second manager got no reply");
    QCOMPARE(replies, 0);
}

KVESK_TEST_MAIN(TestKNetwork)
#include "tst_knetwork.moc"
