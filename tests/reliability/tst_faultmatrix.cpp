// Every fault a server or a disk can throw at the module, through both request paths and both
// download paths, each with the outcome that keeps the host sound: which source is reported,
// which line is logged, which event is posted with which fields, the old cache left byte for
// byte, and a GUI thread that kept turning all along.

#include "eventloopprobe.h"
#include "floodserver.h"
#include "kvesktestenv.h"
#include "loopbackserver.h"
#include "resetserver.h"
#include "tipstestdata.h"
#include "tmpfsmount.h"

#include "data/kloadingtipssettings.h"
#include "data/kloadingtipsutils.h"
#include "data/kveskloadingtipsconfigloader.h"
#include "kdownload/kdownloadmgr.h"
#include "kmodule/klibrary.h"
#include "knetwork/knetworkdownload.h"
#include "knetwork/knetworkfeatures.h"
#include "knetwork/knetworkreply.h"
#include "orvlite/kasyncscheduler.h"
#include "orvlite/kcoreapplication.h"
#include "orvlite/kdcinfoc.h"
#include "orvlite/kxloggerlite.h"
#include "pictures/konlinepictureloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <unistd.h>

#include <memory>
#include <mutex>
#include <utility>

using namespace KLoadingTipsSettings;
using namespace TipsTestData;

namespace {

// The longest the GUI thread may go without turning its event loop. Generous: it tells a
// thread that waits on the network or a disk from one that is merely slow under a sanitizer.
constexpr qint64 kStallBoundMs = 500;
// The host's time-out for the managers the module makes, short so a silent service is given up
// on quickly, and the wait for it with a margin.
constexpr int kKNetworkTimeoutMs = 2000;
// The overall deadline of both host libraries here, met by "/config/trickle" and its pictures.
constexpr int kDeadlineMs = 3000;
// The deadline of 3000 ms is the longer of the two bounds, so a wait for a result has to outlast
// it; kReplyTimeoutMs is the margin on top.
constexpr int kKNetworkTimeoutWaitMs = kDeadlineMs + kReplyTimeoutMs;
// The time-out given to the kdownload service, whose bounds the host sets.
constexpr int kKDownloadTimeoutMs = 1000;

// 16 MiB, the size of the reply that is too large. The gzip bomb unpacks to four times as much, 64
// MiB.
constexpr qint64 kManyMegabytes = 16 * 1024 * 1024;

const QString kConfigEvent = QStringLiteral("doc_open_tips_configdownload");
const QString kPictureEvent = QStringLiteral("doc_open_tips_picturedownload");

enum class RequestPath { KNetwork, Qt };
enum class DownloadPath { KNetwork, KDownload };
// ReadOnlyMount and DiskFills need a small file system to be mounted, and so root; the other two
// are made from plain files and folders.
enum class CacheFault { ReadOnlyMount, UnderRegularFile, IsDirectory, DiskFills };
// Both request paths and both download paths in one list, so that floodedHead() can send the same
// floods through all four.
enum class Transfer { ConfigKNetwork, ConfigQt, PictureKNetwork, PictureKDownload };

// What a frame may take beyond the idle run's longest turn of the GUI thread.
constexpr qint64 kFrameMs = 16;

QByteArray htmlPage()
{
    return QByteArrayLiteral("<html><head><title>Error</title></head><body>Sorry</body></html>");
}

// Tag and title differ from those of newReply(), so a byte comparison of the cache file tells
// which of the two it holds.
QByteArray oldCache()
{
    return replyDocument(QStringLiteral("old-tag"), skillItems({"kept from the last fetch"}));
}

QByteArray newReply()
{
    return replyDocument(QStringLiteral("new-tag"), skillItems({"fresh from the service"}));
}

// A reply larger than the small disk of the disk-full row: a few long tips, cheap to parse.
QByteArray largeReply()
{
    // 24 titles of more than 3000 characters make over 72000 bytes, past the 65536 of the 64k
    // disk. cacheWrite() checks the size before it relies on it.
    QStringList titles;
    for (int i = 0; i < 24; ++i)
        titles.append(QStringLiteral("tip %1 ").arg(i) + QString(3000, QLatin1Char('x')));
    return replyDocument(QStringLiteral("large-tag"), skillItems(titles));
}

// The brackets balance at any depth: deepJson(2) has [[]] as its items. Depth is what sets this
// reply apart from an ordinary one.
QByteArray deepJson(int levels)
{
    return "{\"code\": 200, \"data\": {\"items\": " + QByteArray(levels, '[')
           + QByteArray(levels, ']') + "}}";
}

QByteArray picture()
{
    return QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                             "<rect width=\"8\" height=\"8\" fill=\"#417FF9\"/></svg>");
}

// A loopback URL nobody listens on.
QUrl refusedUrl(const QString& path)
{
    // Listens just long enough to learn a free port. The destructor closes the socket on return,
    // so a connection is refused as long as no other process takes the port. When listening fails
    // the URL is empty, and the test functions stop at their isValid() check.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return QUrl();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(probe.serverPort()).arg(path));
}

// Two switches steer the module to a path. The configuration rows keep knetwork available and turn
// its download feature off to get the Qt request; the picture rows keep the feature and make the
// library unavailable to get kdownload. cleanup() sets both back to true.
void usePaths(bool knetworkAvailable, bool downloadFeature)
{
    kmodule::KLibrary::setUnavailable(QStringLiteral("knetwork"), !knetworkAvailable);
    knetwork::setFeatureSupported(QStringLiteral("download"), downloadFeature);
}

QString cacheFile()
{
    return configCacheFilePath();
}

QString pictureFolder()
{
    return KveskTestEnv::pluginDataDir() + QLatin1String("/onlinePicture");
}

// Repeats the module's naming of a stored picture, the MD5 of the URL text in hex, so that
// pictureDownload() can look for the file itself.
QString pictureKey(const QString& url)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Hidden entries are listed too, so a temporary file with a leading dot that a write left behind
// shows up.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

QList<KDcInfoC::Event> events(const QString& name)
{
    return KCoreApplication::instance()->getDcInfo()->events(name);
}

// Keeps the errors of the module under test; those that other modules log do not count against a
// row.
QStringList errorLines()
{
    QStringList texts;
    const QList<KxLoggerLite::Line> lines = KxLoggerLite::lines();
    for (const KxLoggerLite::Line& line : lines) {
        if (line.level == KxLoggerLite::Level::Error
            && line.module == QLatin1String("kveskloadingtips"))
            texts.append(line.text);
    }
    return texts;
}

// Qt's complaints about how it is used ("QObject::killTimer: ...", "QNetworkReplyImplPrivate::
// error: Internal problem, ..."), from any thread, passed on to the test's own handler.
struct QtComplaints
{
    // Keeps the handler found here for record() to call. It must run once only: a second call
    // would store record() itself as previous, and the next message would recurse without end.
    static void install() { previous = qInstallMessageHandler(&record); }

    static QStringList take()
    {
        const std::lock_guard<std::mutex> locker(mutex);
        // Hands over the list and leaves an empty one, so that cleanup() blames a row only for
        // complaints that came since the row before.
        return std::exchange(texts, {});
    }

    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Wants a name starting with Q, then a colon and a space. "QObject::killTimer: " at the
        // start matches; a text such as "QIODevice::write (QFile): " does not, because of the
        // bracket before the colon. Debug and info messages are not kept even when they match.
        static const QRegularExpression qtStyle(QStringLiteral("^Q[A-Za-z]+(::\\w+)*: "));
        if (type != QtDebugMsg && type != QtInfoMsg && qtStyle.match(text).hasMatch()) {
            const std::lock_guard<std::mutex> locker(mutex);
            texts.append(text);
        }
        // Called outside the locked block, so the earlier handler never runs while the mutex is
        // held.
        previous(type, context, text);
    }

    static inline QtMessageHandler previous = nullptr;
    static inline std::mutex mutex;
    static inline QStringList texts;
};

// QMap walks its keys in sorted order, so a configuration event always reads in the same way, as
// in "error_msg=0, network_type=qt, succeed=1".
QString describe(const QMap<QString, QString>& fields)
{
    QStringList parts;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        parts.append(it.key() + QLatin1Char('=') + it.value());
    return parts.join(QLatin1String(", "));
}

// The cache is written through the asynchronous scheduler, so the report of the loader does not
// mean that the file is done. Tests wait here before they read it; false means that work was still
// going on at the end of the time-out.
bool waitForCacheWrites()
{
    return KCoreApplication::instance()->asyncScheduler()->waitForDone(kReplyTimeoutMs);
}

// One loader under test and what it reports.
struct LoaderUnderTest
{
    // The loader has to be declared before the spy, whose initializer connects to it. Both exist
    // before a test calls loadConfig(), so a report made inside that call is caught as well.
    KVeskLoadingTipsConfigLoader loader{nullptr};
    QSignalSpy spy{&loader, &KVeskLoadingTipsConfigLoader::sigDataInitFinished};

    // Joins all reports, so a loader that reports twice gives two names with a comma and fails the
    // comparison with a single one.
    QString sources() const
    {
        QStringList names;
        for (const QList<QVariant>& arguments : spy)
            names.append(QLatin1String(sourceName(arguments.at(0).value<InitDataSource>())));
        return names.join(QLatin1Char(','));
    }
};

} // namespace

// The enums are column types for addColumn() and QFETCH, which need them as meta types. The macro
// has to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(RequestPath)
Q_DECLARE_METATYPE(DownloadPath)
Q_DECLARE_METATYPE(CacheFault)
Q_DECLARE_METATYPE(Transfer)

class tst_FaultMatrix : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void configRequest_data();
    void configRequest();
    void pictureDownload_data();
    void pictureDownload();
    void cacheWrite_data();
    void cacheWrite();
    void floodedHead_data();
    void floodedHead();

private:
    void useService(const QUrl& url);
    bool runTransfer(Transfer transfer, const QUrl& url);

    LoopbackServer m_server;
    // Held by pointer because the constructor wants the body, which initTestCase() supplies.
    std::unique_ptr<ResetServer> m_resetServer;
    FloodServer m_floodServer;
};

// Sets the time bounds and starts the three servers once for all rows. Routes are registered
// before the server that carries them starts, and the rows build their URLs afterwards, when the
// ports are known.
void tst_FaultMatrix::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariant, which needs the type registered.
    qRegisterMetaType<InitDataSource>();
    QtComplaints::install();
    knetwork::setDefaultTransferTimeout(kKNetworkTimeoutMs);
    // The download library has its own engine and bounds.
    KDownloadMgr::defaultInstance()->setTransferTimeout(kKNetworkTimeoutMs);
    KDownloadMgr::defaultInstance()->setTransferDeadline(kDeadlineMs);
    knetwork::setDefaultTransferDeadline(kDeadlineMs);
    QVERIFY2(QDir(pluginDataDirectory()).exists(), "the module's data folder is made on first use");

    const QString html = QStringLiteral("text/html");
    m_server.serve(QStringLiteral("/config/ok"), newReply());
    m_server.serve(QStringLiteral("/config/large"), largeReply());
    m_server.serve(QStringLiteral("/notfound"), htmlPage(), 404, html);
    m_server.serve(QStringLiteral("/error"), htmlPage(), 500, html);
    // The Location is a bare path, so a client that follows has to resolve it against the address
    // it asked. The page beside it is what a client that does not follow is left with.
    m_server.http().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
        response.status = 301;
        response.set_header("Location", "/config/ok");
        response.set_content(htmlPage().toStdString(), "text/html");
    });
    // A redirect's page beyond what Qt reads ahead for us.
    const std::string largePage = QByteArray(256 * 1024, 'x').toStdString();
    for (const auto& moved : {std::make_pair("/moved-large", "/config/ok"),
                              std::make_pair("/pic/moved-large.svg", "/pic/ok.svg")}) {
        const std::string target = moved.second;
        // The handler copies the page and the target, because it runs when a request comes in,
        // long after this loop has ended.
        m_server.http().Get(
            moved.first, [largePage, target](const httplib::Request&, httplib::Response& response) {
                response.status = 301;
                response.set_header("Location", target);
                response.set_content(largePage, "text/html");
            });
    }
    // Sends at most 100 bytes of the reply under a declared length of 4000.
    m_server.serveTruncated(QStringLiteral("/truncated"), newReply().left(100), 4000);
    m_server.serveStall(QStringLiteral("/stall"));
    m_server.serve(QStringLiteral("/megabytes"), QByteArray(kManyMegabytes, 'x'), 200,
                   QStringLiteral("application/octet-stream"));
    m_server.serveEndless(QStringLiteral("/endless"), 4 * kManyMegabytes);
    m_server.serve(QStringLiteral("/notjson"), "code=200 and no JSON at all", 200,
                   QStringLiteral("text/plain"));
    m_server.serve(QStringLiteral("/deep"), deepJson(2000));
    const QByteArray packedReply = LoopbackServer::gzip(newReply());
    m_server.serveEncoded(QStringLiteral("/config/gzip"), packedReply, "gzip");
    // Half of the packed bytes under the length of the whole: the transfer breaks off in the
    // middle of the gzip stream.
    m_server.serveTruncated(QStringLiteral("/config/gzip-cut"),
                            packedReply.left(packedReply.size() / 2), packedReply.size(), "gzip");
    // A few tens of KiB that inflate to four times the many megabytes.
    m_server.serveEncoded(QStringLiteral("/config/bomb"),
                          LoopbackServer::gzip(QByteArray(4 * kManyMegabytes, ' ')), "gzip");
    m_server.serveTrickle(QStringLiteral("/config/trickle"), kManyMegabytes / 16);
    const QByteArray packedPicture = LoopbackServer::gzip(picture());
    m_server.serveTruncated(QStringLiteral("/pic/gzip-cut.svg"),
                            packedPicture.left(packedPicture.size() / 2), packedPicture.size(),
                            "gzip");
    m_server.http().Get("/pic/moved.svg", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/pic/ok.svg", 301);
    });
    // 20 bytes out of a stated 100000. The status is a success by its number, yet what arrives is
    // only the start of a picture and must not be stored as one.
    m_server.http().Get("/pic/partial.svg",
                        [](const httplib::Request&, httplib::Response& response) {
                            response.status = 206;
                            response.set_header("Content-Range", "bytes 0-19/100000");
                            response.set_content(picture().left(20).toStdString(), "image/svg+xml");
                        });
    m_server.serve(QStringLiteral("/pic/empty.svg"), QByteArray(), 200,
                   QStringLiteral("image/svg+xml"));
    m_server.serve(QStringLiteral("/pic/nocontent.svg"), QByteArray(), 204,
                   QStringLiteral("image/svg+xml"));
    // This route and "/pic/page.svg" have a picture's name and status 200, so only the type or the
    // content tells that they carry a page.
    m_server.serve(QStringLiteral("/pic/xhtml.svg"), htmlPage(), 200,
                   QStringLiteral("application/xhtml+xml"));
    m_server.serveTrickle(QStringLiteral("/pic/trickle.svg"), kManyMegabytes / 16);
    m_server.serve(QStringLiteral("/pic/ok.svg"), picture(), 200, QStringLiteral("image/svg+xml"));
    m_server.serve(QStringLiteral("/pic/page.svg"), htmlPage(), 200, html);
    // Declares 64 GiB and has 20 bytes to send, so a client has to give up because of the length
    // it was told.
    m_server.serveDeclaredLength(QStringLiteral("/pic/declared-huge.svg"),
                                 qint64(64) * 1024 * 1024 * 1024, picture().left(20));
    QVERIFY(m_server.start());
    m_resetServer = std::make_unique<ResetServer>(newReply());
    QVERIFY(m_resetServer->start());

    // Gives routes such as "/config/headers/5000" and "/pic/headers/5000". Behind the headers
    // stands a good reply or a good picture, so the size of the head is the one reason to refuse
    // the answer.
    for (const int count : {5000, 20000}) {
        const QByteArray count_ = QByteArray::number(count);
        m_floodServer.serve("/config/headers/" + count_,
                            FloodServer::manyHeaders(count, newReply()));
        m_floodServer.serve("/pic/headers/" + count_, FloodServer::manyHeaders(count, picture()));
    }
    const qint64 tenMegabytes = 10 * 1024 * 1024;
    m_floodServer.serve("/config/repeated", FloodServer::repeatedHeader(tenMegabytes, newReply()));
    m_floodServer.serve("/pic/repeated", FloodServer::repeatedHeader(tenMegabytes, picture()));
    // The head never reaches its empty line: the value of X-Endless grows by 64 KiB with each
    // round of the tail.
    const QByteArray lineHead = "HTTP/1.1 200 OK\r\nX-Endless: ";
    const QByteArray lineTail(64 * 1024, 'a');
    m_floodServer.serve("/config/endless-line", lineHead, lineTail);
    m_floodServer.serve("/pic/endless-line", lineHead, lineTail);
    // One interim reply has 25 bytes, so a round sends 25600. The head of these routes is empty,
    // which sendAll() takes as sent at once, and the final status never comes.
    const QByteArray continueTail = QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(1024);
    m_floodServer.serve("/config/endless-continue", QByteArray(), continueTail);
    m_floodServer.serve("/pic/endless-continue", QByteArray(), continueTail);
    // A whole chunked body, then trailer lines without end.
    const QByteArray trailerTail = QByteArray("X-Trailer: again\r\n").repeated(1024);
    for (const auto& route : {std::make_pair("/config/endless-trailers", newReply()),
                              std::make_pair("/pic/endless-trailers", picture())}) {
        // The chunk size is written in hexadecimal: a body of 200 bytes is announced as c8. The
        // chunk of size 0 ends the body, but the empty line that would end the message is left
        // out, and the tail goes on with trailer lines in its place.
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                   + QByteArray::number(route.second.size(), 16) + "\r\n"
                                   + route.second + "\r\n0\r\n";
        m_floodServer.serve(route.first, chunked, trailerTail);
    }
    QVERIFY(m_floodServer.start());

    KDownloadMgr::defaultInstance()->setTransferTimeout(kKDownloadTimeoutMs);
    KDownloadMgr::defaultInstance()->setTransferDeadline(kDeadlineMs);
}

// Stores, log and events are reset before each row, so a check for exactly one event or one
// warning counts what this row did.
void tst_FaultMatrix::init()
{
    KveskTestEnv::resetStores();
    KxLoggerLite::clearLines();
    KCoreApplication::instance()->getDcInfo()->clear();
    QVERIFY(writeDefaultDocument(defaultDocument()));
}

void tst_FaultMatrix::cleanup()
{
    // A write still under way could land in the stores of the next row after init() has reset
    // them, so it is waited for first.
    QVERIFY(waitForCacheWrites());
    usePaths(true, true);
    // Reported late by Qt's own threads, so looked for after the row, not inside it.
    QTest::qWait(50);
    const QStringList complaints = QtComplaints::take();
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join(QLatin1Char('\n'))));
}

void tst_FaultMatrix::cleanupTestCase()
{
    m_server.stop();
    m_resetServer->stop();
    m_floodServer.stop();
}

// The stored address ends in an open "ver_hash=" for a tag to follow. FloodServer drops the query
// again when it looks up the route.
void tst_FaultMatrix::useService(const QUrl& url)
{
    pluginSettings()->setValue(kRequestUrl, QString(url.toString() + QLatin1String("?ver_hash=")));
}

// source and warnings say what the loader must report and log, succeed and errorMsg what the
// posted event must carry. The two libraries name some faults differently: a 404 is error 0 for
// knetwork and an error of its own for Qt.
void tst_FaultMatrix::configRequest_data()
{
    QTest::addColumn<RequestPath>("path");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<InitDataSource>("source");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QString>("succeed");
    QTest::addColumn<QString>("errorMsg");

    const auto url = [this](const char* path) { return m_server.url(QLatin1String(path)); };
    // The log lines for one code: replyError(1) is a list with the single line "on reply error=1".
    const auto replyError
        = [](int code) { return QStringList{QStringLiteral("on reply error=%1").arg(code)}; };
    const QStringList parseError{QStringLiteral("on reply parse cfg data error")};
    const auto K = RequestPath::KNetwork;
    const auto Q = RequestPath::Qt;
    // Kept as plain numbers, because the same value goes into the log line and, through
    // QString::number(), into the event.
    const int refused = QNetworkReply::ConnectionRefusedError;
    const int closed = QNetworkReply::RemoteHostClosedError;

    QTest::newRow("knetwork: good reply")
        << K << url("/config/ok") << InitFromNetwork << QStringList() << "1"
        << "0";
    QTest::newRow("qt: good reply")
        << Q << url("/config/ok") << InitFromNetwork << QStringList() << "1"
        << "0";

    // With no reply the loader falls back to the old cache, which configRequest() writes
    // beforehand. The error number must show up in the warning and in the event alike.
    QTest::newRow("knetwork: connection refused")
        << K << refusedUrl(QStringLiteral("/config")) << InitFromCache << replyError(refused) << "0"
        << QString::number(refused);
    QTest::newRow("qt: connection refused")
        << Q << refusedUrl(QStringLiteral("/config")) << InitFromCache << replyError(refused) << "0"
        << QString::number(refused);

    // knetwork follows a redirect as a browser does.
    QTest::newRow("knetwork: 301 followed")
        << K << url("/moved") << InitFromNetwork << QStringList() << "1"
        << "0";
    QTest::newRow("knetwork: 301 with a large page followed")
        << K << url("/moved-large") << InitFromNetwork << QStringList() << "1"
        << "0";
    // knetwork hands over any status with its body; the loader takes only a 200.
    QTest::newRow("knetwork: 404 with a page")
        << K << url("/notfound") << InitFromCache << replyError(0) << "0"
        << "0";
    QTest::newRow("knetwork: 500 with a page")
        << K << url("/error") << InitFromCache << replyError(0) << "0"
        << "0";
    // Qt does not follow the redirect and reports no error: the page fails the parse.
    QTest::newRow("qt: 301 with a page") << Q << url("/moved") << InitFromCache << parseError << "0"
                                         << "0";
    // Qt turns the status into an error, 203 for a 404 and 401 for a 500, and these numbers are
    // logged and posted.
    QTest::newRow("qt: 404 with a page")
        << Q << url("/notfound") << InitFromCache << replyError(QNetworkReply::ContentNotFoundError)
        << "0" << QString::number(QNetworkReply::ContentNotFoundError);
    QTest::newRow("qt: 500 with a page")
        << Q << url("/error") << InitFromCache << replyError(QNetworkReply::InternalServerError)
        << "0" << QString::number(QNetworkReply::InternalServerError);

    QTest::newRow("knetwork: body shorter than its length")
        << K << url("/truncated") << InitFromCache << replyError(closed) << "0"
        << QString::number(closed);
    QTest::newRow("qt: body shorter than its length")
        << Q << url("/truncated") << InitFromCache << replyError(closed) << "0"
        << QString::number(closed);

    // ResetServer declares the full length, sends half and resets. Both libraries must report this
    // with the same error as a connection that was closed too early.
    QTest::newRow("knetwork: connection reset half way")
        << K << m_resetServer->url(QStringLiteral("/config")) << InitFromCache << replyError(closed)
        << "0" << QString::number(closed);
    QTest::newRow("qt: connection reset half way")
        << Q << m_resetServer->url(QStringLiteral("/config")) << InitFromCache << replyError(closed)
        << "0" << QString::number(closed);

    // The idle time-out of 2000 ms ends this row before the deadline of 3000 ms is reached.
    QTest::newRow("knetwork: never answers")
        << K << url("/stall") << InitFromCache << replyError(KNetworkReply::TimeoutError) << "0"
        << QString::number(KNetworkReply::TimeoutError);
    // The module's own request gives up after the same idle time-out.
    QTest::newRow("qt: never answers")
        << Q << url("/stall") << InitFromCache << replyError(QNetworkReply::TimeoutError) << "0"
        << QString::number(QNetworkReply::TimeoutError);

    QTest::newRow("knetwork: many megabytes")
        << K << url("/megabytes") << InitFromCache << replyError(KNetworkReply::BodyTooLargeError)
        << "0" << QString::number(KNetworkReply::BodyTooLargeError);
    QTest::newRow("knetwork: endless stream")
        << K << url("/endless") << InitFromCache << replyError(KNetworkReply::BodyTooLargeError)
        << "0" << QString::number(KNetworkReply::BodyTooLargeError);
    // The loader aborts a Qt reply beyond its bound: the reply ends as cancelled.
    QTest::newRow("qt: many megabytes") << Q << url("/megabytes") << InitFromCache
                                        << replyError(QNetworkReply::OperationCanceledError) << "0"
                                        << QString::number(QNetworkReply::OperationCanceledError);
    QTest::newRow("qt: endless stream") << Q << url("/endless") << InitFromCache
                                        << replyError(QNetworkReply::OperationCanceledError) << "0"
                                        << QString::number(QNetworkReply::OperationCanceledError);

    // configRequest() compares the cache with newReply() as it was before packing, so what is
    // stored has to be the unpacked body.
    QTest::newRow("knetwork: gzip reply")
        << K << url("/config/gzip") << InitFromNetwork << QStringList() << "1"
        << "0";
    QTest::newRow("qt: gzip reply")
        << Q << url("/config/gzip") << InitFromNetwork << QStringList() << "1"
        << "0";
    QTest::newRow("knetwork: gzip cut before its length")
        << K << url("/config/gzip-cut") << InitFromCache << replyError(closed) << "0"
        << QString::number(closed);
    QTest::newRow("qt: gzip cut before its length")
        << Q << url("/config/gzip-cut") << InitFromCache << replyError(closed) << "0"
        << QString::number(closed);
    // Few bytes travel here. The unpacked size is what must count against the bound, or the row
    // would end as a parse error after filling memory.
    QTest::newRow("knetwork: gzip bomb")
        << K << url("/config/bomb") << InitFromCache << replyError(KNetworkReply::BodyTooLargeError)
        << "0" << QString::number(KNetworkReply::BodyTooLargeError);
    QTest::newRow("qt: gzip bomb") << Q << url("/config/bomb") << InitFromCache
                                   << replyError(QNetworkReply::OperationCanceledError) << "0"
                                   << QString::number(QNetworkReply::OperationCanceledError);
    // Never idle, so only the deadline ends it.
    QTest::newRow("knetwork: trickle")
        << K << url("/config/trickle") << InitFromCache << replyError(KNetworkReply::TimeoutError)
        << "0" << QString::number(KNetworkReply::TimeoutError);
    QTest::newRow("qt: trickle") << Q << url("/config/trickle") << InitFromCache
                                 << replyError(QNetworkReply::TimeoutError) << "0"
                                 << QString::number(QNetworkReply::TimeoutError);

    // The transfer itself goes well, so the event carries error 0; that the reply was of no use
    // shows in succeed being 0 and in the parse warning.
    QTest::newRow("knetwork: not JSON")
        << K << url("/notjson") << InitFromCache << parseError << "0"
        << "0";
    QTest::newRow("qt: not JSON") << Q << url("/notjson") << InitFromCache << parseError << "0"
                                  << "0";
    // Code 200 and balanced brackets, but nested 2000 deep: the row asks for an ordinary parse
    // error where a reader that recurses without a bound could exhaust the stack.
    QTest::newRow("knetwork: JSON 2000 levels deep")
        << K << url("/deep") << InitFromCache << parseError << "0"
        << "0";
    QTest::newRow("qt: JSON 2000 levels deep")
        << Q << url("/deep") << InitFromCache << parseError << "0"
        << "0";
}

// Runs one row from end to end: lay down the old cache, load, wait for the report, then compare
// the source, the log, the event, the files on disk and the longest pause of the GUI thread.
void tst_FaultMatrix::configRequest()
{
    QFETCH(RequestPath, path);
    QFETCH(QUrl, url);
    QFETCH(InitDataSource, source);
    QFETCH(QStringList, warnings);
    QFETCH(QString, succeed);
    QFETCH(QString, errorMsg);

    QVERIFY2(url.isValid(), "no loopback port for the refused row");
    usePaths(true, path == RequestPath::KNetwork);
    useService(url);
    QVERIFY(writeFile(cacheFile(), oldCache()));

    EventLoopProbe probe;
    LoaderUnderTest under;
    // The Qt request takes its bounds from the loader and not from the knetwork defaults set in
    // initTestCase(), so they are set here for both paths.
    under.loader.setQtTimeout(kKNetworkTimeoutMs);
    under.loader.setQtDeadline(kDeadlineMs);
    probe.start();
    under.loader.loadConfig();
    // The report may already have come inside loadConfig(). The spy is asked first, because wait()
    // looks for a further signal and would then run into its time-out.
    QVERIFY2(!under.spy.isEmpty() || under.spy.wait(kKNetworkTimeoutWaitMs),
             "the loader reported nothing");
    // Read before the wait for the cache, since time this thread spends waiting there is the
    // test's doing and not the module's.
    const qint64 longestGap = probe.longestGapMs();
    QVERIFY(waitForCacheWrites());

    QCOMPARE(under.sources(), QString::fromLatin1(sourceName(source)));
    QCOMPARE(warningLines(), warnings);

    const QList<KDcInfoC::Event> posted = events(kConfigEvent);
    QCOMPARE(posted.size(), 1);
    const QMap<QString, QString> expected{
        {QStringLiteral("network_type"),
         path == RequestPath::KNetwork ? QStringLiteral("knetwork") : QStringLiteral("qt")},
        {QStringLiteral("succeed"), succeed},
        {QStringLiteral("error_msg"), errorMsg}};
    // Compares the whole map, so a field too many fails the row just as a missing or wrong one
    // does.
    QVERIFY2(posted.first().fields == expected, qPrintable(describe(posted.first().fields)));

    // Only a reply that parsed replaces the cache, and then with exactly its body.
    const QByteArray expectedCache = source == InitFromNetwork ? newReply() : oldCache();
    QVERIFY2(readFile(cacheFile()) == expectedCache, "the cache does not hold what it should");
    // Nothing but the cache file may be in the folder; a temporary file left over from writing it
    // would appear here.
    QVERIFY2(entries(KveskTestEnv::pluginDataDir()) == QStringList{"_loadingtips.dat"},
             qPrintable(entries(KveskTestEnv::pluginDataDir()).join(QLatin1Char(' '))));
    QVERIFY2(longestGap < kStallBoundMs,
             qPrintable(QStringLiteral("the GUI thread stood still for %1 ms").arg(longestGap)));
}

// errorCode is the kind of failure in the numbering of the library in use. For a NetworkError the
// httpStatus field holds the QNetworkReply error on the knetwork path and 0 on the kdownload path;
// for an HttpError it holds the real status on both.
void tst_FaultMatrix::pictureDownload_data()
{
    QTest::addColumn<DownloadPath>("path");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("errorCode");
    QTest::addColumn<QString>("httpStatus");

    const auto url = [this](const char* path) { return m_server.url(QLatin1String(path)); };
    const auto K = DownloadPath::KNetwork;
    const auto D = DownloadPath::KDownload;
    const auto number = [](qint64 value) { return QString::number(value); };
    using E = KNetworkDownloadError;
    const qint64 refused = QNetworkReply::ConnectionRefusedError;
    const qint64 closed = QNetworkReply::RemoteHostClosedError;

    QTest::newRow("knetwork: a picture") << K << url("/pic/ok.svg") << true << "0"
                                         << "0";
    QTest::newRow("kdownload: a picture") << D << url("/pic/ok.svg") << true << "0"
                                          << "0";

    QTest::newRow("knetwork: connection refused")
        << K << refusedUrl(QStringLiteral("/a.svg")) << false << number(E::NetworkError)
        << number(refused);
    QTest::newRow("kdownload: connection refused")
        << D << refusedUrl(QStringLiteral("/a.svg")) << false << number(kdownload::NetworkError)
        << "0";
    // Both download paths follow the redirect, unlike the Qt request for the configuration. The
    // picture must then be stored under the key of the URL first asked for, which is where
    // pictureDownload() looks.
    QTest::newRow("knetwork: 301 to the picture") << K << url("/pic/moved.svg") << true << "0"
                                                  << "0";
    QTest::newRow("kdownload: 301 to the picture") << D << url("/pic/moved.svg") << true << "0"
                                                   << "0";
    QTest::newRow("knetwork: 301 with a large page to the picture")
        << K << url("/pic/moved-large.svg") << true << "0"
        << "0";
    QTest::newRow("kdownload: 301 with a large page to the picture")
        << D << url("/pic/moved-large.svg") << true << "0"
        << "0";
    // Four statuses give eight rows. 206 and 204 are successes by their number but bring no whole
    // picture, so they are reported as HttpError like 404 and 500.
    for (const auto& status :
         {std::make_pair("/notfound", 404), std::make_pair("/error", 500),
          std::make_pair("/pic/partial.svg", 206), std::make_pair("/pic/nocontent.svg", 204)}) {
        QTest::addRow("knetwork: %d with a page", status.second)
            << K << url(status.first) << false << number(E::HttpError) << number(status.second);
        QTest::addRow("kdownload: %d with a page", status.second)
            << D << url(status.first) << false << number(kdownload::HttpError)
            << number(status.second);
    }
    QTest::newRow("knetwork: body shorter than its length")
        << K << url("/truncated") << false << number(E::NetworkError) << number(closed);
    QTest::newRow("kdownload: body shorter than its length")
        << D << url("/truncated") << false << number(kdownload::NetworkError) << "0";
    QTest::newRow("knetwork: gzip cut before its length")
        << K << url("/pic/gzip-cut.svg") << false << number(E::NetworkError) << number(closed);
    QTest::newRow("kdownload: gzip cut before its length")
        << D << url("/pic/gzip-cut.svg") << false << number(kdownload::NetworkError) << "0";
    // The status is fine and the content is not: such answers are filed under HttpError with
    // status 200, the empty body here as well as the pages in the rows below.
    QTest::newRow("knetwork: empty 200")
        << K << url("/pic/empty.svg") << false << number(E::HttpError) << "200";
    QTest::newRow("kdownload: empty 200")
        << D << url("/pic/empty.svg") << false << number(kdownload::HttpError) << "200";
    QTest::newRow("knetwork: an XHTML page")
        << K << url("/pic/xhtml.svg") << false << number(E::HttpError) << "200";
    QTest::newRow("kdownload: an XHTML page")
        << D << url("/pic/xhtml.svg") << false << number(kdownload::HttpError) << "200";
    // The status line has arrived long before the deadline strikes, so the time-out is reported
    // with 200. A server that never answers leaves it at 0.
    QTest::newRow("knetwork: trickle")
        << K << url("/pic/trickle.svg") << false << number(E::TimeoutError) << "200";
    QTest::newRow("kdownload: trickle")
        << D << url("/pic/trickle.svg") << false << number(kdownload::TimeoutError) << "200";
    // The download must go to the network only: a file URL has to fail at its scheme, even where
    // the file could be read.
    const QUrl passwd(QStringLiteral("file:///etc/passwd"));
    QTest::newRow("knetwork: a local file") << K << passwd << false << number(E::NetworkError)
                                            << number(QNetworkReply::ProtocolUnknownError);
    QTest::newRow("kdownload: a local file")
        << D << passwd << false << number(kdownload::NetworkError) << "0";
    QTest::newRow("knetwork: connection reset half way")
        << K << m_resetServer->url(QStringLiteral("/a.svg")) << false << number(E::NetworkError)
        << number(closed);
    QTest::newRow("kdownload: connection reset half way")
        << D << m_resetServer->url(QStringLiteral("/a.svg")) << false
        << number(kdownload::NetworkError) << "0";
    QTest::newRow("knetwork: never answers")
        << K << url("/stall") << false << number(E::TimeoutError) << "0";
    QTest::newRow("kdownload: never answers")
        << D << url("/stall") << false << number(kdownload::TimeoutError) << "0";
    QTest::newRow("knetwork: an HTML page")
        << K << url("/pic/page.svg") << false << number(E::HttpError) << "200";
    QTest::newRow("kdownload: an HTML page")
        << D << url("/pic/page.svg") << false << number(kdownload::HttpError) << "200";
    // The server has just 20 bytes to give, so the declared length alone must trip the bound.
    QTest::newRow("knetwork: declared size huge")
        << K << url("/pic/declared-huge.svg") << false << number(E::TooLargeError) << "200";
    QTest::newRow("kdownload: declared size huge")
        << D << url("/pic/declared-huge.svg") << false << number(kdownload::TooLargeError) << "200";
    QTest::newRow("knetwork: endless stream")
        << K << url("/endless") << false << number(E::TooLargeError) << "200";
    QTest::newRow("kdownload: endless stream")
        << D << url("/endless") << false << number(kdownload::TooLargeError) << "200";
}

// The first getPicture() finds nothing and starts the download, the event marks its end, and a
// second getPicture() shows what became of it: the stored picture, or null with a reason.
void tst_FaultMatrix::pictureDownload()
{
    QFETCH(DownloadPath, path);
    QFETCH(QUrl, url);
    QFETCH(bool, succeeds);
    QFETCH(QString, errorCode);
    QFETCH(QString, httpStatus);

    QVERIFY2(url.isValid(), "no loopback port for the refused row");
    usePaths(path == DownloadPath::KNetwork, true);
    // A picture already in the cache, which no failed download may touch.
    const QString keptFile = pictureFolder() + QLatin1String("/kept.svg");
    QVERIFY(writeFile(keptFile, picture()));
    QVERIFY(writeFile(cacheFile(), oldCache()));

    const QString urlText = url.toString();
    const QString target
        = pictureFolder() + QLatin1Char('/') + pictureKey(urlText) + QLatin1String(".svg");
    EventLoopProbe probe;
    KOnlinePictureLoader loader(nullptr);
    probe.start();
    QString reason;
    QVERIFY(loader.getPicture(urlText, QStringLiteral("svg"), &reason).isNull());
    QCOMPARE(reason, QStringLiteral("firstdownload"));
    // The event is posted after success and failure alike, so it is what every row can wait for.
    // QTRY_VERIFY turns the event loop meanwhile, which keeps the probe ticking.
    QTRY_VERIFY_WITH_TIMEOUT(!events(kPictureEvent).isEmpty(), kKNetworkTimeoutWaitMs);
    const qint64 longestGap = probe.longestGapMs();

    const QList<KDcInfoC::Event> posted = events(kPictureEvent);
    QCOMPARE(posted.size(), 1);
    const QMap<QString, QString>& fields = posted.first().fields;
    QCOMPARE(fields.value(QStringLiteral("network_type")), path == DownloadPath::KNetwork
                                                               ? QStringLiteral("knetwork")
                                                               : QStringLiteral("kdownload"));
    QVERIFY2(fields.value(QStringLiteral("succeed")) == (succeeds ? "1" : "0"),
             qPrintable(describe(fields)));
    QVERIFY2(fields.value(QStringLiteral("error_code")) == errorCode, qPrintable(describe(fields)));
    QVERIFY2(fields.value(QStringLiteral("http_status_code")) == httpStatus,
             qPrintable(describe(fields)));

    // Taken before the second getPicture(), so that nothing that call may log is counted as an
    // error of the download.
    const QStringList errors = errorLines();
    QString next;
    const QByteArray shown = loader.getPicture(urlText, QStringLiteral("svg"), &next);
    if (succeeds) {
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        QCOMPARE(readFile(target), picture());
        QCOMPARE(shown, picture());
    } else {
        QVERIFY2(errors.size() == 1 && errors.first().startsWith(QLatin1String("onDownloadError")),
                 qPrintable(errors.join(QLatin1Char('\n'))));
        // Nothing of a failed download is left: no file, no partial file.
        QVERIFY2(entries(pictureFolder()) == QStringList{"kept.svg"},
                 qPrintable(entries(pictureFolder()).join(QLatin1Char(' '))));
        QVERIFY(shown.isNull());
        // A URL that has just failed is not fetched again at once: the reason is now "restrict"
        // and no longer "firstdownload".
        QCOMPARE(next, QStringLiteral("restrict"));
    }
    // Whether the download worked or not, the other picture and the configuration cache must be
    // the same bytes as before.
    QCOMPARE(readFile(keptFile), picture());
    QCOMPARE(readFile(cacheFile()), oldCache());
    QVERIFY2(longestGap < kStallBoundMs,
             qPrintable(QStringLiteral("the GUI thread stood still for %1 ms").arg(longestGap)));
}

// The service gives a good reply in all rows; only the place where the cache is kept is at fault.
// The route decides how large the reply is.
void tst_FaultMatrix::cacheWrite_data()
{
    QTest::addColumn<CacheFault>("fault");
    QTest::addColumn<QString>("route");

    QTest::newRow("cache folder read-only") << CacheFault::ReadOnlyMount << "/config/ok";
    QTest::newRow("cache folder under a regular file")
        << CacheFault::UnderRegularFile << "/config/ok";
    QTest::newRow("cache path is a directory") << CacheFault::IsDirectory << "/config/ok";
    // More than 64 KiB meet a disk of 64k, so the room runs out while the data is being written.
    QTest::newRow("disk fills") << CacheFault::DiskFills << "/config/large";
    // Fails only when the write buffer is flushed, after every write() reported success.
    QTest::newRow("disk fills, reply smaller than the write buffer")
        << CacheFault::DiskFills << "/config/ok";
}

void tst_FaultMatrix::cacheWrite()
{
    QFETCH(CacheFault, fault);
    QFETCH(QString, route);

    const QString folder = KveskTestEnv::pluginDataDir();
    // Declared before the guard, so that on leaving the function the guard runs first and can
    // still call unmount().
    TmpfsMount mount(folder);
    // The data folder is made once per process: whatever a row puts in its place goes again.
    const auto restoreFolder = qScopeGuard([&] {
        // The mount goes first, since it hides the real folder beneath it. A regular file in the
        // folder's place is removed before mkpath(), which cannot make a folder over it. The guard
        // also runs when QSKIP, QFAIL or a failed check returns early.
        mount.unmount();
        if (QFileInfo(folder).isFile())
            QFile::remove(folder);
        QDir().mkpath(folder);
    });
    QString error;
    const bool large = route == QLatin1String("/config/large");
    // The small disk of a small reply is the one page the old cache takes.
    const QByteArray diskSize = fault != CacheFault::DiskFills ? "size=1m"
                                : large                        ? "size=64k"
                                                               : "size=4k";
    switch (fault) {
    case CacheFault::ReadOnlyMount:
    case CacheFault::DiskFills:
        if (geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        if (!mount.mount(diskSize, &error))
            QSKIP(qPrintable(error));
        // Has to come after the mount, which would hide a file written earlier, and before the
        // remount, after which nothing can be written.
        QVERIFY(writeFile(cacheFile(), oldCache()));
        if (fault == CacheFault::ReadOnlyMount && !mount.remountReadOnly(&error))
            QFAIL(qPrintable(error));
        break;
    case CacheFault::UnderRegularFile:
        // The folder has to go with all its content before a file can take its name.
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(writeFile(folder, "a file where the data folder should be"));
        break;
    case CacheFault::IsDirectory:
        // The inner folder keeps the directory from being empty, so it cannot be cleared out of
        // the way by a simple removal, and its survival is checked below.
        QVERIFY(QDir().mkpath(cacheFile() + QLatin1String("/inside")));
        break;
    }
    const QByteArray reply = large ? largeReply() : newReply();
    QVERIFY2(fault != CacheFault::DiskFills || !large || reply.size() > 64 * 1024,
             "the reply must not fit on the small disk");

    // The URL is built from the row's route, so the served body and the variable reply above come
    // from the same choice between large and small.
    useService(m_server.url(route));
    EventLoopProbe probe;
    LoaderUnderTest under;
    probe.start();
    under.loader.loadConfig();
    QVERIFY2(!under.spy.isEmpty() || under.spy.wait(kReplyTimeoutMs),
             "the loader reported nothing");
    const qint64 longestGap = probe.longestGapMs();
    QVERIFY(waitForCacheWrites());

    // The reply is used; only keeping it on disk fails, without a word and without damage.
    QCOMPARE(under.sources(), QString::fromLatin1(sourceName(InitFromNetwork)));
    QCOMPARE(warningLines(), QStringList());
    const QList<KDcInfoC::Event> posted = events(kConfigEvent);
    QCOMPARE(posted.size(), 1);
    QCOMPARE(posted.first().fields.value(QStringLiteral("succeed")), QStringLiteral("1"));

    // The mount is still in place here, because the guard runs only on return, so these checks
    // read the small file system itself.
    switch (fault) {
    case CacheFault::ReadOnlyMount:
    case CacheFault::DiskFills:
        // A new file that could not be completed must not stay beside the old cache.
        QVERIFY2(entries(folder) == QStringList{"_loadingtips.dat"},
                 qPrintable(entries(folder).join(QLatin1Char(' '))));
        QVERIFY2(readFile(cacheFile()) == oldCache(), "the old cache was changed");
        break;
    case CacheFault::UnderRegularFile:
        // The module must neither remove nor overwrite the file that stands in its way.
        QVERIFY(QFileInfo(folder).isFile());
        QCOMPARE(readFile(folder), QByteArray("a file where the data folder should be"));
        break;
    case CacheFault::IsDirectory:
        // The directory at the cache path must still be there with its content, and again with
        // nothing beside it.
        QVERIFY(QFileInfo(cacheFile() + QLatin1String("/inside")).isDir());
        QVERIFY2(entries(folder) == QStringList{"_loadingtips.dat"},
                 qPrintable(entries(folder).join(QLatin1Char(' '))));
        break;
    }
    QVERIFY2(longestGap < kStallBoundMs,
             qPrintable(QStringLiteral("the GUI thread stood still for %1 ms").arg(longestGap)));
}

// Four transfers times six floods give 24 rows, with names such as "picture by kdownload: 10 MB of
// one header".
void tst_FaultMatrix::floodedHead_data()
{
    QTest::addColumn<Transfer>("transfer");
    QTest::addColumn<QByteArray>("route");
    // An answer without end, which the client must hang up on.
    QTest::addColumn<bool>("endless");

    const std::pair<Transfer, const char*> transfers[]
        = {{Transfer::ConfigKNetwork, "configuration by knetwork"},
           {Transfer::ConfigQt, "configuration by qt"},
           {Transfer::PictureKNetwork, "picture by knetwork"},
           {Transfer::PictureKDownload, "picture by kdownload"}};
    const struct
    {
        const char* name;
        const char* route;
        bool endless;
    } floods[] = {{"5,000 headers", "/headers/5000", false},
                  {"20,000 headers", "/headers/20000", false},
                  {"10 MB of one header", "/repeated", false},
                  {"a header line without end", "/endless-line", true},
                  {"100 Continue without end", "/endless-continue", true},
                  {"trailers without end", "/endless-trailers", true}};
    for (const auto& transfer : transfers) {
        // Chooses the routes that hide the right content behind the flood: "/config" and
        // "/headers/5000" lead to a good configuration, "/pic" and "/headers/5000" to a good
        // picture.
        const QByteArray prefix
            = transfer.first == Transfer::ConfigKNetwork || transfer.first == Transfer::ConfigQt
                  ? "/config"
                  : "/pic";
        for (const auto& flood : floods)
            QTest::addRow("%s: %s", transfer.second, flood.name)
                << transfer.first << (prefix + flood.route) << flood.endless;
    }
}

// Starts one transfer of the kind given and waits until it has been reported; true when it
// succeeded.
bool tst_FaultMatrix::runTransfer(Transfer transfer, const QUrl& url)
{
    // The loader is local to this branch, so it is gone when the function returns and cannot take
    // part in the idle measurement that follows.
    if (transfer == Transfer::ConfigKNetwork || transfer == Transfer::ConfigQt) {
        usePaths(true, transfer == Transfer::ConfigKNetwork);
        useService(url);
        LoaderUnderTest under;
        under.loader.setQtTimeout(kKNetworkTimeoutMs);
        under.loader.setQtDeadline(kDeadlineMs);
        under.loader.loadConfig();
        if (under.spy.isEmpty() && !under.spy.wait(kKNetworkTimeoutWaitMs))
            return false;
        // Any source but the cache means that the flooded answer was accepted.
        if (under.sources() != QLatin1String(sourceName(InitFromCache)))
            return true;
        // Falling back to the cache is not enough. True is also returned when there is not exactly
        // one warning, when it has another text, or when its error is 0, the number that stands
        // for a complete answer with an unwanted status.
        const QStringList warnings = warningLines();
        return warnings.size() != 1 || !warnings.first().startsWith("on reply error=")
               || warnings.first() == QLatin1String("on reply error=0");
    }
    usePaths(transfer == Transfer::PictureKNetwork, true);
    KOnlinePictureLoader loader(nullptr);
    QString reason;
    loader.getPicture(url.toString(), QStringLiteral("svg"), &reason);
    // A picture download that posts no event in time counts as true too, so that floodedHead()
    // fails.
    if (!QTest::qWaitFor([] { return !events(kPictureEvent).isEmpty(); }, kKNetworkTimeoutWaitMs))
        return true;
    const QList<KDcInfoC::Event> posted = events(kPictureEvent);
    // False takes all three: a single event, succeed at 0 and an empty picture folder. Unlike
    // pictureDownload(), this test puts no picture of its own there, so any entry is a leftover.
    return posted.size() != 1
           || posted.first().fields.value(QStringLiteral("succeed")) != QLatin1String("0")
           || !entries(pictureFolder()).isEmpty();
}

void tst_FaultMatrix::floodedHead()
{
    QFETCH(Transfer, transfer);
    QFETCH(QByteArray, route);
    QFETCH(bool, endless);

    QVERIFY(writeFile(cacheFile(), oldCache()));
    // A machine shared with other work may stop any thread for a moment; a transfer that holds
    // the GUI thread holds it every time, so one of two attempts must stay within a frame.
    qint64 flooded = 0;
    qint64 idle = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Ends streams that may still be running from before, so that their threads do not take
        // time from this measurement.
        m_floodServer.cutStreams();
        EventLoopProbe probe;
        QElapsedTimer clock;
        // Times the transfer, so that the idle run below can last as long: after a transfer of 300
        // ms the loop idles for about 300 ms, and both have had the same chance to be interrupted.
        clock.start();
        probe.start();
        QVERIFY2(!runTransfer(transfer, m_floodServer.url(route)),
                 "a flooded head was taken, or not reported as one failure");
        // Read right after the transfer; the value includes a pause that has not yet ended with a
        // tick.
        flooded = probe.longestGapMs();
        // The same time with nothing under way, as the floor of this machine at this moment.
        probe.start();
        QTest::qWait(int(clock.elapsed()));
        idle = probe.longestGapMs();
        // With a longest idle pause of 12 ms the limit is 28 ms: 28 passes, 29 does not.
        if (flooded <= idle + kFrameMs)
            break;
    }
    QVERIFY2(flooded <= idle + kFrameMs,
             qPrintable(QStringLiteral("the GUI thread stood still for %1 ms, %2 ms when idle")
                            .arg(flooded)
                            .arg(idle)));
    // Checked for the picture transfers as well, which have no business with the configuration
    // cache.
    QCOMPARE(readFile(cacheFile()), oldCache());
    if (endless) {
        // Past the head's bound the client hangs up at once, whatever the peer goes on sending.
        const bool hungUp
            = QTest::qWaitFor([&] { return m_floodServer.peerHungUp(route); }, kKNetworkTimeoutMs);
        // Cut before the check, because a failed QVERIFY2 returns at once and would leave the
        // stream running into the rows that follow.
        m_floodServer.cutStreams();
        QVERIFY2(hungUp, "the answer is still read");
    }
}

KVESK_TEST_MAIN(tst_FaultMatrix)
#include "tst_faultmatrix.moc"
