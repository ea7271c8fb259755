// The configuration cache writer: the file holds exactly the reply, a failed write leaves the
// old cache whole, the work runs on the scheduler's pool, and a data folder that cannot be made
// costs nothing but the cache.

#include "kvesktestenv.h"
#include "loopbackserver.h"
#include "tipstestdata.h"

#include "data/kloadingtipsconfiginfoasynwriter.h"
#include "data/kloadingtipssettings.h"
#include "data/kloadingtipsutils.h"
#include "data/kveskloadingtipsconfigloader.h"
#include "orvlite/kasyncscheduler.h"
#include "orvlite/kcoreapplication.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace TipsTestData;

namespace {

// The tests compare the whole folder listing with this one name, so a temporary or partial file
// left beside the cache makes them fail.
const QString kCacheName = QStringLiteral("_loadingtips.dat");

// Records the thread its work body ran on.
class ThreadRecordingWriter : public KLoadingTipsConfigInfoAsynWriter
{
public:
    // The caller's variable receives the thread, because the scheduler deletes the task before the
    // test looks. It must therefore outlive the task.
    ThreadRecordingWriter(const QByteArray& data, const QString& filePath, QThread** ranOn)
        : KLoadingTipsConfigInfoAsynWriter(data, filePath)
        , m_ranOn(ranOn)
    {
    }
    void doWork() override
    {
        *m_ranOn = QThread::currentThread();
        // The real work still runs, so the test can check the written bytes as well as the thread.
        KLoadingTipsConfigInfoAsynWriter::doWork();
    }

private:
    QThread** m_ranOn;
};

// QDir leaves out dot files unless Hidden is given. With it, a hidden temporary file counts as a
// leftover too.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class tst_ConfigCacheWriter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { KveskTestEnv::resetStores(); }

    void writesExactBytes_data();
    void writesExactBytes();
    void failedWriteKeepsOldCache();
    void folderInTheWayIsLeftAlone();
    void missingFolderIsNotCreated();
    void runsOnThePoolAndIsDeleted();
    void missingDataFolderCostsOnlyTheCache();
};

void tst_ConfigCacheWriter::initTestCase()
{
    // QSignalSpy can record an argument of this type only once the type is registered.
    qRegisterMetaType<InitDataSource>();
    // Without the office data folder the module's data folder cannot be made (one level only).
    QVERIFY(QDir(KveskTestEnv::officeDataDir()).removeRecursively());
}

void tst_ConfigCacheWriter::writesExactBytes_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("data");

    // This is longer than each reply it is paired with (12, 6 and 0 bytes), so a writer that
    // overwrote without truncating would leave a tail of 'o' bytes.
    const QByteArray longOld = QByteArray(10 * 1024, 'o');
    QTest::newRow("new file, line ends kept")
        << QByteArray() << QByteArray("{\"code\": 200,\r\n\t\"data\": {}}\r\n\r\n");
    QTest::newRow("longer replaces shorter") << QByteArray("{}") << QByteArray(3000, 'n');
    QTest::newRow("shorter replaces longer") << longOld << QByteArray("{\"code\":200}");
    // The length is given because the data begins with a zero byte; without it the string would
    // end there and the row would hold no data.
    QTest::newRow("binary bytes") << longOld << QByteArray("\x00\x01\xfe\xff\r\n", 6);
    // An empty reply must still leave a file, of size 0: the folder listing is expected to hold
    // the cache name.
    QTest::newRow("empty reply") << longOld << QByteArray("");
}

void tst_ConfigCacheWriter::writesExactBytes()
{
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, data);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(kCacheName);
    // An empty "old" stands for no file at all, which is how the first row covers the creation of
    // the cache.
    if (!old.isEmpty())
        QVERIFY(writeFile(path, old));

    KLoadingTipsConfigInfoAsynWriter writer(data, path);
    // Called directly, without the scheduler, so the file is finished when the call returns and no
    // waiting is needed.
    writer.doWork();
    QCOMPARE(readFile(path), data);
    QCOMPARE(QFileInfo(path).size(), qint64(data.size()));
    QCOMPARE(entries(folder.path()), QStringList{kCacheName});
}

void tst_ConfigCacheWriter::failedWriteKeepsOldCache()
{
#ifdef Q_OS_UNIX
    // A file size limit makes the write stop short, as a full disk does.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(kCacheName);
    const QByteArray old = TipsTestData::replyDocument(QStringLiteral("old"), "[]");
    QVERIFY(writeFile(path, old));
    // 256 KiB is far above the 16 KiB limit set below, so the write must break off part of the way
    // through.
    const QByteArray data(256 * 1024, 'n');

    rlimit saved = {};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    rlimit limited = saved;
    // Only the soft limit goes down. The hard limit stays, and the process may therefore raise the
    // soft one back without privileges.
    limited.rlim_cur = 16 * 1024;
    // By default SIGXFSZ ends the process. Ignored, it turns the write past the limit into an
    // ordinary error, which the writer can handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    KLoadingTipsConfigInfoAsynWriter writer(data, path);
    writer.doWork();
    // The limit and the handler go back before anything is checked. A failing QVERIFY returns from
    // the function at once and would leave the limit on for the later tests.
    const bool restored = setrlimit(RLIMIT_FSIZE, &saved) == 0;
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY(restored);

    QCOMPARE(readFile(path), old);
    QCOMPARE(entries(folder.path()), QStringList{kCacheName});
#else
    QSKIP("needs a file size limit to make a write fail");
#endif
}

void tst_ConfigCacheWriter::folderInTheWayIsLeftAlone()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(kCacheName);
    // A file below the cache's path makes that path a folder that is not empty, so replacing it
    // would also lose this file.
    QVERIFY(writeFile(path + QLatin1String("/inside.txt"), "kept"));

    KLoadingTipsConfigInfoAsynWriter writer("{\"code\":200}", path);
    writer.doWork();
    QVERIFY2(QFileInfo(path).isDir(), "the folder stays a folder");
    QCOMPARE(readFile(path + QLatin1String("/inside.txt")), QByteArray("kept"));
    QCOMPARE(entries(folder.path()), QStringList{kCacheName});
}

void tst_ConfigCacheWriter::missingFolderIsNotCreated()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("missing/") + kCacheName);

    KLoadingTipsConfigInfoAsynWriter writer("{\"code\":200}", path);
    writer.doWork();
    // An empty listing shows both that the parent folder was not made and that nothing was written
    // in its place.
    QCOMPARE(entries(folder.path()), QStringList());
}

void tst_ConfigCacheWriter::runsOnThePoolAndIsDeleted()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(kCacheName);
    const QByteArray data = "{\"code\": 200}";

    QThread* ranOn = nullptr;
    // QPointer turns null when the object is destroyed, which lets the test see the deletion
    // without touching freed memory.
    const QPointer<KLoadingTipsConfigInfoAsynWriter> writer
        = new ThreadRecordingWriter(data, path, &ranOn);
    orvlite::KAsyncScheduler* scheduler = KCoreApplication::instance()->asyncScheduler();
    QVERIFY(scheduler->addTask(writer));
    // ranOn, the pointer and the file are looked at only after this wait, since the task may still
    // be running until then.
    QVERIFY(scheduler->waitForDone(kReplyTimeoutMs));
    QVERIFY2(writer.isNull(), "the scheduler deletes the finished task");
    QVERIFY2(ranOn && ranOn != QThread::currentThread(), "the write runs off the GUI thread");
    QCOMPARE(readFile(path), data);
}

void tst_ConfigCacheWriter::missingDataFolderCostsOnlyTheCache()
{
    LoopbackServer server;
    server.serve(QStringLiteral("/client/loading"),
                 replyDocument(QStringLiteral("net-tag"), skillItems({"tip"})));
    QVERIFY(server.start());
    pluginSettings()->setValue(
        KLoadingTipsSettings::kRequestUrl,
        QString(server.baseUrl() + QLatin1String("/client/loading?ver_hash=")));

    {
        // The inner scope ends the first loader before the second one starts, as two starts of the
        // application would.
        KVeskLoadingTipsConfigLoader loader(nullptr);
        QSignalSpy spy(&loader, &KVeskLoadingTipsConfigLoader::sigDataInitFinished);
        loader.loadConfig();
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, kReplyTimeoutMs);
        QCOMPARE(spy.first().first().value<InitDataSource>(), InitFromNetwork);
        // Without this wait the checks for a missing folder could pass merely because the write
        // had not been tried yet.
        QVERIFY(KCoreApplication::instance()->asyncScheduler()->waitForDone(kReplyTimeoutMs));
    }
    QVERIFY2(!QFileInfo::exists(pluginDataDirectory()), "no folder is made below a missing one");
    QVERIFY2(!QFileInfo::exists(KveskTestEnv::officeDataDir()), "the office folder stays absent");

    // The next start, though the fetch is fresh, finds no cache and asks without a tag.
    KVeskLoadingTipsConfigLoader loader(nullptr);
    QSignalSpy spy(&loader, &KVeskLoadingTipsConfigLoader::sigDataInitFinished);
    loader.loadConfig();
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, kReplyTimeoutMs);
    QCOMPARE(spy.first().first().value<InitDataSource>(), InitFromNetwork);
    // One request comes from each loader. A second loader that trusted the fresh fetch date alone
    // would leave the count at 1.
    QCOMPARE(server.requestCount(QStringLiteral("/client/loading")), 2);
    QCOMPARE(server.lastTarget(QStringLiteral("/client/loading")),
             QStringLiteral("/client/loading?ver_hash="));
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it.
KVESK_TEST_MAIN(tst_ConfigCacheWriter)
#include "tst_configcachewriter.moc"
