/*
 * Drives two download paths, KNetworkDownloadManager and KDownloadTask with its shared
 * KDownloadMgr, against a loopback server and checks what they report and what they leave on disk.
 * Most tests go through downloadByKNetwork() or runTask(), which reduce a run to an Outcome; a
 * later "sentinel" download then shows whether a surplus or forbidden report was still on its way.
 * The commit tests use startDownload() instead and hold back the global thread pool, so that they
 * can act between the end of a transfer and its commit. The limits of the default KDownloadMgr are
 * shared by the tests, so a test that changes them has to put them back.
 */
#include "kvesktestenv.h"
#include "loopbackserver.h"
#include "nettestroutes.h"
#include "tmpfsmount.h"

#include "kdownload/kdownloadmgr.h"
#include "kdownload/kdownloadparams.h"
#include "kdownload/kdownloadtask.h"
#include "knetwork/knetworkdownloadmanager.h"

#include <QDirIterator>
#include <QFutureWatcherBase>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace NetTestRoutes;

// Must differ from the served body, because comparing a file with one or the other is how the
// tests tell an untouched old picture from a replaced one. It is 26 bytes long and so takes a
// single page on the tiny file systems of the full-disk tests.
const QByteArray kOldBytes = QByteArrayLiteral("the picture from last time");

// How the parent of quitDuringCommitChild() tells it what to do.
const char* const kQuitFileVariable = "KVESK_QUIT_DURING_COMMIT_FILE";
const char* const kQuitPathVariable = "KVESK_QUIT_DURING_COMMIT_PATH";
// How long after its test function returned the child lets the pool commit: by then the
// application object is going. Far beyond what ending the test program takes on loopback.
constexpr auto kQuitGrace = std::chrono::milliseconds(300);
// The child's whole life, with its server, a download and the commit.
constexpr int kChildTimeoutMs = 60000;

// Replaces the content of an existing file, since WriteOnly truncates. It does not create folders:
// the parent has to exist, which is why callers write straight into the temporary folder, the home
// folder or a fresh mount.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that is missing or cannot be opened reads as empty bytes. destroyedDuringCommit() counts
// on that when it expects an empty result before the first commit; where the difference between
// missing and empty matters, filesIn() has to be asked as well.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below the folder, relative: leftovers such as temporary files show up here.
QSet<QString> filesIn(const QString& folder)
{
    QSet<QString> files;
    // Hidden and System are needed because the iterator otherwise passes over dot files and
    // special files such as FIFOs, and a leftover could go unseen. Folders are not listed, so an
    // empty folder left behind has to be checked for by its own path, as otherSchemesRefused()
    // does.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(QDir(folder).relativeFilePath(it.next()));
    return files;
}

enum class Path { KNetwork, KDownload };

// What the save path held at the moment the download was reported.
struct Report
{
    // Counts the reports, while the fields below are overwritten by each new one. The content and
    // the file list are therefore those of the latest report.
    int count = 0;
    bool success = false;
    QByteArray content;
    QSet<QString> files;
};

// Holds every thread of the global pool, where downloads are committed, until release(): a
// disk that takes its time over the sync, on demand.
class PoolGate
{
public:
    PoolGate()
        : m_maxThreads(QThreadPool::globalInstance()->maxThreadCount())
    {
        // With the limit at one thread, the single waiting job below fills the whole pool, and
        // whatever is started afterwards stays queued behind it. The old limit was read in the
        // initializer list, before this line changes it.
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        // A shared_future can be copied into the job, while a plain future can only be moved. The
        // job waits on the shared state and never touches this object.
        const std::shared_future<void> gate = m_gate.get_future().share();
        QThreadPool::globalInstance()->start([gate] { gate.wait(); });
    }
    // A failed check returns from the test function in the middle of the gate's scope. Releasing
    // here drains the pool in that case too, and the thread count is restored only after that, so
    // the next test finds the pool as it was.
    ~PoolGate()
    {
        release();
        QThreadPool::globalInstance()->setMaxThreadCount(m_maxThreads);
    }
    void release()
    {
        // The test may call release() itself and the destructor calls it again. A second
        // set_value() on the same promise would throw, so the flag makes later calls do nothing.
        if (m_released)
            return;
        m_released = true;
        m_gate.set_value();
        // Blocks until the held job and the jobs queued behind it have run, so a commit that was
        // waiting has ended when release() returns. The calling thread runs no event loop
        // meanwhile, so results posted to it are delivered later.
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    std::promise<void> m_gate;
    int m_maxThreads;
    bool m_released = false;
};

// A commit is under way while a download manager below owner waits for its result.
bool commitUnderWay(const QObject* owner)
{
    // The search is recursive and matches on the non-template base class, so the result type of
    // the watcher does not matter. It relies on the manager keeping its watcher as a child object
    // while it waits. For the task path the owner is the shared default manager, where another
    // download still being committed would count too.
    return !owner->findChildren<QFutureWatcherBase*>().isEmpty();
}

// What either download path reported, in the terms of its own library.
struct Outcome
{
    // True only if a report arrived and matched the request that was made, so a run that timed out
    // leaves it false. Tests check it first, because the fields below keep their initial values
    // when nothing was reported.
    bool finished = false;
    // One report for the run, and not from inside the call that started it.
    bool once = false;
    // Zero is success on both paths, as checkFiles() reads it, so the initial -1 cannot pass for a
    // success.
    int error = -1;
    // From the manager this is an HTTP status or a QNetworkReply error code, depending on the kind
    // of error; from a task it is the HTTP status. The data table therefore has separate columns
    // for the two paths.
    qint64 detail = -1;
    QString savedFileName;
};

} // namespace

// QTest needs the metatype to store a Path in a data column and fetch it again. The macro
// specializes a Qt template and so has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Path)

class TestDownloads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void knetworkDownload_data();
    void knetworkDownload();
    void kdownloadTask_data();
    void kdownloadTask();

    void otherSchemesRefused_data();
    void otherSchemesRefused();
    void redirectsOverTls_data();
    void redirectsOverTls();
    void fullDiskKeepsOldFile_data();
    void fullDiskKeepsOldFile();

    void reportFollowsCommit_data();
    void reportFollowsCommit();
    void destroyedDuringCommit_data();
    void destroyedDuringCommit();
    void quitDuringCommit_data();
    void quitDuringCommit();
    void quitDuringCommitChild();

    void knetworkAbort();
    void knetworkDestroyedIsSilent();
    void kdownloadRefusedRun_data();
    void kdownloadRefusedRun();
    void kdownloadCancel_data();
    void kdownloadCancel();
    void kdownloadOperation_data();
    void kdownloadOperation();

private:
    QUrl url(const QString& route) const;
    QString savePath(const QString& name) const { return m_dir->filePath(name); }
    Outcome downloadByKNetwork(const QUrl& url, const QString& path,
                               int timeoutMs = kShortTimeoutMs, int deadlineMs = kShortDeadlineMs);
    Outcome runTask(const KDownloadParams& params);
    QSet<QString> prepareFiles();
    void startDownload(Path path, const QString& route, const QString& file, QObject* receiver,
                       const std::function<void(bool)>& onReport,
                       std::unique_ptr<KNetworkDownloadManager>* manager,
                       std::unique_ptr<KDownloadTask>* task);
    void checkFiles(const Outcome& outcome, const QSet<QString>& before);

    LoopbackServer m_server;
    const QByteArray m_body = body();
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_localFile;
};

void TestDownloads::initTestCase()
{
    NetTestRoutes::add(m_server);
    QVERIFY2(m_server.start(), "the loopback server did not start");

    // Kept in the home folder because the temporary folder is replaced for each data row. It holds
    // the very body the server serves, so if a file URL were copied after all, the result would
    // look like a real download.
    m_localFile = KveskTestEnv::homeDir() + QStringLiteral("/local.svg");
    QVERIFY2(writeFile(m_localFile, m_body), "could not write the local file");
    // KDownloadTask runs in this class go through the default manager, so its limits are set once
    // here. A KNetworkDownloadManager has limits of its own, which downloadByKNetwork() sets on
    // each instance it makes.
    KDownloadMgr::defaultInstance()->setTransferTimeout(kShortTimeoutMs);
    KDownloadMgr::defaultInstance()->setTransferDeadline(kShortDeadlineMs);
    KDownloadMgr::defaultInstance()->setMaxBodySize(kSmallBoundBytes);
}

void TestDownloads::cleanupTestCase()
{
    m_server.stop();
}

void TestDownloads::init()
{
    // QTest calls this before each data row, but after the row's _data function has run. A _data
    // function must therefore not use savePath(): m_dir is still null before the first row and
    // belongs to an earlier test afterwards. Assigning the new folder deletes the previous one
    // with its content.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), "no temporary folder");
}

QUrl TestDownloads::url(const QString& route) const
{
    // The table uses this word, which has no leading slash, in place of a route. It selects an
    // address that refuses the connection instead of a path on the loopback server.
    if (route == QLatin1String("refused"))
        return refusedUrl();
    return m_server.url(route);
}

// Makes one request with a manager of its own and returns what was reported. If no report comes
// within the wait, the Outcome comes back with finished false. The manager is destroyed on return,
// so nothing of it reaches a later test.
Outcome TestDownloads::downloadByKNetwork(const QUrl& url, const QString& path, int timeoutMs,
                                          int deadlineMs)
{
    KNetworkDownloadManager manager;
    manager.setTransferTimeout(timeoutMs);
    manager.setTransferDeadline(deadlineMs);
    manager.setMaxBodySize(kSmallBoundBytes);
    QSignalSpy spy(&manager, &KNetworkDownloadManager::finished);
    KNetworkDownloadRequest request(QStringLiteral("kveskloadingtips"), QStringLiteral("1.1"),
                                    QStringLiteral("downloadPicture"), url);
    request.setFileName(path);
    request.setUserParam(QStringLiteral("key"));
    const KNetworkDownloadSerial serial = manager.request(request);

    Outcome outcome;
    // Sampled before any event loop runs, so an entry here can only have come from inside
    // request(). The wait below counts new signals only: after an early report it looks for
    // another one, and without one the run ends as not finished.
    const bool early = !spy.isEmpty();
    if (!spy.wait())
        return outcome;
    // A later download's report shows whether a second one for the first was on its way.
    KNetworkDownloadRequest sentinel(request);
    // The copy asks for the same URL, so in a failing row the sentinel fails as well; only the
    // arrival of its serial matters. Its own folder keeps it away from the file under test and
    // allows it to be removed in one go.
    sentinel.setFileName(savePath(QStringLiteral("sentinel/file")));
    const KNetworkDownloadSerial sentinelSerial = manager.request(sentinel);
    if (!QTest::qWaitFor([&] {
            return spy.last().at(0).value<KNetworkDownloadReply>().getDownloadSerial()
                   == sentinelSerial;
        })) {
        return outcome;
    }
    // checkFiles() compares the whole folder with its state before the download, so the sentinel's
    // file has to be gone by then.
    QDir(savePath(QStringLiteral("sentinel"))).removeRecursively();

    const auto reply = spy.first().at(0).value<KNetworkDownloadReply>();
    // The reply has to carry the serial, the user parameter and the URL of the request as it was
    // made. That holds for redirected downloads too: the URL expected here is the one asked for,
    // not the one finally fetched.
    outcome.finished = reply.getDownloadSerial() == serial
                       && reply.getRequest().getUserParam() == QStringLiteral("key")
                       && reply.getRequest().getUrl() == url;
    // The two entries are the report under test and the sentinel's. Had the first download
    // reported twice before the sentinel, the spy would hold three and the check would fail.
    outcome.once = !early && spy.size() == 2;
    outcome.error = reply.getError().getError();
    outcome.detail = reply.getError().getDetailError();
    outcome.savedFileName = reply.getSavedFileName();
    if (!reply.isNoError() && reply.getError().getDetailErrorText().isEmpty())
        outcome.finished = false; // a failure must say why
    return outcome;
}

// The counterpart of downloadByKNetwork() for the task path. The spies are connected before run(),
// so a signal sent from inside it is seen as early. Here an early signal ends the wait at once, so
// the Outcome is still filled in, with once set to false.
Outcome TestDownloads::runTask(const KDownloadParams& params)
{
    KDownloadTask task;
    QSignalSpy successes(&task, &KDownloadTask::onSuccess);
    QSignalSpy errors(&task, &KDownloadTask::onError);
    const TASKID id = KDownloadMgr::defaultInstance()->createTask(params);
    task.attach(id, nullptr);
    task.run();

    Outcome outcome;
    const bool early = !successes.isEmpty() || !errors.isEmpty();
    if (!QTest::qWaitFor([&] { return !successes.isEmpty() || !errors.isEmpty(); }))
        return outcome;
    // Unlike the manager's sentinel this one always fetches "/ok" over plain http, whatever the
    // run under test asked for. redirectsOverTls() has to allow for that extra arrival in its
    // count.
    KDownloadTask sentinel;
    QSignalSpy sentinelDone(&sentinel, &KDownloadTask::onSuccess);
    sentinel.attach(KDownloadMgr::defaultInstance()->createTask(
                        KDownloadParams()
                            .setUrl(m_server.url(QStringLiteral("/ok")).toString())
                            .setSavePath(savePath(QStringLiteral("sentinel/file")))
                            .setOperation(KDownloadParams::OperationOverwrite)),
                    nullptr);
    sentinel.run();
    // The return value is not needed because the count of sentinelDone enters into once below. If
    // the sentinel cannot be saved, the wait runs out and once is false although the run itself
    // reported properly; fullDiskKeepsOldFile() checks finished alone for that reason.
    sentinelDone.wait();
    QDir(savePath(QStringLiteral("sentinel"))).removeRecursively();

    outcome.once = !early && successes.size() + errors.size() == 1 && sentinelDone.size() == 1;
    if (!successes.isEmpty()) {
        outcome.finished = successes.first().at(0).value<TASKID>() == id;
        outcome.error = kdownload::NoError;
        // The success signal is not asked for a status. Zero matches the taskStatus column of the
        // successful rows.
        outcome.detail = 0;
        outcome.savedFileName = successes.first().at(1).toString();
    } else {
        const auto info = errors.first().at(1).value<KDownloadErrorInfo>();
        // An error has to name the task and the URL exactly as the parameters gave it, and it must
        // come with a description.
        outcome.finished = errors.first().at(0).value<TASKID>() == id && info.url == params.url()
                           && !info.description.isEmpty();
        outcome.error = info.errorCode;
        outcome.detail = info.httpStatusCode;
    }
    return outcome;
}

// Sets the folder up as the row says; what is there before the download.
QSet<QString> TestDownloads::prepareFiles()
{
    // QFETCH reads the current row of whichever test is running, so a test that calls this or
    // checkFiles() needs the saveName and existing columns in its table.
    QFETCH(QString, saveName);
    QFETCH(bool, existing);
    // Puts a regular file where the save path needs a folder. For "blocker/pic.svg" the file
    // "blocker" is written, so the folder cannot be made and the download has to end in a file
    // error.
    if (saveName.startsWith(QLatin1String("blocker/")))
        writeFile(savePath(QStringLiteral("blocker")), "x");
    if (existing)
        writeFile(savePath(saveName), kOldBytes);
    // Listed after the set-up, so the old picture and the blocker count as files that belong
    // there.
    return filesIn(m_dir->path());
}

// The final path holds the new body after a success and what it held before otherwise;
// nothing else is left behind.
void TestDownloads::checkFiles(const Outcome& outcome, const QSet<QString>& before)
{
    // A failed check in here returns from this function only, not from the test that called it,
    // although QTest records the failure. Callers therefore use it as their last step.
    QFETCH(QString, saveName);
    QFETCH(bool, existing);
    const bool success = outcome.error == 0;
    QSet<QString> expected = before;
    if (success) {
        // Adding a name that is already in the set changes nothing, so the same line serves new
        // and replaced files. With an old "pic.svg" the expected set stays at that one name; for
        // "onlinePicture/deeper/pic.svg" it grows from empty to that path.
        expected.insert(saveName);
        QCOMPARE(outcome.savedFileName, savePath(saveName));
        QVERIFY2(readFile(savePath(saveName)) == m_body, "the saved file differs from the body");
    } else if (existing) {
        QVERIFY2(readFile(savePath(saveName)) == kOldBytes, "a failure changed the existing file");
    }
    const QSet<QString> after = filesIn(m_dir->path());
    QVERIFY2(after == expected,
             qPrintable(QStringLiteral("files left: %1").arg(after.values().join(u' '))));
}

void TestDownloads::knetworkDownload_data()
{
    // One table serves both paths: the net columns are read by knetworkDownload() and the task
    // columns by kdownloadTask(). QTest insists that each value has exactly the type of its
    // column, hence the int() and qint64() casts in the rows.
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("saveName");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("netError");
    QTest::addColumn<qint64>("netDetail");
    QTest::addColumn<int>("taskError");
    QTest::addColumn<int>("taskStatus");

    const QString pic = QStringLiteral("pic.svg");
    using E = KNetworkDownloadError;
    QTest::newRow("success") << "/ok" << pic << false << int(E::NoError) << qint64(0)
                             << int(kdownload::NoError) << 0;
    QTest::newRow("missing folders created")
        << "/ok" << QStringLiteral("onlinePicture/deeper/pic.svg") << false << int(E::NoError)
        << qint64(0) << int(kdownload::NoError) << 0;
    QTest::newRow("existing file replaced")
        << "/ok" << pic << true << int(E::NoError) << qint64(0) << int(kdownload::NoError) << 0;
    QTest::newRow("404 keeps existing file") << "/notfound" << pic << true << int(E::HttpError)
                                             << qint64(404) << int(kdownload::HttpError) << 404;
    QTest::newRow("500 with page") << "/error" << pic << false << int(E::HttpError) << qint64(500)
                                   << int(kdownload::HttpError) << 500;
    // A 200 answer is not yet a success: a web page in place of the picture is an HttpError whose
    // detail is still 200. Judge such rows by the error code and not by the status.
    QTest::newRow("HTML page instead of the file")
        << "/portal" << pic << true << int(E::HttpError) << qint64(200) << int(kdownload::HttpError)
        << 200;
    QTest::newRow("301 followed") << "/moved" << pic << false << int(E::NoError) << qint64(0)
                                  << int(kdownload::NoError) << 0;
    QTest::newRow("three redirect hops")
        << "/hops" << pic << false << int(E::NoError) << qint64(0) << int(kdownload::NoError) << 0;
    // The loop ends in the status of the redirect itself, 302, and the old picture survives
    // although several answers were received.
    QTest::newRow("redirect loop keeps existing file")
        << "/loop" << pic << true << int(E::HttpError) << qint64(302) << int(kdownload::HttpError)
        << 302;
    QTest::newRow("connection refused")
        << "refused" << pic << false << int(E::NetworkError)
        << qint64(QNetworkReply::ConnectionRefusedError) << int(kdownload::NetworkError) << 0;
    QTest::newRow("stall keeps existing file") << "/stall" << pic << true << int(E::TimeoutError)
                                               << qint64(0) << int(kdownload::TimeoutError) << 0;
    QTest::newRow("declared length too large")
        << "/declared-huge" << pic << false << int(E::TooLargeError) << qint64(200)
        << int(kdownload::TooLargeError) << 200;
    QTest::newRow("streamed body too large") << "/endless" << pic << true << int(E::TooLargeError)
                                             << qint64(200) << int(kdownload::TooLargeError) << 200;
    QTest::newRow("truncated body")
        << "/truncated" << pic << false << int(E::NetworkError)
        << qint64(QNetworkReply::RemoteHostClosedError) << int(kdownload::NetworkError) << 0;
    // Held as qint64 to fit the netDetail column. The task path has no counterpart for these
    // codes: its rows expect a plain NetworkError with status 0.
    const qint64 closed = QNetworkReply::RemoteHostClosedError;
    const qint64 corrupt = QNetworkReply::ProtocolFailure;
    QTest::newRow("gzip decoded") << "/gzip" << pic << false << int(E::NoError) << qint64(0)
                                  << int(kdownload::NoError) << 0;
    QTest::newRow("raw deflate decoded") << "/deflate" << pic << false << int(E::NoError)
                                         << qint64(0) << int(kdownload::NoError) << 0;
    QTest::newRow("gzip cut keeps existing file")
        << "/gzip-cut" << pic << true << int(E::NetworkError) << closed
        << int(kdownload::NetworkError) << 0;
    // Expects the same error as the cut stream above: an encoded body that never reaches its own
    // end counts as a lost connection and must not be saved as a short picture.
    QTest::newRow("gzip stream without its end")
        << "/gzip-unended" << pic << false << int(E::NetworkError) << closed
        << int(kdownload::NetworkError) << 0;
    QTest::newRow("gzip bomb") << "/gzip-bomb" << pic << false << int(E::TooLargeError)
                               << qint64(200) << int(kdownload::TooLargeError) << 200;
    QTest::newRow("corrupt gzip") << "/gzip-corrupt" << pic << true << int(E::NetworkError)
                                  << corrupt << int(kdownload::NetworkError) << 0;
    // An answer in an encoding the client did not offer is treated like a corrupt stream, so that
    // undecoded bytes are not stored as the picture.
    QTest::newRow("encoding not asked for") << "/brotli" << pic << false << int(E::NetworkError)
                                            << corrupt << int(kdownload::NetworkError) << 0;
    // This row and the next two pin down that a 2xx status does not suffice. A partial answer, one
    // without content and an empty 200 are each an HttpError carrying their own status, and an old
    // picture stays.
    QTest::newRow("206 keeps existing file") << "/partial" << pic << true << int(E::HttpError)
                                             << qint64(206) << int(kdownload::HttpError) << 206;
    QTest::newRow("204") << "/nocontent" << pic << false << int(E::HttpError) << qint64(204)
                         << int(kdownload::HttpError) << 204;
    QTest::newRow("empty 200 keeps existing file")
        << "/empty" << pic << true << int(E::HttpError) << qint64(200) << int(kdownload::HttpError)
        << 200;
    QTest::newRow("XHTML page instead of the file")
        << "/xhtml" << pic << false << int(E::HttpError) << qint64(200) << int(kdownload::HttpError)
        << 200;
    // The same TimeoutError comes with status 200 here and with 0 in the stall row, so the detail
    // cannot be derived from the error code alone.
    QTest::newRow("trickle passes the deadline")
        << "/trickle" << pic << true << int(E::TimeoutError) << qint64(200)
        << int(kdownload::TimeoutError) << 200;
    // A parent that is a regular file stops root as well as anybody else.
    QTest::newRow("parent is a file")
        << "/ok" << QStringLiteral("blocker/pic.svg") << false << int(E::FileError) << qint64(0)
        << int(kdownload::FileError) << 0;
}

void TestDownloads::knetworkDownload()
{
    QFETCH(QString, route);
    QFETCH(QString, saveName);
    QFETCH(int, netError);
    QFETCH(qint64, netDetail);

    // Has to run before the download, because its listing is the state that checkFiles() compares
    // against afterwards.
    const QSet<QString> before = prepareFiles();

    const Outcome outcome = downloadByKNetwork(url(route), savePath(saveName));
    QVERIFY2(outcome.finished, "no fitting finished() for the request");
    QVERIFY2(outcome.once, "finished() must come once, and not from inside request()");
    QCOMPARE(outcome.error, netError);
    QCOMPARE(outcome.detail, netDetail);
    checkFiles(outcome, before);
}

void TestDownloads::kdownloadTask_data()
{
    // Sharing the table holds both paths to the same routes. A new row there runs in both tests
    // and needs values for all seven columns.
    knetworkDownload_data();
}

void TestDownloads::kdownloadTask()
{
    QFETCH(QString, route);
    QFETCH(QString, saveName);
    QFETCH(int, taskError);
    QFETCH(int, taskStatus);

    const QSet<QString> before = prepareFiles();

    // Priority is passed as the picture loader passes it; it changes nothing here.
    const Outcome outcome = runTask(KDownloadParams()
                                        .setUrl(url(route).toString())
                                        .setSavePath(savePath(saveName))
                                        .setOperation(KDownloadParams::OperationOverwrite)
                                        .setPriority(KDownloadParams::PriorityHigh));
    QVERIFY2(outcome.finished, "no fitting signal for the run");
    QVERIFY2(outcome.once, "exactly one signal must follow run(), and not from inside it");
    QCOMPARE(outcome.error, taskError);
    QCOMPARE(outcome.detail, qint64(taskStatus));
    checkFiles(outcome, before);
}

// A URL from a service that names no web resource is refused before any file operation: no
// folder of the save path appears, and a FIFO is never opened (opening it would block).
void TestDownloads::otherSchemesRefused_data()
{
    QTest::addColumn<QString>("url");

    // The FIFO lives in the home folder because the temporary folder of the row does not exist yet
    // when a _data function runs. An existing one is kept, since mkfifo() fails if the name is
    // taken. Asking whether it exists does not open it.
    const QString fifo = KveskTestEnv::homeDir() + QStringLiteral("/pipe");
    QVERIFY2(QFileInfo::exists(fifo) || mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0,
             "could not make the FIFO");
    QTest::newRow("local file") << QUrl::fromLocalFile(m_localFile).toString();
    QTest::newRow("system file") << QStringLiteral("file:///etc/passwd");
    QTest::newRow("FIFO") << QUrl::fromLocalFile(fifo).toString();
    // Expects the same refusal as the file that does exist, so the answer depends on the scheme
    // and not on what is found at the path.
    QTest::newRow("missing file")
        << QUrl::fromLocalFile(m_localFile + QLatin1String(".x")).toString();
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/pic.svg");
    QTest::newRow("data") << QStringLiteral("data:image/svg+xml;base64,PHN2Zy8+");
    QTest::newRow("resource") << QStringLiteral("qrc:/pic.svg");
    // QUrl reads this as a relative path with an empty scheme, not as a host, so it has to be
    // refused like a foreign scheme.
    QTest::newRow("no scheme") << QStringLiteral("127.0.0.1/ok");
    // URL schemes are not case-sensitive, so the spelling must not get round the refusal.
    QTest::newRow("upper-case FILE") << QStringLiteral("FILE:///etc/passwd");
}

void TestDownloads::otherSchemesRefused()
{
    QFETCH(QString, url);
    // The folder does not exist at the start, so its appearance would show that saving had begun.
    // filesIn() would miss it while it is empty, which is why the end of the test asks for the
    // folder itself.
    const QString folder = savePath(QStringLiteral("onlinePicture"));
    const QString path = folder + QStringLiteral("/pic.svg");

    const Outcome network = downloadByKNetwork(QUrl(url), path);
    QVERIFY2(network.finished && network.once, "no single fitting finished() for the request");
    QCOMPARE(network.error, int(KNetworkDownloadError::NetworkError));
    QCOMPARE(network.detail, qint64(QNetworkReply::ProtocolUnknownError));

    const Outcome task = runTask(KDownloadParams().setUrl(url).setSavePath(path).setOperation(
        KDownloadParams::OperationOverwrite));
    QVERIFY2(task.finished && task.once, "no single fitting signal for the run");
    QCOMPARE(task.error, int(kdownload::NetworkError));
    QVERIFY2(!QFileInfo::exists(folder), "a refused URL still made the save folder");
}

// An https picture may move to another https address, never to plain http.
void TestDownloads::redirectsOverTls_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("netError");
    QTest::addColumn<int>("taskError");

    QTest::newRow("to https") << "/to-https" << int(KNetworkDownloadError::NoError)
                              << int(kdownload::NoError);
    QTest::newRow("down to http") << "/to-http" << int(KNetworkDownloadError::HttpError)
                                  << int(kdownload::HttpError);
}

void TestDownloads::redirectsOverTls()
{
    QFETCH(QString, route);
    QFETCH(int, netError);
    QFETCH(int, taskError);

    TlsServer server;
    const std::string plain = m_server.url(QStringLiteral("/ok")).toString().toStdString();
    // Handlers are added before start(), while no request can be reading the routing table yet.
    // This relative target resolves against the https address and so stays on https; the next
    // handler redirects to the absolute http address of the other server.
    server.https().Get("/to-https", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/ok");
    });
    server.https().Get("/to-http", [plain](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(plain);
    });
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));

    const QUrl url = server.url(route);
    // The server's counter runs on across tests, so the check below works with the difference from
    // this value.
    const int plainArrivals = m_server.arrivedCount(QStringLiteral("/ok"));
    const Outcome network
        = downloadByKNetwork(url, savePath(QStringLiteral("net.svg")), kTlsLimitMs, kTlsLimitMs);
    QVERIFY2(network.finished && network.once, "no single fitting finished() for the request");
    QCOMPARE(network.error, netError);
    KDownloadMgr* tasks = KDownloadMgr::defaultInstance();
    tasks->setTransferTimeout(kTlsLimitMs);
    tasks->setTransferDeadline(kTlsLimitMs);
    const Outcome task = runTask(KDownloadParams()
                                     .setUrl(url.toString())
                                     .setSavePath(savePath(QStringLiteral("task.svg")))
                                     .setOperation(KDownloadParams::OperationOverwrite));
    // The limits go back before the checks that follow, since a failed check returns at once and
    // would leave the longer limits to the tests after this one.
    tasks->setTransferTimeout(kShortTimeoutMs);
    tasks->setTransferDeadline(kShortDeadlineMs);
    QVERIFY2(task.finished && task.once, "no single fitting signal for the run");
    QCOMPARE(task.error, taskError);
    // The task's sentinel fetches "/ok" over plain http; the downgrade itself never does.
    QCOMPARE(m_server.arrivedCount(QStringLiteral("/ok")), plainArrivals + 1);
    const bool success = netError == 0;
    QCOMPARE(QFileInfo::exists(savePath(QStringLiteral("net.svg"))), success);
    QCOMPARE(QFileInfo::exists(savePath(QStringLiteral("task.svg"))), success);
}

// A disk with no room left: the picture smaller than the file's write buffer fails only when
// the buffer is flushed at the end, the larger one while it is written. Either way the old
// picture stays and the download is a FileError.
void TestDownloads::fullDiskKeepsOldFile_data()
{
    QTest::addColumn<QString>("route");

    QTest::newRow("smaller than the write buffer") << "/small";
    QTest::newRow("larger than the write buffer") << "/ok";
}

void TestDownloads::fullDiskKeepsOldFile()
{
    QFETCH(QString, route);
    if (geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    TmpfsMount mount(m_dir->path());
    QString error;
    // Two pages, which the two old pictures take.
    if (!mount.mount("size=8k", &error))
        QSKIP(qPrintable(error));
    const QString netPath = savePath(QStringLiteral("net.svg"));
    const QString taskPath = savePath(QStringLiteral("task.svg"));
    // Written after the mount, because mounting hides what the folder held before. With 8 KiB and
    // pages of 4 KiB, two files of 26 bytes use up the space, and a new picture beside them finds
    // no page for its data.
    QVERIFY(writeFile(netPath, kOldBytes));
    QVERIFY(writeFile(taskPath, kOldBytes));

    const Outcome network = downloadByKNetwork(url(route), netPath);
    QVERIFY2(network.finished && network.once, "no single fitting finished() for the request");
    QCOMPARE(network.error, int(KNetworkDownloadError::FileError));
    const Outcome task = runTask(KDownloadParams()
                                     .setUrl(url(route).toString())
                                     .setSavePath(taskPath)
                                     .setOperation(KDownloadParams::OperationOverwrite));
    // Only finished: the sentinel that proves "once" cannot be saved on this disk either.
    QVERIFY2(task.finished, "no fitting signal for the run");
    QCOMPARE(task.error, int(kdownload::FileError));
    QCOMPARE(readFile(netPath), kOldBytes);
    QCOMPARE(readFile(taskPath), kOldBytes);
    // The parentheses keep the comma inside the braces from being taken as a separator of macro
    // arguments.
    QCOMPARE(filesIn(m_dir->path()), (QSet<QString>{"net.svg", "task.svg"}));
}

void TestDownloads::knetworkAbort()
{
    KNetworkDownloadManager manager;
    QSignalSpy spy(&manager, &KNetworkDownloadManager::finished);
    KNetworkDownloadRequest request({}, {}, {}, m_server.url(QStringLiteral("/held")));
    request.setFileName(savePath(QStringLiteral("pic.svg")));
    const int arrived = m_server.arrivedCount(QStringLiteral("/held"));
    const KNetworkDownloadSerial serial = manager.request(request);
    // Waits until the server has the request, so abort() meets a running transfer and not one
    // still being set up.
    QTRY_COMPARE(m_server.arrivedCount(QStringLiteral("/held")), arrived + 1);

    // By the time abort() returns the files must be gone, but the report is due from the event
    // loop only. That is why both checks stand before the next wait.
    manager.abort(serial);
    QVERIFY2(filesIn(m_dir->path()).isEmpty(), "abort() left a file behind");
    QVERIFY2(spy.isEmpty(), "finished() must not come from inside abort()");
    manager.abort(serial); // a second abort has nothing left to report
    QVERIFY2(spy.wait(), "the aborted download was not reported");
    const auto reply = spy.first().at(0).value<KNetworkDownloadReply>();
    QCOMPARE(reply.getDownloadSerial(), serial);
    QCOMPARE(reply.getError().getError(), KNetworkDownloadError::AbortedError);

    KNetworkDownloadRequest sentinel({}, {}, {}, m_server.url(QStringLiteral("/ok")));
    sentinel.setFileName(savePath(QStringLiteral("sentinel.svg")));
    manager.request(sentinel);
    // The two reports are the abort and the sentinel. Had the second abort() reported as well, its
    // AbortedError would come ahead of the sentinel's NoError, and the comparison of the last
    // entry or of the count would fail.
    QTRY_COMPARE(spy.size(), 2);
    QCOMPARE(spy.last().at(0).value<KNetworkDownloadReply>().getError().getError(),
             KNetworkDownloadError::NoError);
}

void TestDownloads::knetworkDestroyedIsSilent()
{
    auto manager = std::make_unique<KNetworkDownloadManager>();
    // The counter belongs to the test function and so outlives the manager whose signals it
    // counts.
    int reports = 0;
    connect(manager.get(), &KNetworkDownloadManager::finished, this, [&reports] { ++reports; });
    for (const char* route : {"/held", "/stall"}) {
        const QString path = QLatin1String(route);
        const int arrived = m_server.arrivedCount(path);
        KNetworkDownloadRequest request({}, {}, {}, m_server.url(path));
        // Each transfer gets a folder named after its route, for example "held/pic.svg" for
        // "/held", so the two do not share a save path.
        request.setFileName(savePath(path.mid(1) + QStringLiteral("/pic.svg")));
        manager->request(request);
        QTRY_COMPARE(m_server.arrivedCount(path), arrived + 1);
    }
    // A file error is reported from the event loop, so it is still queued at the destruction.
    manager->request(KNetworkDownloadRequest({}, {}, {}, m_server.url(QStringLiteral("/ok"))));
    manager.reset();
    QVERIFY2(filesIn(m_dir->path()).isEmpty(), "the destroyed manager left files behind");

    // Waiting for this manager's report keeps the event loop running, which gives anything left
    // queued by the destroyed one the chance to arrive. The count is checked only after that.
    KNetworkDownloadManager other;
    QSignalSpy spy(&other, &KNetworkDownloadManager::finished);
    KNetworkDownloadRequest request({}, {}, {}, m_server.url(QStringLiteral("/ok")));
    request.setFileName(savePath(QStringLiteral("other.svg")));
    other.request(request);
    QVERIFY2(spy.wait(), "the second manager got no report");
    QCOMPARE(reports, 0);
}

void TestDownloads::kdownloadRefusedRun_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("saveName");
    QTest::addColumn<int>("operation");

    // The address need not answer, since run() has to turn each of these rows down.
    const QString ok = QStringLiteral("http://127.0.0.1/ok");
    const QString pic = QStringLiteral("pic.svg");
    const int overwrite = KDownloadParams::OperationOverwrite;
    QTest::newRow("unknown id") << false << ok << pic << overwrite;
    QTest::newRow("empty url") << true << QString() << pic << overwrite;
    QTest::newRow("empty save path") << true << ok << QString() << overwrite;
    QTest::newRow("no operation") << true << ok << pic << int(KDownloadParams::OperationNone);
}

void TestDownloads::kdownloadRefusedRun()
{
    QFETCH(bool, known);
    QFETCH(QString, url);
    QFETCH(QString, saveName);
    QFETCH(int, operation);

    const KDownloadParams params
        = KDownloadParams()
              .setUrl(url)
              .setSavePath(saveName.isEmpty() ? QString() : savePath(saveName))
              .setOperation(KDownloadParams::Operation(operation));
    const TASKID id = KDownloadMgr::defaultInstance()->createTask(params);
    KDownloadTask task;
    QSignalSpy successes(&task, &KDownloadTask::onSuccess);
    QSignalSpy errors(&task, &KDownloadTask::onError);
    // Takes for granted that the default manager has not handed out an id that far ahead, so it
    // knows no job under it.
    task.attach(known ? id : id + 1000, nullptr);
    QVERIFY2(!task.run(), "a job that cannot run must make run() false");
    QVERIFY2(errors.isEmpty(), "onError must not come from inside run()");
    // The refused first run still owes its onError at this point. The second call must neither
    // start anything nor add another signal, which the count of one after the sentinel confirms.
    QVERIFY2(!task.run(), "a second run() while the first one's signal is due must be refused");

    QVERIFY2(errors.wait(), "a refused run must still end in onError");
    const Outcome sentinel = runTask(KDownloadParams()
                                         .setUrl(m_server.url(QStringLiteral("/ok")).toString())
                                         .setSavePath(savePath(QStringLiteral("other.svg")))
                                         .setOperation(KDownloadParams::OperationOverwrite));
    QCOMPARE(sentinel.error, int(kdownload::NoError));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(successes.isEmpty(), "a refused run cannot succeed");
    QCOMPARE(errors.first().at(0).value<TASKID>(), task.id());
    QCOMPARE(errors.first().at(1).value<KDownloadErrorInfo>().errorCode,
             int(kdownload::InvalidTaskError));
    QVERIFY2(!QFileInfo::exists(savePath(QStringLiteral("pic.svg"))), "a refused run wrote");
}

void TestDownloads::kdownloadCancel_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("destroy");

    QTest::newRow("cancel while stalled") << "/stall" << false;
    QTest::newRow("cancel while receiving") << "/held" << false;
    QTest::newRow("destroy while receiving") << "/held" << true;
    // An empty route gives an empty URL, so run() refuses as in kdownloadRefusedRun() and its
    // onError is still due when cancel() is called. That pending signal has to be dropped too.
    QTest::newRow("cancel a refused run") << QString() << false;
}

void TestDownloads::kdownloadCancel()
{
    QFETCH(QString, route);
    QFETCH(bool, destroy);

    auto task = std::make_unique<KDownloadTask>();
    // Both signals feed one counter, because a cancelled task stays silent altogether. This
    // differs from KNetworkDownloadManager::abort(), which reports an AbortedError.
    int signals_ = 0;
    connect(task.get(), &KDownloadTask::onSuccess, this, [&signals_] { ++signals_; });
    connect(task.get(), &KDownloadTask::onError, this, [&signals_] { ++signals_; });
    const QString url = route.isEmpty() ? QString() : m_server.url(route).toString();
    task->attach(KDownloadMgr::defaultInstance()->createTask(
                     KDownloadParams()
                         .setUrl(url)
                         .setSavePath(savePath(QStringLiteral("folder/pic.svg")))
                         .setOperation(KDownloadParams::OperationOverwrite)),
                 nullptr);
    const int arrived = m_server.arrivedCount(route);
    task->run();
    // A refused run never reaches the server, so there is an arrival to wait for only when the row
    // has a route.
    if (!route.isEmpty())
        QTRY_COMPARE(m_server.arrivedCount(route), arrived + 1);
    if (destroy)
        task.reset();
    else
        task->cancel();
    // Checked before the event loop runs again, so the clean-up has to be done inside cancel() or
    // the destructor.
    QVERIFY2(filesIn(m_dir->path()).isEmpty(), "the stopped download left a file behind");

    const Outcome sentinel = runTask(KDownloadParams()
                                         .setUrl(m_server.url(QStringLiteral("/ok")).toString())
                                         .setSavePath(savePath(QStringLiteral("other.svg")))
                                         .setOperation(KDownloadParams::OperationOverwrite));
    QCOMPARE(sentinel.error, int(kdownload::NoError));
    QCOMPARE(signals_, 0);
}

void TestDownloads::kdownloadOperation_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("taskError");
    QTest::addColumn<QByteArray>("content");

    const int overwrite = KDownloadParams::OperationOverwrite;
    const int get = KDownloadParams::OperationGet;
    // The three rows separate the two operations: overwrite replaces what is there, while get
    // treats a taken path as a FileError and leaves the old bytes. With a free path get saves the
    // body like overwrite.
    QTest::newRow("overwrite replaces") << overwrite << true << 0 << m_body;
    QTest::newRow("get keeps an existing file")
        << get << true << int(kdownload::FileError) << kOldBytes;
    QTest::newRow("get into a free path") << get << false << 0 << m_body;
}

void TestDownloads::kdownloadOperation()
{
    QFETCH(int, operation);
    QFETCH(bool, existing);
    QFETCH(int, taskError);
    QFETCH(QByteArray, content);

    const QString path = savePath(QStringLiteral("pic.svg"));
    if (existing)
        QVERIFY2(writeFile(path, kOldBytes), "could not write the old file");
    const Outcome outcome = runTask(KDownloadParams()
                                        .setUrl(m_server.url(QStringLiteral("/ok")).toString())
                                        .setSavePath(path)
                                        .setOperation(KDownloadParams::Operation(operation)));
    QVERIFY2(outcome.finished && outcome.once, "exactly one fitting signal must follow run()");
    QCOMPARE(outcome.error, taskError);
    QVERIFY2(readFile(path) == content, "unexpected content at the save path");
}

// One download on either path; onReport(success) runs inside the path's own report.
void TestDownloads::startDownload(Path path, const QString& route, const QString& file,
                                  QObject* receiver, const std::function<void(bool)>& onReport,
                                  std::unique_ptr<KNetworkDownloadManager>* manager,
                                  std::unique_ptr<KDownloadTask>* task)
{
    // Returns while the download is still running and fills just one of the two pointers; the
    // caller owns the object, and the other pointer stays null. Callers rely on that when they
    // pick the owner of the commit or reset both. The manager keeps its built-in limits here,
    // while the task runs under those set in initTestCase().
    const QUrl url = m_server.url(route);
    if (path == Path::KNetwork) {
        *manager = std::make_unique<KNetworkDownloadManager>();
        // The callback is copied into the connection because it runs long after this function has
        // returned. What it captures by reference must outlive the download.
        connect(manager->get(), &KNetworkDownloadManager::finished, receiver,
                [onReport](const KNetworkDownloadReply& reply) { onReport(reply.isNoError()); });
        KNetworkDownloadRequest request({}, {}, {}, url);
        request.setFileName(file);
        (*manager)->request(request);
        return;
    }
    *task = std::make_unique<KDownloadTask>();
    connect(task->get(), &KDownloadTask::onSuccess, receiver, [onReport] { onReport(true); });
    connect(task->get(), &KDownloadTask::onError, receiver, [onReport] { onReport(false); });
    (*task)->attach(KDownloadMgr::defaultInstance()->createTask(
                        KDownloadParams()
                            .setUrl(url.toString())
                            .setSavePath(file)
                            .setOperation(KDownloadParams::OperationOverwrite)),
                    nullptr);
    (*task)->run();
}

// The file is committed off the manager's thread; the report must wait for it, because the
// receiver reads the file at once. A failed commit (a full disk) is reported as such, with the
// old file in place and nothing else left.
void TestDownloads::reportFollowsCommit_data()
{
    QTest::addColumn<Path>("path");
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("diskFull");

    // Running the same four cases for each path gives eight rows, so a case added inside the loop
    // covers both.
    for (const Path path : {Path::KNetwork, Path::KDownload}) {
        const char* name = path == Path::KNetwork ? "knetwork" : "kdownload";
        QTest::addRow("%s: new file", name) << path << "/ok" << false << false;
        QTest::addRow("%s: replaces the old file", name) << path << "/ok" << true << false;
        QTest::addRow("%s: full disk, body within the write buffer", name)
            << path << "/small" << true << true;
        QTest::addRow("%s: full disk, body beyond the write buffer", name)
            << path << "/ok" << true << true;
    }
}

void TestDownloads::reportFollowsCommit()
{
    QFETCH(Path, path);
    QFETCH(QString, route);
    QFETCH(bool, existing);
    QFETCH(bool, diskFull);

    TmpfsMount mount(m_dir->path());
    if (diskFull) {
        if (geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        QString error;
        // One page, which the old picture takes.
        if (!mount.mount("size=4k", &error))
            QSKIP(qPrintable(error));
    }
    // The old picture is written only after the mount, so that it lies on the full file system.
    const QString file = savePath(QStringLiteral("pic.svg"));
    if (existing)
        QVERIFY(writeFile(file, kOldBytes));

    Report report;
    // Reads the disk from inside the signal. Looking only after the wait would also pass if the
    // file had been finished shortly after the report. The variables captured by reference are
    // declared before the manager and the task and so are destroyed after them.
    const auto onReport = [&](bool success) {
        ++report.count;
        report.success = success;
        report.content = readFile(file);
        report.files = filesIn(m_dir->path());
    };
    std::unique_ptr<KNetworkDownloadManager> manager;
    std::unique_ptr<KDownloadTask> task;
    startDownload(path, route, file, this, onReport, &manager, &task);
    QTRY_COMPARE(report.count, 1);

    QCOMPARE(report.success, !diskFull);
    const QByteArray expected
        = diskFull ? kOldBytes : (route == QLatin1String("/small") ? m_body.left(300) : m_body);
    QVERIFY2(report.content == expected, "the file was not in its final state at the report");
    // Holds for a new, a replaced and a kept picture alike; a temporary file still beside it at
    // the report would make two names.
    QCOMPARE(report.files, QSet<QString>{QStringLiteral("pic.svg")});
}

// The manager (or the task) goes while the file is still being committed: no report reaches
// the destroyed object, and the commit ends on its own with the whole new file in place of the
// old one, nothing else left.
void TestDownloads::destroyedDuringCommit_data()
{
    QTest::addColumn<Path>("path");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("existing");

    QTest::newRow("knetwork: manager destroyed") << Path::KNetwork << false << false;
    QTest::newRow("knetwork: manager destroyed, old file") << Path::KNetwork << false << true;
    QTest::newRow("kdownload: task destroyed") << Path::KDownload << false << false;
    QTest::newRow("kdownload: task destroyed, old file") << Path::KDownload << false << true;
    QTest::newRow("kdownload: task cancelled, old file") << Path::KDownload << true << true;
}

void TestDownloads::destroyedDuringCommit()
{
    QFETCH(Path, path);
    QFETCH(bool, cancel);
    QFETCH(bool, existing);

    const QString file = savePath(QStringLiteral("pic.svg"));
    if (existing)
        QVERIFY(writeFile(file, kOldBytes));
    int reports = 0;
    std::unique_ptr<KNetworkDownloadManager> manager;
    std::unique_ptr<KDownloadTask> task;
    {
        // Closed before the download starts, so the commit is queued behind the held job. The
        // transfer itself does not need the pool and can finish.
        PoolGate gate;
        startDownload(
            path, QStringLiteral("/ok"), file, this, [&reports](bool) { ++reports; }, &manager,
            &task);
        // The cast gives both branches a common pointer type. In the task path the commit is
        // waited for by the default manager, not by the task.
        const QObject* owner = path == Path::KNetwork ? static_cast<QObject*>(manager.get())
                                                      : KDownloadMgr::defaultInstance();
        QTRY_VERIFY2(commitUnderWay(owner), "the download never reached its commit");
        // With the commit still queued, the save path must show the old bytes, or nothing if there
        // was no file: a half-written picture may not appear there.
        QCOMPARE(readFile(file), existing ? kOldBytes : QByteArray());
        if (cancel)
            task->cancel();
        // The objects go before the gate opens, otherwise the commit could end and be reported
        // first. One of the two pointers is null and its reset does nothing.
        manager.reset();
        task.reset();
        // Returns once the commit has run, so the file can be read afterwards without another
        // wait.
        gate.release();
    }
    // A later download on the same path has its report delivered: an earlier one would be too.
    std::unique_ptr<KNetworkDownloadManager> otherManager;
    std::unique_ptr<KDownloadTask> otherTask;
    bool otherDone = false;
    startDownload(
        path, QStringLiteral("/ok"), savePath(QStringLiteral("other.svg")), this,
        [&otherDone](bool) { otherDone = true; }, &otherManager, &otherTask);
    QTRY_VERIFY(otherDone);

    QCOMPARE(reports, 0);
    QVERIFY2(readFile(file) == m_body, "the committed file is not the whole new body");
    QCOMPARE(filesIn(m_dir->path()),
             (QSet<QString>{QStringLiteral("pic.svg"), QStringLiteral("other.svg")}));
}

// The application quits while a file is being committed: the commit ends before the process
// does (the application object waits for the global pool), without a crash and without a report
// into the managers going with the application.
void TestDownloads::quitDuringCommit_data()
{
    // A string and not a Path, because the value is handed to the child through an environment
    // variable.
    QTest::addColumn<QString>("path");

    QTest::newRow("knetwork") << "knetwork";
    QTest::newRow("kdownload") << "kdownload";
}

void TestDownloads::quitDuringCommit()
{
    QFETCH(QString, path);
    const QString file = savePath(QStringLiteral("pic.svg"));
    QVERIFY(writeFile(file, kOldBytes));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kQuitFileVariable), file);
    environment.insert(QLatin1String(kQuitPathVariable), path);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs this same program with one test function selected. The child goes through
    // initTestCase() and so has a server of its own, but it saves to the parent's file, which the
    // parent examines after the child has gone.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("quitDuringCommitChild")});
    QVERIFY2(child.waitForFinished(kChildTimeoutMs), "the child did not end");
    // The exit status is looked at as well because an exit code means something only after a
    // normal exit. A child that merely skipped would also end with 0, so the file check below is
    // what proves that the commit took place.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QStringLiteral("the child ended with %1 (%2)")
                            .arg(child.exitCode())
                            .arg(child.exitStatus() == QProcess::NormalExit ? "exit" : "crash")));
    QVERIFY2(readFile(file) == m_body, "the file is not the whole new body");
    QCOMPARE(filesIn(m_dir->path()), QSet<QString>{QStringLiteral("pic.svg")});
}

// Run by quitDuringCommit() in a child process: leaves a commit held back on the pool, with the
// manager owned by the application object, and lets it go only once the program is ending.
void TestDownloads::quitDuringCommitChild()
{
    const QString file = qEnvironmentVariable(kQuitFileVariable);
    // In an ordinary run of the whole program the variable is not set, and this function has
    // nothing to do.
    if (file.isEmpty())
        QSKIP("run by quitDuringCommit in a child process");
    const Path path = qEnvironmentVariable(kQuitPathVariable) == QLatin1String("knetwork")
                          ? Path::KNetwork
                          : Path::KDownload;

    QThreadPool::globalInstance()->setMaxThreadCount(1);
    // PoolGate does not fit here because its destructor would open the gate when this function
    // returns. The promise is shared, so that it lives on in the thread started at the end. If a
    // check returns early, the last reference goes, and destroying the unfulfilled promise ends
    // the job's wait as well.
    auto gate = std::make_shared<std::promise<void>>();
    QThreadPool::globalInstance()->start([held = gate->get_future().share()] { held.wait(); });
    std::unique_ptr<KNetworkDownloadManager> manager;
    std::unique_ptr<KDownloadTask> task;
    startDownload(
        path, QStringLiteral("/ok"), file, this, [](bool) {}, &manager, &task);
    // Both go with the application object, as the default download manager does.
    const QObject* owner
        = manager ? static_cast<QObject*>(manager.get()) : KDownloadMgr::defaultInstance();
    // Taking the object out of its unique_ptr keeps it alive past the end of this function. The
    // owner had to be determined above, since the pointer is null from here on and could no longer
    // tell which path is in use.
    if (manager)
        manager.release()->setParent(qApp);
    else
        task.release()->setParent(qApp);
    QTRY_VERIFY2(commitUnderWay(owner), "the download never reached its commit");
    QCOMPARE(readFile(file), kOldBytes);
    // The thread is detached because the function has to return for the program to start ending.
    // It holds its own reference to the promise, sleeps for 300 ms and then lets the commit run
    // while the application object is being destroyed.
    std::thread([gate] {
        std::this_thread::sleep_for(kQuitGrace);
        gate->set_value();
    }).detach();
}

// The moc output is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
KVESK_TEST_MAIN(TestDownloads)
#include "tst_downloads.moc"
