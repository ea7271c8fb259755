// The online picture loader against a real HTTP server on loopback, through both download
// paths: the answers of getPicture, the download policy, the completion of downloads (log lines,
// usage events, restrict list), the cache file names and the destruction with downloads under
// way.

#include "picturetestserver.h"

#include "blockingtask.h"

#include "data/kloadingtipssettings.h"
#include "kdownload/kdownloadmgr.h"
#include "kmodule/klibrary.h"
#include "knetwork/knetworkfeatures.h"
#include "kvesktestenv.h"
#include "orvlite/kasyncscheduler.h"
#include "orvlite/kcoreapplication.h"
#include "orvlite/kdcinfoc.h"
#include "orvlite/kxloggerlite.h"
#include "pictures/konlinepictureloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QThread>
#include <QtTest>

#include <future>
#include <memory>
#include <utility>

namespace {

// Loopback downloads end within milliseconds; the bound only has to survive a loaded machine.
constexpr int kCompletionTimeoutMs = 20000;
constexpr qint64 kHourMs = 60 * 60 * 1000;
// Distance kept from the edge of an interval, so that the time between writing a stamp and asking
// cannot tip a case over: a stamp one minute inside the interval is still inside it on a slow
// machine.
constexpr qint64 kMarginMs = 60 * 1000;
const QString kEventName = QStringLiteral("doc_open_tips_picturedownload");
const QString kSuffix = QStringLiteral("svg");

// The two ways a download can run. The kdownload path is taken for either of two reasons, and
// pathChoice() tells them apart.
enum class Path { KNetwork, KDownloadNoLibrary, KDownloadNoFeature };
// What stands at the picture's cache path before the loader is asked.
enum class CacheFile { None, Picture, Empty, Directory };

QByteArray pathName(Path path)
{
    switch (path) {
    case Path::KNetwork:
        return "knetwork";
    case Path::KDownloadNoLibrary:
        return "kdownload (no knetwork library)";
    case Path::KDownloadNoFeature:
        return "kdownload (no download feature)";
    }
    return QByteArray();
}

QString networkType(Path path)
{
    return path == Path::KNetwork ? QStringLiteral("knetwork") : QStringLiteral("kdownload");
}

// Sets both switches on each call, so nothing is left from the path used before. For
// KDownloadNoLibrary the library is unavailable while the feature counts as supported; for
// KDownloadNoFeature it is the other way round. The switches outlive the loader, so cleanup() sets
// KNetwork again.
void usePath(Path path)
{
    kmodule::KLibrary::setUnavailable(QStringLiteral("knetwork"), path == Path::KDownloadNoLibrary);
    knetwork::setFeatureSupported(QStringLiteral("download"), path != Path::KDownloadNoFeature);
}

// Worked out here from the URL instead of asked from the loader, so a change of the loader's key
// shows up as a failure. The key names both the cache file and the sub-key of the stamp.
QString keyOf(const QString& url)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString pictureFolder()
{
    return KveskTestEnv::pluginDataDir() + QLatin1String("/onlinePicture");
}

// Puts the suffix in as it is given. For a suffix that the loader refuses, the name has to be
// built from the shortened form, as hostileSuffixStaysInside() does.
QString cacheFile(const QString& url, const QString& suffix = kSuffix)
{
    return pictureFolder() + QLatin1Char('/') + keyOf(url) + QLatin1Char('.') + suffix;
}

// The settings object ends with the call, which writes the value out. A loader that already exists
// keeps the interval it read when it was made, so a test that changes the interval has to make a
// new loader afterwards.
void writeSetting(const QString& name, const QVariant& value)
{
    QSettings settings(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPathUpper),
                       KLoadingTipsSettings::format());
    settings.setValue(name, value);
}

// The picture's own sub-key, where its "last_date" is kept.
std::unique_ptr<QSettings> stampStore(const QString& url)
{
    return std::make_unique<QSettings>(
        KLoadingTipsSettings::fileName(KLoadingTipsSettings::pictureKeyPath(keyOf(url))),
        KLoadingTipsSettings::format());
}

void writeLastDate(const QString& url, const QDateTime& stamp)
{
    stampStore(url)->setValue(KLoadingTipsSettings::kLastDate, stamp);
}

// Gives a null date when there is no stamp, which reasons() compares with its own unset date.
QDateTime lastDate(const QString& url)
{
    return stampStore(url)->value(KLoadingTipsSettings::kLastDate).toDateTime();
}

// Makes the missing parent folders first. Comparing the written count with the size lets an empty
// array succeed, as 0 equals 0; a test for "greater than 0" would refuse the empty cache files.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing file and an empty one both give no bytes, so tests that care about the difference ask
// QFileInfo as well.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using KveskTestEnv::moduleLines;

QStringList infoLines()
{
    return moduleLines(KxLoggerLite::Level::Info);
}

QStringList errorLines()
{
    return moduleLines(KxLoggerLite::Level::Error);
}

int countOf(const QStringList& lines, const QString& line)
{
    return int(lines.count(line));
}

// Each download reports one usage event when it ends, well or badly, after its file has been
// checked. The tests therefore wait for the number of events to learn that a download is over.
QList<KDcInfoC::Event> downloadEvents()
{
    return KCoreApplication::instance()->getDcInfo()->events(kEventName);
}

int downloadEventCount()
{
    return int(downloadEvents().size());
}

QString knetworkStartLine(const QString& url, const QString& file)
{
    return QStringLiteral("run download task,url: %1,filepath: %2").arg(url, file);
}

// The id of the kdownload task started for url, read from its start line; empty when none.
QString kdownloadTaskId(const QString& url, const QString& file)
{
    // Both texts are escaped because the dots and other signs in a URL or path would act as
    // pattern syntax. The anchors keep a line with extra text from matching.
    const QRegularExpression pattern(
        QStringLiteral("^run download task,id: (\\d+),url: %1,filepath: %2$")
            .arg(QRegularExpression::escape(url), QRegularExpression::escape(file)));
    const QStringList lines = infoLines();
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch())
            return match.captured(1);
    }
    return QString();
}

// Counts starts on either path: the id part is optional in the pattern, as the kdownload line has
// one and the knetwork line does not.
int startLineCount(const QString& url, const QString& file)
{
    const QRegularExpression pattern(
        QStringLiteral("^run download task,(id: \\d+,)?url: %1,filepath: %2$")
            .arg(QRegularExpression::escape(url), QRegularExpression::escape(file)));
    return int(infoLines().filter(pattern).size());
}

// Everything below the office data folder, as relative paths.
QStringList officeDataEntries()
{
    QStringList entries;
    const QDir root(KveskTestEnv::officeDataDir());
    QDirIterator it(root.path(),
                    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(root.relativeFilePath(it.next()));
    // The directory iterator promises no order, and the caller compares with a fixed list.
    entries.sort();
    return entries;
}

} // namespace

// QtTest carries the enums in its data table as QVariant values, which needs them declared as
// metatypes. The macro specializes a template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Path)
Q_DECLARE_METATYPE(CacheFile)

class TstOnlinePictureLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void reasons_data();
    void reasons();
    void secondRequestDuringDownload_data();
    void secondRequestDuringDownload();
    void fileWaitsForItsCheck_data();
    void fileWaitsForItsCheck();
    void zeroInterval_data();
    void zeroInterval();
    void pathChoice_data();
    void pathChoice();
    void completion_data();
    void completion();
    void unusableCacheFileIsLeftInPlace_data();
    void unusableCacheFileIsLeftInPlace();
    void cacheFileName_data();
    void cacheFileName();
    void hostileSuffixStaysInside_data();
    void hostileSuffixStaysInside();
    void destroyedWithDownloadsUnderWay();
    void earlierVersionsStampHolds_data();
    void earlierVersionsStampHolds();
    void nothingStartsOnceQuitting_data();
    void nothingStartsOnceQuitting();

private:
    QString ask(const QString& url, QByteArray* bytes = nullptr, const QString& suffix = kSuffix);
    QString uniqueUrl(const QString& prefix);

    PictureTestServer m_server;
    // Declared after m_server and therefore destroyed before it, so the server outlives the loader
    // that talks to it.
    std::unique_ptr<KOnlinePictureLoader> m_loader;
    // Not reset between cases, so that a URL never comes up twice in a run and the server's
    // request counts start from 0 for each.
    int m_urlCounter = 0;
};

void TstOnlinePictureLoader::initTestCase()
{
    QVERIFY2(m_server.start(), "the loopback server did not start");
    // The tests learn of a finished download from this service, so without it they would have
    // nothing to wait for.
    QVERIFY2(KCoreApplication::instance() && KCoreApplication::instance()->getDcInfo(),
             "the test needs the host's usage-event service");
}

// Gives each case an empty log, no events and a loader of its own. This loader has read the
// settings as they are now, without an interval, and its restrict list and task table are empty.
void TstOnlinePictureLoader::init()
{
    KxLoggerLite::clearLines();
    KCoreApplication::instance()->getDcInfo()->clear();
    m_loader = std::make_unique<KOnlinePictureLoader>(nullptr);
}

// The order matters. The loader goes first, so that requests let go by the gate no longer have a
// loader to report to. The path and the time-out are process-wide and go back to their defaults,
// and the stores are emptied last, once the loader can no longer use them.
void TstOnlinePictureLoader::cleanup()
{
    m_loader.reset();
    m_server.releaseGate();
    usePath(Path::KNetwork);
    KDownloadMgr::defaultInstance()->setTransferTimeout(knetwork::kDefaultTransferTimeoutMs);
    // Objects given to deleteLater() wait for an event loop; delivering their deletion here keeps
    // them from living on into the next case.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KveskTestEnv::resetStores();
}

void TstOnlinePictureLoader::cleanupTestCase()
{
    m_server.stop();
}

// getPicture's reason, with the bytes in *bytes.
QString TstOnlinePictureLoader::ask(const QString& url, QByteArray* bytes, const QString& suffix)
{
    QString reason;
    const QByteArray answer = m_loader->getPicture(url, suffix, &reason);
    if (bytes)
        *bytes = answer;
    return reason;
}

// A URL of its own per use: the server counts requests by path.
QString TstOnlinePictureLoader::uniqueUrl(const QString& prefix)
{
    // The number goes in as text so that both places can be filled by one arg() call. The third
    // call with "ok" and a fresh counter gives /ok/3.svg.
    return m_server.url(QStringLiteral("/%1/%2.svg").arg(prefix, QString::number(++m_urlCounter)));
}

// Covers the order of the loader's decisions on both paths: no URL, then usable bytes in the
// cache, then the age of the stamp against the interval. An empty cache file counts as no file.
void TstOnlinePictureLoader::reasons_data()
{
    QTest::addColumn<Path>("path");
    QTest::addColumn<bool>("withUrl");
    QTest::addColumn<CacheFile>("cache");
    QTest::addColumn<bool>("withStamp");
    QTest::addColumn<qint64>("stampAgeMs"); // negative: in the future
    QTest::addColumn<int>("interval");      // -1: "request_interval" absent
    QTest::addColumn<QString>("reason");    // empty: the bytes are returned

    // In milliseconds 36000000, which still fits the int that the "interval" column and the
    // setting use.
    const qint64 interval = 10 * kHourMs;
    const qint64 defaultInterval = KLoadingTipsSettings::kRequestIntervalDefault;
    for (Path path : {Path::KNetwork, Path::KDownloadNoFeature}) {
        // Fills in the path column, so the rows below start at "withUrl". It returns a reference
        // so that the remaining values can be streamed into the same row.
        const auto row = [path](const char* name) -> QTestData& {
            return QTest::addRow("%s: %s", pathName(path).constData(), name) << path;
        };
        row("empty url") << false << CacheFile::None << false << qint64(0) << -1
                         << QStringLiteral("none");
        row("file present") << true << CacheFile::Picture << false << qint64(0) << -1 << QString();
        row("file present, interval not over")
            << true << CacheFile::Picture << true << qint64(0) << -1 << QString();
        row("no stamp") << true << CacheFile::None << false << qint64(0) << -1
                        << QStringLiteral("firstdownload");
        row("empty file, no stamp") << true << CacheFile::Empty << false << qint64(0) << -1
                                    << QStringLiteral("firstdownload");
        // The stamp is 36060000 ms old against an interval of 36000000 ms, so the picture is due.
        row("stamp just past the interval")
            << true << CacheFile::None << true << interval + kMarginMs << int(interval)
            << QStringLiteral("firstdownload");
        // At 35940000 ms the age is one minute short of the interval, and the request is held
        // back.
        row("stamp just within the interval")
            << true << CacheFile::None << true << interval - kMarginMs << int(interval)
            << QStringLiteral("intervallimit");
        row("stamp past the default interval")
            << true << CacheFile::None << true << defaultInterval + kMarginMs << -1
            << QStringLiteral("firstdownload");
        row("stamp within the default interval")
            << true << CacheFile::None << true << defaultInterval - kMarginMs << -1
            << QStringLiteral("intervallimit");
        // A stamp in the future counts by its distance from now. One hour ahead is more than an
        // interval of 0, so the picture is due; the row with a stamp one minute ahead stays within
        // the default interval and is held back.
        row("future stamp, interval 0")
            << true << CacheFile::None << true << -kHourMs << 0 << QStringLiteral("firstdownload");
        // A clock once set wrong must not block a picture for years. The int factors come to
        // -131400 before kHourMs makes the product 64 bits wide: -473040000000 ms would not fit an
        // int.
        row("stamp 15 years ahead, default interval")
            << true << CacheFile::None << true << -15 * 365 * 24 * kHourMs << -1
            << QStringLiteral("firstdownload");
        row("future stamp, default interval") << true << CacheFile::None << true << -kMarginMs << -1
                                              << QStringLiteral("intervallimit");
        row("interval 0, stamp a second old") << true << CacheFile::None << true << qint64(1000)
                                              << 0 << QStringLiteral("firstdownload");
    }
}

// Sets up the cache file, the interval and the stamp, asks once, and then checks one of three
// endings: bytes returned, a download started, or a request refused without a trace. The "reason"
// column picks the ending.
void TstOnlinePictureLoader::reasons()
{
    QFETCH(Path, path);
    QFETCH(bool, withUrl);
    QFETCH(CacheFile, cache);
    QFETCH(bool, withStamp);
    QFETCH(qint64, stampAgeMs);
    QFETCH(int, interval);
    QFETCH(QString, reason);

    usePath(path);
    const QString url = withUrl ? uniqueUrl(QStringLiteral("ok")) : QString();
    const QString file = cacheFile(url);
    if (cache == CacheFile::Picture)
        QVERIFY2(writeFile(file, PictureTestServer::kPicture), qPrintable(file));
    if (cache == CacheFile::Empty)
        QVERIFY2(writeFile(file, QByteArray()), qPrintable(file));
    if (interval >= 0) {
        writeSetting(KLoadingTipsSettings::kRequestInterval, interval);
        // Read by the loader when it is made.
        m_loader = std::make_unique<KOnlinePictureLoader>(nullptr);
    }
    // Stays null in rows without a stamp, so the comparison for refused requests also proves that
    // no stamp was added.
    QDateTime stamp;
    if (withStamp) {
        // The age is taken off the present time, so a negative age puts the stamp ahead of now.
        stamp = QDateTime::currentDateTime().addMSecs(-stampAgeMs);
        writeLastDate(url, stamp);
    }

    const QDateTime before = QDateTime::currentDateTime();
    QByteArray bytes;
    QCOMPARE(ask(url, &bytes), reason);

    if (reason.isEmpty()) {
        QCOMPARE(bytes, PictureTestServer::kPicture);
        // The first answer came from the file. With the file gone, the second can come just from
        // what the loader kept in memory.
        QVERIFY2(QFile::remove(file), "the cache file could not be removed");
        QCOMPARE(ask(url, &bytes), QString());
        QVERIFY2(bytes == PictureTestServer::kPicture, "not served from memory after deletion");
    } else {
        QVERIFY2(bytes.isNull(), "no bytes with a fail reason");
    }

    if (reason == QLatin1String("firstdownload")) {
        QVERIFY2(lastDate(url) >= before, "a download start stamps \"last_date\"");
        QCOMPARE(startLineCount(url, file), 1);
        // The download goes on in the event loop after the request has been answered. This wait
        // runs the loop, and the event also means that the file has passed its check, so the next
        // request gets the bytes.
        QTRY_COMPARE_WITH_TIMEOUT(downloadEventCount(), 1, kCompletionTimeoutMs);
        QCOMPARE(downloadEvents().first().fields.value(QStringLiteral("succeed")),
                 QStringLiteral("1"));
        QCOMPARE(readFile(file), PictureTestServer::kPicture);
        QCOMPARE(ask(url, &bytes), QString());
        QCOMPARE(bytes, PictureTestServer::kPicture);
    } else {
        QCOMPARE(lastDate(url), stamp);
        QCOMPARE(startLineCount(url, file), 0);
        // An empty URL has no path to look up in the server's counts.
        if (withUrl)
            QCOMPARE(m_server.requestCount(QUrl(url).path()), 0);
        QCOMPARE(downloadEventCount(), 0);
    }
    if (reason != QLatin1String("firstdownload"))
        QVERIFY2(infoLines().isEmpty(), qPrintable(infoLines().join(QLatin1Char('\n'))));
}

void TstOnlinePictureLoader::secondRequestDuringDownload_data()
{
    QTest::addColumn<Path>("path");
    QTest::newRow("knetwork") << Path::KNetwork;
    QTest::newRow("kdownload") << Path::KDownloadNoFeature;
}

// Holds the first download at the gate and asks twice more. On both paths the second answer is
// "intervallimit", as the first start has just stamped the picture. On the kdownload path that
// second request also puts the picture on the restrict list, so the third answer differs.
void TstOnlinePictureLoader::secondRequestDuringDownload()
{
    QFETCH(Path, path);
    usePath(path);
    const QString url = uniqueUrl(QStringLiteral("gate"));
    const QString file = cacheFile(url);
    const QString restrictLine = QStringLiteral("pic url is restrict: %1").arg(url);
    const QString pushLine
        = QStringLiteral("push in restrict map.url=%1,key=%2").arg(url, keyOf(url));

    QCOMPARE(ask(url), QStringLiteral("firstdownload"));
    // The server holding the request proves that the download is really under way when the next
    // request is made, not just queued.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.gateRequestsHeld(), 1, kCompletionTimeoutMs);
    const QDateTime stamp = lastDate(url);

    QCOMPARE(ask(url), QStringLiteral("intervallimit"));
    // A refused request must not renew the stamp, or frequent requests would push the next
    // download ever further back.
    QCOMPARE(lastDate(url), stamp);
    if (path == Path::KNetwork) {
        QCOMPARE(countOf(infoLines(), pushLine), 0);
        QCOMPARE(ask(url), QStringLiteral("intervallimit"));
    } else {
        // Restricted at the second request, though its answer did not say so yet.
        QCOMPARE(countOf(infoLines(), pushLine), 1);
        QCOMPARE(ask(url), QStringLiteral("restrict"));
        QCOMPARE(countOf(infoLines(), restrictLine), 1);
    }

    m_server.releaseGate();
    QTRY_COMPARE_WITH_TIMEOUT(downloadEventCount(), 1, kCompletionTimeoutMs);
    QCOMPARE(downloadEvents().first().fields.value(QStringLiteral("succeed")), QStringLiteral("1"));
    // The restriction does not stop the running download: its file is still checked and kept.
    QCOMPARE(readFile(file), PictureTestServer::kPicture);

    QByteArray bytes;
    if (path == Path::KNetwork) {
        QCOMPARE(ask(url, &bytes), QString());
        QCOMPARE(bytes, PictureTestServer::kPicture);
    } else {
        // Restricted while its download was under way: not shown before the next process.
        QCOMPARE(ask(url, &bytes), QStringLiteral("restrict"));
        QVERIFY2(bytes.isNull(), "a restricted picture has no bytes");
    }
    QCOMPARE(startLineCount(url, file), 1);
}

void TstOnlinePictureLoader::fileWaitsForItsCheck_data()
{
    QTest::addColumn<Path>("path");
    QTest::addColumn<QString>("waiting"); // the answer while the check is held
    QTest::addColumn<QString>("after");   // and once it has judged the file
    QTest::newRow("knetwork") << Path::KNetwork << "intervallimit" << QString();
    // A second request during a kdownload task restricts the picture for the process.
    QTest::newRow("kdownload") << Path::KDownloadNoFeature << "intervallimit" << "restrict";
}

// The downloaded file is on disk before the pool has checked it; its bytes are not handed out
// before the verdict, which may still refuse them.
void TstOnlinePictureLoader::fileWaitsForItsCheck()
{
    QFETCH(Path, path);
    QFETCH(QString, waiting);
    QFETCH(QString, after);
    usePath(path);
    // Every thread of the scheduler's pool held, so the check waits in its queue.
    std::promise<void> gate;
    // A promise accepts its value once and throws on a second attempt, but openGate() runs twice
    // in a passing test: by hand and from the scope guard. The exchange sets the flag and returns
    // the old one, so the second call does nothing.
    bool gateOpen = false;
    const auto openGate = [&] {
        if (!std::exchange(gateOpen, true))
            gate.set_value();
    };
    // A failing check returns from the function at once. The guard then still opens the gate, as
    // otherwise the blocked tasks would keep the pool's threads and later cases would wait in
    // vain.
    const auto openedOnReturn = qScopeGuard(openGate);
    const std::shared_future<void> opened = gate.get_future().share();
    orvlite::KAsyncScheduler* const scheduler = KCoreApplication::instance()->asyncScheduler();
    // Qt's default pool has one thread for each core, so this many blocking tasks leave none free
    // for the check of the file.
    for (int thread = 0; thread < QThread::idealThreadCount(); ++thread)
        scheduler->addTask(new BlockingTask(opened));

    const QString url = uniqueUrl(QStringLiteral("ok"));
    QCOMPARE(ask(url), QStringLiteral("firstdownload"));
    // The transfer itself does not need the blocked pool, so the file appears although its check
    // cannot run yet.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(cacheFile(url)), kCompletionTimeoutMs);
    QByteArray bytes;
    QCOMPARE(ask(url, &bytes), waiting);
    QVERIFY2(bytes.isNull(), "the file was handed out before its check");
    // The event belongs to the verdict, so it must be missing as long as the check waits.
    QCOMPARE(downloadEventCount(), 0);

    openGate();
    QTRY_COMPARE_WITH_TIMEOUT(downloadEventCount(), 1, kCompletionTimeoutMs);
    QCOMPARE(ask(url, &bytes), after);
    // Bytes and a reason exclude each other: an empty reason needs the bytes, "restrict" needs
    // null.
    QCOMPARE(bytes.isNull(), !after.isEmpty());
}

void TstOnlinePictureLoader::zeroInterval_data()
{
    QTest::addColumn<Path>("path");
    QTest::newRow("knetwork") << Path::KNetwork;
    QTest::newRow("kdownload") << Path::KDownloadNoFeature;
}

// With interval 0 a picture is due again as soon as its stamp has some age, even while its first
// download is still held at the gate. The paths then differ: knetwork starts a second download,
// while kdownload finds the pending task and starts nothing.
void TstOnlinePictureLoader::zeroInterval()
{
    QFETCH(Path, path);
    usePath(path);
    writeSetting(KLoadingTipsSettings::kRequestInterval, 0);
    m_loader = std::make_unique<KOnlinePictureLoader>(nullptr); // reads it when it is made
    const QString url = uniqueUrl(QStringLiteral("gate"));
    const QString file = cacheFile(url);
    const QString pendingLine = QStringLiteral("is in pendingtask url: %1").arg(url);

    QCOMPARE(ask(url), QStringLiteral("firstdownload"));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.gateRequestsHeld(), 1, kCompletionTimeoutMs);

    // As if a second had passed since the start: with interval 0 the picture is due again.
    const QDateTime rewound = QDateTime::currentDateTime().addMSecs(-1000);
    // The stamp of the start may be so fresh that its age is still 0 ms, which is not more than
    // the interval. A second of age makes the picture due for certain.
    writeLastDate(url, rewound);
    const QDateTime before = QDateTime::currentDateTime();
    QCOMPARE(ask(url), QStringLiteral("firstdownload"));

    int expectedDownloads = 1;
    if (path == Path::KNetwork) {
        // No pending check on this path: a new stamp and a second download.
        expectedDownloads = 2;
        // The stamp had been set back by a second, so a value from "before" on can come just from
        // the second start.
        QVERIFY2(lastDate(url) >= before, "the second start stamps again");
        QCOMPARE(startLineCount(url, file), 2);
        QCOMPARE(countOf(infoLines(), pendingLine), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.gateRequestsHeld(), 2, kCompletionTimeoutMs);
    } else {
        // The answer is "firstdownload" here too, but the stamp keeps the value written by the
        // test and the log names the pending task.
        QCOMPARE(lastDate(url), rewound);
        QCOMPARE(startLineCount(url, file), 1);
        QCOMPARE(countOf(infoLines(), pendingLine), 1);
    }

    m_server.releaseGate();
    QTRY_COMPARE_WITH_TIMEOUT(downloadEventCount(), expectedDownloads, kCompletionTimeoutMs);
    // Counted at the server, so a download that was started without a log line would show as well.
    QCOMPARE(m_server.requestCount(QUrl(url).path()), expectedDownloads);
    QByteArray bytes;
    QCOMPARE(ask(url, &bytes), QString());
    QCOMPARE(bytes, PictureTestServer::kPicture);
}

void TstOnlinePictureLoader::pathChoice_data()
{
    QTest::addColumn<Path>("first");
    QTest::addColumn<Path>("second");

    QTest::newRow("knetwork usable") << Path::KNetwork << Path::KNetwork;
    QTest::newRow("library missing, then loadable: load tried again")
        << Path::KDownloadNoLibrary << Path::KNetwork;
    QTest::newRow("no download feature, then the feature: asked at every start")
        << Path::KDownloadNoFeature << Path::KNetwork;
    QTest::newRow("feature gone after a knetwork download")
        << Path::KNetwork << Path::KDownloadNoFeature;
}

// Uses one loader for both downloads and switches the path in between, which shows that the loader
// chooses anew at each start and does not keep an earlier choice.
void TstOnlinePictureLoader::pathChoice()
{
    QFETCH(Path, first);
    QFETCH(Path, second);

    int downloads = 0;
    for (Path path : {first, second}) {
        usePath(path);
        // The second round needs a picture of its own: the first one is in the cache by then and
        // would start no download.
        const QString url = uniqueUrl(QStringLiteral("ok"));
        const QString file = cacheFile(url);
        QCOMPARE(ask(url), QStringLiteral("firstdownload"));
        if (path == Path::KNetwork)
            QCOMPARE(countOf(infoLines(), knetworkStartLine(url, file)), 1);
        else
            QVERIFY2(!kdownloadTaskId(url, file).isEmpty(), "no kdownload start line");
        ++downloads;
        QTRY_COMPARE_WITH_TIMEOUT(downloadEventCount(), downloads, kCompletionTimeoutMs);
        // Events come in the order of completion, and the first download ended before the second
        // began, so the last one belongs to this round.
        const QMap<QString, QString> fields = downloadEvents().last().fields;
        QCOMPARE(fields.value(QStringLiteral("network_type")), networkType(path));
        QCOMPARE(fields.value(QStringLiteral("succeed")), QStringLiteral("1"));
        QCOMPARE(readFile(file), PictureTestServer::kPicture);
    }
}

// Each way a download can end, for both paths. The status column is filled where the server's
// status must appear in the event; when it is empty the status is not checked.
void TstOnlinePictureLoader::completion_data()
{
    QTest::addColumn<Path>("path");
    QTest::addColumn<QString>("route"); // empty: refused connection
    QTest::addColumn<bool>("noFolder"); // a file stands where the cache folder belongs
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("httpStatus"); // expected "http_status_code" of a failure, or empty

    for (Path path : {Path::KNetwork, Path::KDownloadNoFeature}) {
        const auto row = [path](const char* name) -> QTestData& {
            return QTest::addRow("%s: %s", pathName(path).constData(), name) << path;
        };
        row("success") << QStringLiteral("ok") << false << true << QString();
        row("404") << QStringLiteral("status/404") << false << false << QStringLiteral("404");
        row("500") << QStringLiteral("status/500") << false << false << QStringLiteral("500");
        // These answers arrive whole and with status 200, so the failure comes from the loader's
        // judgement of the content and the event still carries 200.
        row("HTML page instead of the picture")
            << QStringLiteral("portal") << false << false << QStringLiteral("200");
        // Whole transfers of something the strip cannot draw.
        row("half an SVG without a length")
            << QStringLiteral("halfsvg") << false << false << QStringLiteral("200");
        row("HTML page without a type")
            << QStringLiteral("untyped") << false << false << QStringLiteral("200");
        row("JSON error body sent as 200")
            << QStringLiteral("jsonerror") << false << false << QStringLiteral("200");
        row("connection refused") << QString() << false << false << QString();
        row("endless body") << QStringLiteral("endless") << false << false << QString();
        row("cache folder cannot be made") << QStringLiteral("ok") << true << false << QString();
    }
    // On the kdownload path alone, as this is the path whose time-out the test can shorten.
    QTest::newRow("kdownload: stalled transfer times out")
        << Path::KDownloadNoFeature << QStringLiteral("gate") << false << false << QString();
}

// Runs one download to its end and compares the usage event, the log lines and the file. A success
// is followed by a second download of the same picture; a failure by a request that has to be
// refused.
void TstOnlinePictureLoader::completion()
{
    QFETCH(Path, path);
    QFETCH(QString, route);
    QFETCH(bool, noFolder);
    QFETCH(bool, succeeds);
    QFETCH(QString, httpStatus);

    usePath(path);
    // Read by the loader when it is made; a picture without a stamp is due whatever it is.
    writeSetting(KLoadingTipsSettings::kRequestInterval, 0);
    m_loader = std::make_unique<KOnlinePictureLoader>(nullptr);
    if (route == QLatin1String("gate")) {
        // The library's own transfer time-out; the one of the knetwork path is not reachable
        // from outside the loader.
        KDownloadMgr::defaultInstance()->setTransferTimeout(500);
    }
    if (noFolder)
        QVERIFY2(writeFile(pictureFolder(), "not a folder"), "could not block the folder");
    // The refused address is the same in each such case. That does no harm, as every case has a
    // new loader with an empty restrict list.
    const QString url
        = route.isEmpty() ? m_server.refusedUrl(QStringLiteral("/refused.svg")) : uniqueUrl(route);
    const QString file = cacheFile(url);

    QCOMPARE(ask(url), QStringLiteral("firstdownload"));
    // Empty on the knetwork path, whose start line has no id; the checks below use it for
    // kdownload alone.
    const QString id = kdownloadTaskId(url, file);
    if (path == Path::KNetwork)
        QCOMPARE(countOf(infoLines(), knetworkStartLine(url, file)), 1);
    else
        QVERIFY2(!id.isEmpty(), "no kdownload start line");

    QTRY_COMPARE_WITH_TIMEOUT(downloadEventCount(), 1, kCompletionTimeoutMs);
    const QMap<QString, QString> fields = downloadEvents().first().fields;
    QCOMPARE(downloadEvents().first().probability, 1);
    // A QMap returns its keys sorted, so the expected list has to be in alphabetical order. It
    // also fixes the set: a success sends the same fields as a failure.
    QCOMPARE(fields.keys(),
             (QStringList{QStringLiteral("description"), QStringLiteral("error_code"),
                          QStringLiteral("http_status_code"), QStringLiteral("network_type"),
                          QStringLiteral("succeed"), QStringLiteral("url")}));
    QCOMPARE(fields.value(QStringLiteral("network_type")), networkType(path));
    const QString code = fields.value(QStringLiteral("error_code"));
    const QString status = fields.value(QStringLiteral("http_status_code"));
    const QString description = fields.value(QStringLiteral("description"));

    if (succeeds) {
        QCOMPARE(fields.value(QStringLiteral("succeed")), QStringLiteral("1"));
        QCOMPARE(code, QStringLiteral("0"));
        if (path == Path::KNetwork) {
            // The two paths fill a success differently: knetwork names the URL, kdownload leaves
            // it empty and reports status 0.
            QCOMPARE(fields.value(QStringLiteral("url")), url);
            QCOMPARE(infoLines().last(), QStringLiteral("onDownloaded,save path: %1").arg(file));
        } else {
            QCOMPARE(status, QStringLiteral("0"));
            QCOMPARE(description, QString());
            QCOMPARE(fields.value(QStringLiteral("url")), QString());
            QCOMPARE(infoLines().last(),
                     QStringLiteral("onDownloaded id: %1,save path: %2").arg(id, file));
        }
        QVERIFY2(errorLines().isEmpty(), qPrintable(errorLines().join(QLatin1Char('\n'))));
        QCOMPARE(readFile(file), PictureTestServer::kPicture);

        // The finished download left the task table: with interval 0 a new start is not taken
        // for one under way.
        writeLastDate(url, QDateTime::currentDateTime().addMSecs(-1000));
        // The picture has not been asked for since the download, so no bytes are in memory yet.
        // Without the file the loader has to start again, and the stamp set back by a second makes
        // it due.
        QVERIFY2(QFile::remove(file), "the cache file could not be removed");
        QCOMPARE(ask(url), QStringLiteral("firstdownload"));
        QCOMPARE(startLineCount(url, file), 2);
        QTRY_COMPARE_WITH_TIMEOUT(downloadEventCount(), 2, kCompletionTimeoutMs);
        QByteArray bytes;
        QCOMPARE(ask(url, &bytes), QString());
        QCOMPARE(bytes, PictureTestServer::kPicture);
        return;
    }

    QCOMPARE(fields.value(QStringLiteral("succeed")), QStringLiteral("0"));
    QCOMPARE(fields.value(QStringLiteral("url")), url);
    QVERIFY2(code != QLatin1String("0"), "a failure carries an error code");
    if (!httpStatus.isEmpty())
        QCOMPARE(status, httpStatus);
    // Built from the values in the event, so the log and the event have to agree on them. The
    // exact error code is left open; above it just has to differ from 0.
    const QString expectedLine
        = path == Path::KNetwork
              ? QStringLiteral("onDownloadError errorCode: %1,httpStatusCode: %2,description: %3,"
                               "url: %4")
                    .arg(code, status, description, url)
              : QStringLiteral("onDownloadError id: %1,errorCode: %2,httpStatusCode: %3,"
                               "description: %4,url: %5")
                    .arg(id, code, status, description, url);
    QCOMPARE(errorLines(), QStringList{expectedLine});
    // A failure must not log a completion as well.
    QCOMPARE(infoLines().filter(QStringLiteral("onDownloaded")), QStringList());

    // For an answer that came whole and was then refused, this also shows that the refused bytes
    // do not stay behind as a cache file.
    QVERIFY2(!QFileInfo(file).exists(), "a failed download left a file at the final path");
    if (noFolder)
        QCOMPARE(readFile(pictureFolder()), QByteArray("not a folder"));
    // The interval is 0, so it is the failure itself that holds the picture back: its URL is now
    // on this loader's restrict list.
    QCOMPARE(ask(url), QStringLiteral("restrict"));
    QCOMPARE(infoLines().last(), QStringLiteral("pic url is restrict: %1").arg(url));
    QCOMPARE(downloadEventCount(), 1);
}

void TstOnlinePictureLoader::unusableCacheFileIsLeftInPlace_data()
{
    QTest::addColumn<Path>("path");
    QTest::addColumn<CacheFile>("cache");
    for (Path path : {Path::KNetwork, Path::KDownloadNoFeature}) {
        QTest::addRow("%s: empty file", pathName(path).constData()) << path << CacheFile::Empty;
        QTest::addRow("%s: folder in its place", pathName(path).constData())
            << path << CacheFile::Directory;
    }
}

// Puts an empty file or a folder at the cache path and lets the download fail with 404. The loader
// has to treat either as "no picture" and ask the server, yet must leave what it found as it was.
void TstOnlinePictureLoader::unusableCacheFileIsLeftInPlace()
{
    QFETCH(Path, path);
    QFETCH(CacheFile, cache);
    usePath(path);
    // The server has no picture, so nothing but the loader could touch the file.
    const QString url = uniqueUrl(QStringLiteral("status/404"));
    const QString file = cacheFile(url);
    if (cache == CacheFile::Empty)
        QVERIFY2(writeFile(file, QByteArray()), qPrintable(file));
    else
        QVERIFY2(QDir().mkpath(file), qPrintable(file));

    QByteArray bytes;
    QCOMPARE(ask(url, &bytes), QStringLiteral("firstdownload"));
    QVERIFY2(bytes.isNull(), "an unusable cache file has no bytes");
    // Looking at the file sooner would miss a removal made when the download ends.
    QTRY_COMPARE_WITH_TIMEOUT(downloadEventCount(), 1, kCompletionTimeoutMs);

    const QFileInfo info(file);
    QVERIFY2(info.exists(), "the loader removed the cache file");
    if (cache == CacheFile::Empty)
        QVERIFY2(info.isFile() && info.size() == 0, "the empty cache file was changed");
    else
        QVERIFY2(info.isDir(), "the folder in the file's place was changed");
}

void TstOnlinePictureLoader::cacheFileName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("fileName");

    // Keys written out: the MD5 of the URL's UTF-8 bytes, as passed, in lower-case hex.
    const QString url = QStringLiteral("http://127.0.0.1:9/pic.svg");
    const QString key = QStringLiteral("041ce10d7abe6605da33e888c84fc4ec");
    QTest::newRow("svg") << url << QStringLiteral("svg") << key + QLatin1String(".svg");
    QTest::newRow("letter case of the url counts")
        << QStringLiteral("http://127.0.0.1:9/Pic.svg") << QStringLiteral("svg")
        << QStringLiteral("25eabff3f3a102c7625a61127848cff6.svg");
    QTest::newRow("trailing slash counts")
        << QStringLiteral("http://127.0.0.1:9/pic.svg/") << QStringLiteral("svg")
        << QStringLiteral("9c7ad84884f87157e3a1f3f7df3441d1.svg");
    // From here on refused suffixes: the loader drops the suffix as a whole and does not repair
    // it, so the name is the key and a dot. "../../x" therefore does not become "x".
    QTest::newRow("empty suffix") << url << QString() << key + QLatin1Char('.');
    QTest::newRow("backslash") << url << QStringLiteral("..\\x") << key + QLatin1Char('.');
    QTest::newRow("colon") << url << QStringLiteral("a:b") << key + QLatin1Char('.');
    QTest::newRow("parent folders") << url << QStringLiteral("../../x") << key + QLatin1Char('.');
    QTest::newRow("300 characters")
        << url << QString(300, QLatin1Char('a')) << key + QLatin1Char('.');
    QTest::newRow("control characters")
        << url << QStringLiteral("sv\ng\t") << key + QLatin1Char('.');
    // A device name is kept, as the key in front of it makes the file's base name harmless.
    QTest::newRow("device name as suffix")
        << url << QStringLiteral("con") << key + QLatin1String(".con");
}

// Reads the name from the start line, which is logged before getPicture returns, so the outcome of
// the download does not matter here.
void TstOnlinePictureLoader::cacheFileName()
{
    QFETCH(QString, url);
    QFETCH(QString, suffix);
    QFETCH(QString, fileName);

    QCOMPARE(ask(url, nullptr, suffix), QStringLiteral("firstdownload"));
    QCOMPARE(infoLines(),
             QStringList{knetworkStartLine(url, pictureFolder() + QLatin1Char('/') + fileName)});
    // Waits for the end of the download, whatever it is, so that it does not run on into the
    // cleanup.
    QTRY_COMPARE_WITH_TIMEOUT(downloadEventCount(), 1, kCompletionTimeoutMs);
}

// The same kinds of suffix as in cacheFileName(), but for pictures that really arrive, on both
// paths, so that the file on disk is checked and not just the logged name.
void TstOnlinePictureLoader::hostileSuffixStaysInside_data()
{
    QTest::addColumn<Path>("path");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("kept"); // the suffix of the file written

    const QList<QPair<const char*, QString>> suffixes = {
        {"backslash", QStringLiteral("..\\x")},
        {"colon", QStringLiteral("a:b")},
        {"device name", QStringLiteral("con")},
        {"300 characters", QString(300, QLatin1Char('x'))},
        {"control characters", QStringLiteral("\x01\x1f")},
        {"parent folders", QStringLiteral("../../x")},
        {"svg", QStringLiteral("svg")},
    };
    for (Path path : {Path::KNetwork, Path::KDownloadNoFeature}) {
        for (const auto& suffix : suffixes) {
            // Just these two are used as given; the other suffixes leave the file name ending in
            // the dot.
            const bool kept
                = suffix.second == QLatin1String("con") || suffix.second == QLatin1String("svg");
            QTest::addRow("%s: %s", pathName(path).constData(), suffix.first)
                << path << suffix.second << (kept ? suffix.second : QString());
        }
    }
}

// Downloads a picture under the given suffix and compares the whole office data folder with what
// one download may leave there.
void TstOnlinePictureLoader::hostileSuffixStaysInside()
{
    QFETCH(Path, path);
    QFETCH(QString, suffix);
    QFETCH(QString, kept);
    usePath(path);
    const QString url = uniqueUrl(QStringLiteral("ok"));
    const QString fileName = keyOf(url) + QLatin1Char('.') + kept;

    QCOMPARE(ask(url, nullptr, suffix), QStringLiteral("firstdownload"));
    QTRY_COMPARE_WITH_TIMEOUT(downloadEventCount(), 1, kCompletionTimeoutMs);
    QCOMPARE(downloadEvents().first().fields.value(QStringLiteral("succeed")), QStringLiteral("1"));

    // The full tree in sorted order: the plug-in's folder, the cache folder and one file. A file
    // written elsewhere below the data folder, or a leftover temporary one, would be an extra
    // entry.
    const QStringList expected = {
        QStringLiteral("kveskloadingtips"),
        QStringLiteral("kveskloadingtips/onlinePicture"),
        QStringLiteral("kveskloadingtips/onlinePicture/") + fileName,
    };
    QCOMPARE(officeDataEntries(), expected);
    QVERIFY2(QFileInfo(pictureFolder() + QLatin1Char('/') + fileName).isFile(),
             "the picture is not a plain file");
    QByteArray bytes;
    // The same suffix must lead back to the same file, so the shortening applies to reading as
    // well as to writing.
    QCOMPARE(ask(url, &bytes, suffix), QString());
    QCOMPARE(bytes, PictureTestServer::kPicture);
}

// Destroys the loader while two downloads on each path are held at the gate, then lets the server
// answer them. Nothing of the four may reach the log, the events or the cache.
void TstOnlinePictureLoader::destroyedWithDownloadsUnderWay()
{
    QStringList urls;
    for (Path path :
         {Path::KNetwork, Path::KNetwork, Path::KDownloadNoFeature, Path::KDownloadNoFeature}) {
        // The path is chosen when a download starts, so switching it between requests leaves
        // downloads of both kinds open at the same time.
        usePath(path);
        urls.append(uniqueUrl(QStringLiteral("gate")));
        QCOMPARE(ask(urls.last()), QStringLiteral("firstdownload"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_server.gateRequestsHeld(), 4, kCompletionTimeoutMs);

    m_loader.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_server.releaseGate();
    // The handlers have left the gate by now, so the answers are on their way to a loader that no
    // longer exists.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.gateRequestsHeld(), 0, kCompletionTimeoutMs);

    // A download on each path with a new loader: once both have reported, anything the old
    // downloads still had to deliver has had its turn in the event loop.
    m_loader = std::make_unique<KOnlinePictureLoader>(nullptr);
    for (Path path : {Path::KNetwork, Path::KDownloadNoFeature}) {
        usePath(path);
        QCOMPARE(ask(uniqueUrl(QStringLiteral("ok"))), QStringLiteral("firstdownload"));
    }
    // Two new downloads, two events: had one of the four old ones reported too, the count or the
    // checks below would show it.
    QTRY_COMPARE_WITH_TIMEOUT(downloadEventCount(), 2, kCompletionTimeoutMs);

    const QList<KDcInfoC::Event> events = downloadEvents();
    for (const KDcInfoC::Event& event : events)
        QCOMPARE(event.fields.value(QStringLiteral("succeed")), QStringLiteral("1"));
    QCOMPARE(errorLines(), QStringList());
    for (const QString& url : qAsConst(urls)) {
        QVERIFY2(!QFileInfo::exists(cacheFile(url)), qPrintable(url));
        // The one line is from the start. A second one would be a completion logged after the
        // loader was destroyed.
        QVERIFY2(infoLines().filter(url).size() == 1, "only the start line names a stopped url");
    }
}

// Earlier versions kept "last_date" in a group of the plug-in key outside Windows; it still counts
// until the picture's own sub-key holds one.
void TstOnlinePictureLoader::earlierVersionsStampHolds_data()
{
    QTest::addColumn<qint64>("groupAgeMs");
    QTest::addColumn<qint64>("subKeyAgeMs"); // -1: none
    QTest::addColumn<QString>("reason");

    const qint64 interval = KLoadingTipsSettings::kRequestIntervalDefault;
    QTest::newRow("recent") << kMarginMs << qint64(-1) << QStringLiteral("intervallimit");
    QTest::newRow("past the interval")
        << interval + kMarginMs << qint64(-1) << QStringLiteral("firstdownload");
    // The group's stamp is a minute old and would hold the picture back; the sub-key's is past the
    // interval. The download starts, so the sub-key decides, even though its stamp is the older
    // one.
    QTest::newRow("the sub-key's wins")
        << kMarginMs << interval + kMarginMs << QStringLiteral("firstdownload");
}

void TstOnlinePictureLoader::earlierVersionsStampHolds()
{
    QFETCH(qint64, groupAgeMs);
    QFETCH(qint64, subKeyAgeMs);
    QFETCH(QString, reason);

    const QString url = uniqueUrl(QStringLiteral("ok"));
    const QDateTime now = QDateTime::currentDateTime();
    // QSettings takes the slash as a group separator, so this writes "last_date" into a group
    // named after the picture's key.
    writeSetting(keyOf(url) + QLatin1Char('/') + KLoadingTipsSettings::kLastDate,
                 now.addMSecs(-groupAgeMs));
    if (subKeyAgeMs >= 0)
        writeLastDate(url, now.addMSecs(-subKeyAgeMs));
    // The plug-in key's stamps are read when the loader is made.
    m_loader = std::make_unique<KOnlinePictureLoader>(nullptr);
    QCOMPARE(ask(url), reason);
}

void TstOnlinePictureLoader::nothingStartsOnceQuitting_data()
{
    QTest::addColumn<Path>("path");
    QTest::newRow("knetwork") << Path::KNetwork;
    QTest::newRow("kdownload") << Path::KDownloadNoFeature;
}

// Asks for two pictures after the application has announced its end: the cached one is still
// handed out, while the missing one starts no download.
void TstOnlinePictureLoader::nothingStartsOnceQuitting()
{
    QFETCH(Path, path);
    usePath(path);
    const QString present = uniqueUrl(QStringLiteral("ok"));
    QVERIFY(writeFile(cacheFile(present), PictureTestServer::kPicture));
    const QString missing = uniqueUrl(QStringLiteral("ok"));

    // The host's event loop ends the way a host quits: aboutToQuit comes from exec().
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    // The loader made in init() has to be alive here, as it learns of the end from the signal sent
    // while exec() finishes.
    QCOMPARE(QCoreApplication::exec(), 0);

    QByteArray bytes;
    QCOMPARE(ask(present, &bytes), QString());
    QCOMPARE(bytes, PictureTestServer::kPicture);
    // The same answer as for a recent stamp, although this picture has none.
    QCOMPARE(ask(missing), QStringLiteral("intervallimit"));
    QVERIFY2(lastDate(missing).isNull(), "no stamp holds the picture back in the next run");
    // Together with the missing stamp this shows that the request was turned away before anything
    // of a start took place.
    QCOMPARE(startLineCount(missing, cacheFile(missing)), 0);
}

KVESK_TEST_MAIN(TstOnlinePictureLoader)
#include "tst_onlinepictureloader.moc"
