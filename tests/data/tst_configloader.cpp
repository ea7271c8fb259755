// The configuration loader against a real HTTP service on loopback, through the host network
// library and through Qt: when it asks, what it sends and stores, which source it reports for
// every kind of bad reply, the usage event of each reply, the cache it leaves, and silence after
// the application quits.

#include "kvesktestenv.h"
#include "loopbackserver.h"
#include "tipstestdata.h"

#include "data/kloadingtipssettings.h"
#include "data/kloadingtipsutils.h"
#include "data/kveskloadingtipsconfigloader.h"
#include "kmodule/klibrary.h"
#include "knetwork/knetworkfeatures.h"
#include "orvlite/kasyncscheduler.h"
#include "orvlite/kcoreapplication.h"
#include "orvlite/kdcinfoc.h"
#include "orvlite/kxloggerlite.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace KLoadingTipsSettings;
using namespace TipsTestData;

namespace {

const QString kPath = QStringLiteral("/client/loading");
// The tags in the settings, in the cache and in the service's reply all differ, so a tag seen in a
// request or in the settings tells where it came from.
const QString kStoredTag = QStringLiteral("stored-tag");
const QString kCacheTag = QStringLiteral("cache-tag");
// The 64-bit type carries over to products such as 365 * kDayMs, which is 31,536,000,000 and does
// not fit in 32 bits.
constexpr qint64 kDayMs = 86400000;
constexpr qint64 kMarginMs = 60000; // far beyond the time a test takes between its steps
// How long a reply that should not come is waited for. On loopback a reply takes a few
// milliseconds; the wait only has to be clearly longer than that.
constexpr int kQuietMs = 1500;
// Where a service refuses a request line as too long (a common front-end limit).
constexpr std::size_t kServiceTargetLimit = 8192;

// Two of the values lead to Qt: one because the library cannot be loaded, the other because it
// loads but lacks the download feature.
enum class Transport { KNetwork, QtUnavailable, QtNoDownload };
// How the service treats the request: a complete answer, one cut off part of the way, no listener
// at all, or a body far beyond the size the loader accepts.
enum class Route { Serve, CutShort, Refused, Endless };
// What lies on disk when a reply fails. Default means no cache but a good default document; the
// last two have no cache and no usable default document either.
enum class Fallback { Cache, Default, DefaultMissing, DefaultBroken };

void useTransport(Transport transport)
{
    // Both switches are set on each call, so choosing one transport also undoes what an earlier
    // call changed.
    kmodule::KLibrary::setUnavailable(QStringLiteral("knetwork"),
                                      transport == Transport::QtUnavailable);
    knetwork::setFeatureSupported(QStringLiteral("download"), transport != Transport::QtNoDownload);
}

QString networkType(Transport transport)
{
    // Both Qt cases share one name, since the usage event tells only which transport carried the
    // request.
    return transport == Transport::KNetwork ? QStringLiteral("knetwork") : QStringLiteral("qt");
}

void useService(const QString& baseUrl)
{
    // The address ends in an empty ver_hash parameter. The loader adds the tag behind it, so a
    // request without a tag has exactly this address as its target.
    pluginSettings()->setValue(kRequestUrl, QString(baseUrl + kPath + QLatin1String("?ver_hash=")));
}

// A loopback port that nobody listens on.
QString refusingBaseUrl()
{
    // Listening without a port number lets the system pick a free one. Once the probe is closed, a
    // connection to that port is refused.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return QString();
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// The title differs from the one in cacheDocument(), so firstSkillTitle() can tell which of the
// two documents the loader holds.
QByteArray goodReply(const QString& tag = QStringLiteral("net-tag"))
{
    return replyDocument(tag, skillItems({"from the service"}));
}

QByteArray cacheDocument()
{
    return replyDocument(kCacheTag, skillItems({"from the cache"}));
}

void setUpdateDate(const QDateTime& date)
{
    pluginSettings()->setValue(kUpdateDate, date);
}

QVariant stored(const QString& name)
{
    return pluginSettings()->value(name);
}

bool storedFalse(const QString& name)
{
    // A missing key would read as false as well. The contains() check makes sure that the loader
    // really stored the value.
    return pluginSettings()->contains(name) && !stored(name).toBool();
}

QList<KDcInfoC::Event> configEvents()
{
    return KCoreApplication::instance()->getDcInfo()->events(
        QStringLiteral("doc_open_tips_configdownload"));
}

QMap<QString, QString> eventFields(Transport transport, bool succeed, const QString& error)
{
    // Tests compare this map as a whole, so an additional or missing field fails too. A reply that
    // arrives but cannot be used has succeed "0" together with error_msg "0", because error_msg
    // carries the transport's error only.
    return {{QStringLiteral("network_type"), networkType(transport)},
            {QStringLiteral("succeed"), succeed ? QStringLiteral("1") : QStringLiteral("0")},
            {QStringLiteral("error_msg"), error}};
}

// The reported sources by name, so that a failure says what came.
QStringList sources(const QSignalSpy& spy)
{
    QStringList names;
    // One name is added for each signal, in order. A second report makes the list longer than the
    // one from only(), so comparing the two also checks the count.
    for (const QList<QVariant>& arguments : spy)
        names.append(QLatin1String(sourceName(arguments.at(0).value<InitDataSource>())));
    return names;
}

QStringList only(InitDataSource source)
{
    return {QLatin1String(sourceName(source))};
}

// The cache file and the version tag are written by tasks of the scheduler.
bool waitForBackgroundWrites()
{
    // False means that the tasks were still running at the time-out. Callers must check it before
    // they look at the cache file or the tag.
    return KCoreApplication::instance()->asyncScheduler()->waitForDone(kReplyTimeoutMs);
}

// The version tag as stored once the scheduler's task has set it.
QString storedTag()
{
    // QVERIFY cannot be used here, as it returns without a value. The text equals none of the tags
    // in use, so the caller's comparison fails and shows the reason.
    if (!waitForBackgroundWrites())
        return QStringLiteral("(the scheduler never finished)");
    return stored(kHashValue).toString();
}

// The first skill tip's title held by the loader, or "" when it holds none.
QString firstSkillTitle(KVeskLoadingTipsConfigLoader& loader)
{
    // Each level is checked before first() is called, because first() on an empty list is not
    // allowed.
    CarouselInfoTable table;
    if (!loader.getSkillInfos(table) || table.isEmpty() || table.first().isEmpty())
        return QString();
    return table.first().first().title;
}

} // namespace

// The data tables can hold only types known to the meta-type system. The macro specializes a
// template and must therefore stand outside any namespace.
Q_DECLARE_METATYPE(Transport)
Q_DECLARE_METATYPE(Route)
Q_DECLARE_METATYPE(Fallback)

// One loader and what it reports, for the length of a test.
struct LoaderUnderTest
{
    // The loader has to be declared before the spy: members are built in this order, and the spy
    // connects to the loader as it is built. The spy is then also destroyed first.
    KVeskLoadingTipsConfigLoader loader{nullptr};
    QSignalSpy spy{&loader, &KVeskLoadingTipsConfigLoader::sigDataInitFinished};
};

class tst_ConfigLoader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstRunFetches_data();
    void firstRunFetches();
    void currentCacheServesAtOnce_data();
    void currentCacheServesAtOnce();
    void unusableCacheAsksWithoutTag_data();
    void unusableCacheAsksWithoutTag();
    void dueDecision_data();
    void dueDecision();
    void intervalOverLoopback_data();
    void intervalOverLoopback();
    void updateFlagForcesFetchAndShorterReplyReplacesCache();
    void oversizedTagHeals_data();
    void oversizedTagHeals();
    void failedReplyFallsBack_data();
    void failedReplyFallsBack();
    void knetworkTimeoutFallsBack();
    void debugDefaultUsesDefaultDocument_data();
    void debugDefaultUsesDefaultDocument();
    void quitWhileWaitingEndsSilently_data();
    void quitWhileWaitingEndsSilently();
};

void tst_ConfigLoader::initTestCase()
{
    // Needed for the spies to record the signal's argument and for the "source" column of
    // failedReplyFallsBack().
    qRegisterMetaType<InitDataSource>();
    QVERIFY2(QDir(pluginDataDirectory()).exists(), "the module's data folder is made on first use");
}

void tst_ConfigLoader::init()
{
    // QtTest calls this before each data row. Log lines and events are gathered for the whole
    // process, and the tests compare their exact number, so each row has to begin with none.
    KxLoggerLite::clearLines();
    KCoreApplication::instance()->getDcInfo()->clear();
    // Written anew each time, because rows of failedReplyFallsBack() remove or break the default
    // document.
    QVERIFY(writeDefaultDocument(defaultDocument()));
    // The tag is stored while no cache has been written yet. Tests that need a cache add it
    // themselves.
    pluginSettings()->setValue(kHashValue, kStoredTag);
}

void tst_ConfigLoader::cleanup()
{
    // Tasks may still be writing the cache or the tag. If the stores were reset first, a late task
    // would put its result into the next test's clean state.
    QVERIFY(waitForBackgroundWrites());
    useTransport(Transport::KNetwork);
    KveskTestEnv::resetStores();
}

void tst_ConfigLoader::firstRunFetches_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::newRow("knetwork") << Transport::KNetwork;
    QTest::newRow("qt, knetwork unavailable") << Transport::QtUnavailable;
    QTest::newRow("qt, download not supported") << Transport::QtNoDownload;
}

void tst_ConfigLoader::firstRunFetches()
{
    QFETCH(Transport, transport);
    useTransport(transport);
    LoopbackServer server;
    const QByteArray body = goodReply();
    server.serve(kPath, body);
    QVERIFY(server.start());
    useService(server.baseUrl());

    LoaderUnderTest run;
    // The two times enclose the call, so the stored date can be checked without knowing the exact
    // moment at which the loader took it.
    const QDateTime before = QDateTime::currentDateTime();
    run.loader.loadConfig();
    const QDateTime after = QDateTime::currentDateTime();

    // Stored when the request goes out, not when the reply comes.
    const QDateTime updateDate = stored(kUpdateDate).toDateTime();
    QVERIFY2(updateDate >= before && updateDate <= after, qPrintable(updateDate.toString()));
    QVERIFY2(storedFalse(kUpdate), "update is stored as false");
    // loadConfig() has returned but the event loop has not run since, so no reply can have been
    // handled yet.
    QCOMPARE(run.spy.count(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(run.spy.count(), 1, kReplyTimeoutMs);
    QCOMPARE(sources(run.spy), only(InitFromNetwork));
    QCOMPARE(server.requestCount(kPath), 1);
    // No fetch date is set in this test, so a fetch is due whatever the cache holds, and the
    // stored tag is sent. With a fresh date and an unusable cache the tag is left out, as
    // unusableCacheAsksWithoutTag() shows.
    QCOMPARE(server.lastTarget(kPath), kPath + QLatin1String("?ver_hash=") + kStoredTag);
    QCOMPARE(storedTag(), QStringLiteral("net-tag"));
    QCOMPARE(firstSkillTitle(run.loader), QStringLiteral("from the service"));
    QCOMPARE(warningLines(), QStringList());
    QCOMPARE(configEvents().size(), 1);
    QCOMPARE(configEvents().first().fields, eventFields(transport, true, QStringLiteral("0")));
    QCOMPARE(configEvents().first().probability, 1);

    QVERIFY(waitForBackgroundWrites());
    // The cache holds the body byte for byte as it was served, not a document written anew from
    // the parsed values.
    QCOMPARE(readFile(configCacheFilePath()), body);

    // A second call starts nothing: it would store a new fetch date at once.
    const QDateTime marker = QDateTime::currentDateTime().addDays(-3);
    setUpdateDate(marker);
    run.loader.loadConfig();
    QCOMPARE(stored(kUpdateDate).toDateTime(), marker);
    QCOMPARE(run.spy.count(), 1);
}

void tst_ConfigLoader::currentCacheServesAtOnce_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::newRow("knetwork") << Transport::KNetwork;
    QTest::newRow("qt") << Transport::QtUnavailable;
}

void tst_ConfigLoader::currentCacheServesAtOnce()
{
    QFETCH(Transport, transport);
    useTransport(transport);
    LoopbackServer server;
    server.serve(kPath, goodReply());
    QVERIFY(server.start());
    useService(server.baseUrl());
    QVERIFY(writeFile(configCacheFilePath(), cacheDocument()));
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    setUpdateDate(hourAgo);

    LoaderUnderTest run;
    run.loader.loadConfig();
    // No event loop has run, so the report from a current cache must come from inside
    // loadConfig(). Callers have to connect to the signal before they call it.
    QCOMPARE(sources(run.spy), only(InitFromCache));
    QCOMPARE(firstSkillTitle(run.loader), QStringLiteral("from the cache"));
    // init() stored another tag. Reading the cache brings the stored tag in line with the document
    // now in use.
    QCOMPARE(storedTag(), kCacheTag);
    // No request: sending one would have stored a new fetch date.
    QCOMPARE(stored(kUpdateDate).toDateTime(), hourAgo);
    // wait() runs the event loop and returns false when no signal came in time, so a late reply
    // would have had its chance to show.
    QVERIFY2(!run.spy.wait(kQuietMs), "nothing follows the cache");
    QCOMPARE(server.totalRequests(), 0);
    QVERIFY2(configEvents().isEmpty(), "no reply, no event");
}

void tst_ConfigLoader::unusableCacheAsksWithoutTag_data()
{
    QTest::addColumn<QString>("cacheState");
    // The states range from no entry at all to a valid document whose code is not 200 and to a
    // folder with the cache's name.
    for (const char* state : {"missing", "empty", "truncated", "garbage", "code 500", "folder"})
        QTest::newRow(state) << QString::fromLatin1(state);
}

void tst_ConfigLoader::unusableCacheAsksWithoutTag()
{
    QFETCH(QString, cacheState);
    // "missing" matches no branch below, so no file is made. "truncated" keeps the first 40 bytes
    // of a good document, which leaves its JSON unclosed.
    const QString cachePath = configCacheFilePath();
    if (cacheState == QLatin1String("empty"))
        QVERIFY(writeFile(cachePath, QByteArray()));
    else if (cacheState == QLatin1String("truncated"))
        QVERIFY(writeFile(cachePath, cacheDocument().left(40)));
    else if (cacheState == QLatin1String("garbage"))
        QVERIFY(writeFile(cachePath, QByteArray("\x00\xff\x13 not a reply", 16)));
    else if (cacheState == QLatin1String("code 500"))
        QVERIFY(writeFile(cachePath, R"({"code": 500, "data": {"ver_hash": "x"}})"));
    else if (cacheState == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(cachePath));

    LoopbackServer server;
    const QByteArray body = goodReply();
    server.serve(kPath, body);
    QVERIFY(server.start());
    useService(server.baseUrl());
    // An hour-old date is within the default interval. By the date alone the cache would be used,
    // so the request can come only from the cache's bad state.
    setUpdateDate(QDateTime::currentDateTime().addSecs(-3600));

    LoaderUnderTest run;
    run.loader.loadConfig();
    QCOMPARE(run.spy.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(run.spy.count(), 1, kReplyTimeoutMs);
    QCOMPARE(sources(run.spy), only(InitFromNetwork));
    // The stored tag names a cache that is not there: it must not be sent.
    QCOMPARE(server.lastTarget(kPath), kPath + QLatin1String("?ver_hash="));

    QVERIFY(waitForBackgroundWrites());
    // The new reply cannot take the place of a folder. The source is the network in this row too,
    // so a cache that cannot be written does not spoil the fetch.
    if (cacheState == QLatin1String("folder"))
        QVERIFY2(QFileInfo(cachePath).isDir(), "a folder in the cache's place stays");
    else
        QCOMPARE(readFile(cachePath), body);
}

void tst_ConfigLoader::dueDecision_data()
{
    // A null date means that nothing was fetched yet; the age in that row is not used.
    QTest::addColumn<bool>("nullDate");
    // Positive ages lie in the past, negative ones in the future, as after the clock was set back.
    // The type has 64 bits: a year is 31,536,000,000 ms, and cut to 32 bits it would read as
    // 1,471,228,928 ms, about 17 days.
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<qint64>("intervalMs");
    // A date is current while its distance from now, in either direction, is at most the interval.
    // With 86,400,000 ms, both that age and its negative are current, and 86,400,001 is not.
    QTest::addColumn<bool>("current");

    QTest::newRow("never fetched") << true << qint64(0) << qint64(kDayMs) << false;
    QTest::newRow("age equal to the interval") << false << kDayMs << kDayMs << true;
    QTest::newRow("one millisecond more") << false << kDayMs + 1 << kDayMs << false;
    QTest::newRow("one millisecond less") << false << kDayMs - 1 << kDayMs << true;
    QTest::newRow("exactly the interval ahead") << false << -kDayMs << kDayMs << true;
    QTest::newRow("one millisecond more ahead") << false << -kDayMs - 1 << kDayMs << false;
    QTest::newRow("ahead, interval 0") << false << qint64(-1) << qint64(0) << false;
    QTest::newRow("fetched by a clock 15 years ahead")
        << false << -15 * 365 * kDayMs << qint64(kUpdateIntervalDefault) << false;
    // With interval 0 only a distance of exactly 0 is current, because the bound itself still
    // counts.
    QTest::newRow("just now, interval 0") << false << qint64(0) << qint64(0) << true;
    // Ages beyond 32 bits of milliseconds (about 25 days) must not wrap.
    QTest::newRow("a year ago, default interval")
        << false << 365 * kDayMs << qint64(kUpdateIntervalDefault) << false;
}

void tst_ConfigLoader::dueDecision()
{
    QFETCH(bool, nullDate);
    QFETCH(qint64, ageMs);
    QFETCH(qint64, intervalMs);
    QFETCH(bool, current);

    // The time is fixed and passed in, so the rows can be exact to the millisecond. Against the
    // running clock they would need a margin.
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
    // The sign is turned: an age of 86,400,001 ms gives a date one day and one millisecond before
    // now, and a negative age gives one after it.
    const QDateTime updateDate = nullDate ? QDateTime() : now.addMSecs(-ageMs);
    QCOMPARE(KVeskLoadingTipsConfigLoader::isConfigCurrent(updateDate, intervalMs, now), current);
}

void tst_ConfigLoader::intervalOverLoopback_data()
{
    QTest::addColumn<QVariant>("interval"); // invalid: not stored
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("due");

    // The loader reads the real clock here, so the rows stay a minute away from the bound:
    // 86,340,000 ms is inside a day, 86,460,000 ms is past it. dueDecision_data() covers the exact
    // bound.
    QTest::newRow("a minute inside a day") << QVariant(int(kDayMs)) << kDayMs - kMarginMs << false;
    QTest::newRow("a minute past a day") << QVariant(int(kDayMs)) << kDayMs + kMarginMs << true;
    QTest::newRow("default, a minute inside")
        << QVariant() << kUpdateIntervalDefault - kMarginMs << false;
    QTest::newRow("default, a minute past")
        << QVariant() << kUpdateIntervalDefault + kMarginMs << true;
    QTest::newRow("fetched a day ahead") << QVariant() << -kDayMs << false;
    QTest::newRow("fetched 15 years ahead") << QVariant() << -15 * 365 * kDayMs << true;
    // An age of one minute is beyond an interval of 0, so the fetch is due. Were the default used
    // for such a value, the cache would still be current.
    QTest::newRow("interval not a number reads as 0")
        << QVariant(QStringLiteral("weekly")) << kMarginMs << true;
}

void tst_ConfigLoader::intervalOverLoopback()
{
    QFETCH(QVariant, interval);
    QFETCH(qint64, ageMs);
    QFETCH(bool, due);

    LoopbackServer server;
    server.serve(kPath, goodReply());
    QVERIFY(server.start());
    useService(server.baseUrl());
    // Each row has a good cache, so only the date and the interval decide between cache and
    // network.
    QVERIFY(writeFile(configCacheFilePath(), cacheDocument()));
    // The settings and the cache carry the same tag, as they do after an ordinary fetch, so the
    // tag expected in the request below is the same for both sources.
    pluginSettings()->setValue(kHashValue, kCacheTag);
    // When the column is invalid the key stays absent, and the loader has to use its built-in
    // default.
    if (interval.isValid())
        pluginSettings()->setValue(kUpdateInterval, interval);
    setUpdateDate(QDateTime::currentDateTime().addMSecs(-ageMs));

    LoaderUnderTest run;
    run.loader.loadConfig();
    if (!due) {
        QCOMPARE(sources(run.spy), only(InitFromCache));
        QVERIFY2(!run.spy.wait(kQuietMs), "nothing follows the cache");
        QCOMPARE(server.totalRequests(), 0);
        return;
    }
    // A due fetch holds the report back: the old cache is not announced first, although it could
    // be read.
    QCOMPARE(run.spy.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(run.spy.count(), 1, kReplyTimeoutMs);
    QCOMPARE(sources(run.spy), only(InitFromNetwork));
    QCOMPARE(server.lastTarget(kPath), kPath + QLatin1String("?ver_hash=") + kCacheTag);
}

void tst_ConfigLoader::updateFlagForcesFetchAndShorterReplyReplacesCache()
{
    // Forty titles make the first body much longer than the second, so the end of the old cache
    // would show if it were only written over.
    QStringList titles;
    for (int i = 0; i < 40; ++i)
        titles.append(QStringLiteral("a longer tip"));
    const QByteArray longBody = replyDocument(QStringLiteral("long-tag"), skillItems(titles));
    {
        // The scope closes the first service and its loader. The second part then begins as a new
        // start with what the first one left: the cache, its tag and a fresh fetch date.
        LoopbackServer server;
        server.serve(kPath, longBody);
        QVERIFY(server.start());
        useService(server.baseUrl());
        LoaderUnderTest run;
        run.loader.loadConfig();
        QTRY_COMPARE_WITH_TIMEOUT(run.spy.count(), 1, kReplyTimeoutMs);
        QVERIFY(waitForBackgroundWrites());
        QCOMPARE(readFile(configCacheFilePath()), longBody);
    }

    // Fresh fetch date, good cache, but "update" set: ask anyway, with the cache's tag.
    pluginSettings()->setValue(kUpdate, true);
    // The first fetch posted an event too. Clearing it lets the count below stand for the second
    // fetch alone.
    KCoreApplication::instance()->getDcInfo()->clear();
    // An empty list of items is still a good reply, reported as a success and cached, not a reason
    // to fall back.
    const QByteArray shortBody = R"({"code":200,"data":{"ver_hash":"short-tag","items":[]}})";
    LoopbackServer server;
    server.serve(kPath, shortBody);
    QVERIFY(server.start());
    useService(server.baseUrl());
    LoaderUnderTest run;
    run.loader.loadConfig();
    // Checked before the event loop runs, so the flag is reset without waiting for the outcome of
    // the request.
    QVERIFY2(storedFalse(kUpdate), "update is reset when the request goes out");
    QTRY_COMPARE_WITH_TIMEOUT(run.spy.count(), 1, kReplyTimeoutMs);
    QCOMPARE(sources(run.spy), only(InitFromNetwork));
    QCOMPARE(server.lastTarget(kPath), kPath + QLatin1String("?ver_hash=long-tag"));
    QCOMPARE(configEvents().size(), 1);
    QCOMPARE(configEvents().first().fields,
             eventFields(Transport::KNetwork, true, QStringLiteral("0")));

    QVERIFY(waitForBackgroundWrites());
    QCOMPARE(readFile(configCacheFilePath()), shortBody);
}

void tst_ConfigLoader::oversizedTagHeals_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("storedEarlier"); // the tag and its cache are there before the start
    // Tells whether the tag is short enough to be stored and sent back. When it is not, the loader
    // keeps an empty tag, not a shortened one.
    QTest::addColumn<bool>("kept");

    const int bound = KVeskLoadingTipsConfigLoader::kMaxVerHashBytes;
    const QString atBound(bound, QLatin1Char('a'));
    const QString sixteenKiB(16 * 1024, QLatin1Char('t'));
    QTest::newRow("at the bound") << Transport::KNetwork << atBound << false << true;
    QTest::newRow("one byte over")
        << Transport::KNetwork << QString(bound + 1, QLatin1Char('a')) << false << false;
    // The bound counts bytes, not characters. U+00E9 takes two bytes in UTF-8, so for a bound of
    // 1000 this makes 501 characters but 1002 bytes.
    QTest::newRow("over the bound in two-byte characters")
        << Transport::KNetwork << QString(bound / 2 + 1, QChar(0xe9)) << false << false;
    QTest::newRow("16 KiB") << Transport::KNetwork << sixteenKiB << false << false;
    QTest::newRow("16 KiB stored earlier") << Transport::KNetwork << sixteenKiB << true << false;
    QTest::newRow("qt, 16 KiB") << Transport::QtUnavailable << sixteenKiB << false << false;
    QTest::newRow("qt, 16 KiB stored earlier")
        << Transport::QtUnavailable << sixteenKiB << true << false;
}

void tst_ConfigLoader::oversizedTagHeals()
{
    QFETCH(Transport, transport);
    QFETCH(QString, tag);
    QFETCH(bool, storedEarlier);
    QFETCH(bool, kept);
    useTransport(transport);

    const QByteArray body = replyDocument(tag, skillItems({"from the service"}));
    LoopbackServer server;
    // The handler keeps its own copy of the body, because httplib runs it on a thread of the
    // server and not on the test's thread.
    server.http().Get(kPath.toStdString(),
                      [body](const httplib::Request& request, httplib::Response& response) {
                          // The target includes the query. A 16 KiB tag alone has 16,384
                          // characters and is refused here with 414, which would make the loader
                          // report the cache and not the network.
                          if (request.target.size() > kServiceTargetLimit) {
                              response.status = 414;
                              return;
                          }
                          response.set_content(body.toStdString(), "application/json");
                      });
    QVERIFY(server.start());
    useService(server.baseUrl());
    // This stands for settings and a cache left with the long tag already in them, so the loader
    // has to drop the tag before its first request.
    if (storedEarlier) {
        pluginSettings()->setValue(kHashValue, tag);
        QVERIFY(writeFile(configCacheFilePath(), body));
    }

    // Each start asks again; a tag sent back would be refused and the cache would take over.
    const QString sane = kept ? tag : QString();
    // The first round shows what is sent from the initial state, the second what the first reply
    // left. "16 KiB" sends stored-tag and then nothing; "at the bound" sends stored-tag and then
    // the long tag itself; "16 KiB stored earlier" sends nothing both times.
    for (const QString& sent : {storedEarlier ? QString() : kStoredTag, sane}) {
        // Set in each round, because sending a request resets the flag, and without it the fresh
        // cache would be used and nothing sent.
        pluginSettings()->setValue(kUpdate, true);
        LoaderUnderTest run;
        run.loader.loadConfig();
        QTRY_COMPARE_WITH_TIMEOUT(run.spy.count(), 1, kReplyTimeoutMs);
        QCOMPARE(sources(run.spy), only(InitFromNetwork));
        QCOMPARE(server.lastTarget(kPath), kPath + QLatin1String("?ver_hash=") + sent);
        QCOMPARE(storedTag(), sane);
        QVERIFY(waitForBackgroundWrites());
    }

    // The cache's tag is bounded the same way when a failed fetch falls back to it.
    server.stop();
    // A known short tag is put back so that the change is visible: after the fallback the settings
    // must hold the cache's tag if it is within the bound, and an empty one otherwise.
    pluginSettings()->setValue(kHashValue, kStoredTag);
    pluginSettings()->setValue(kUpdate, true);
    LoaderUnderTest fallback;
    fallback.loader.loadConfig();
    QTRY_COMPARE_WITH_TIMEOUT(fallback.spy.count(), 1, kReplyTimeoutMs);
    QCOMPARE(sources(fallback.spy), only(InitFromCache));
    QCOMPARE(storedTag(), sane);
}

void tst_ConfigLoader::failedReplyFallsBack_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<Route>("route");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<Fallback>("fallback");
    QTest::addColumn<InitDataSource>("source");
    QTest::addColumn<QString>("warning");
    // Holds the transport's error code as text. It is "0" where the transfer itself went well and
    // only the content was unusable.
    QTest::addColumn<QString>("errorMsg");

    const auto K = Transport::KNetwork;
    const auto Q = Transport::QtUnavailable;
    const QString parseError = QStringLiteral("on reply parse cfg data error");
    const QByteArray notJson = "definitely not json";
    const QByteArray html = "<html><body><h1>Service unavailable</h1></body></html>";
    // Valid JSON, but with an array at the top where the loader needs an object.
    const QByteArray array = R"([{"code": 200, "data": {"items": []}}])";
    const QByteArray noCode = R"({"data": {"ver_hash": "x", "items": []}})";
    // A complete document under HTTP status 200. Only the code inside it differs from 200, and
    // that alone must make the reply fail.
    const QByteArray code304 = R"({"code": 304, "data": {"ver_hash": "x", "items": []}})";
    const QByteArray cutJson = goodReply().left(50);
    const QByteArray good = goodReply();
    const QByteArray none;

    // The lambda gives every row the same typed arguments and streams them in the order of the
    // columns above. QtTest checks the type of each value against its column.
    const auto row = [](const char* name, Transport transport, Route route, const QByteArray& body,
                        int status, Fallback fallback, InitDataSource source,
                        const QString& warning, const char* errorMsg) {
        QTest::newRow(name) << transport << route << body << status << fallback << source << warning
                            << QString::fromLatin1(errorMsg);
    };
    const auto replyError = [](int code) { return QStringLiteral("on reply error=%1").arg(code); };
    const auto serve = Route::Serve;

    // In the rows with a cache the default document from init() is there as well, so they also
    // show that the cache is tried before it.
    row("knetwork, not json", K, serve, notJson, 200, Fallback::Cache, InitFromCache, parseError,
        "0");
    row("knetwork, html page", K, serve, html, 200, Fallback::Default, InitFromDefault, parseError,
        "0");
    row("knetwork, top-level array", K, serve, array, 200, Fallback::DefaultMissing, InitFailed,
        parseError, "0");
    row("knetwork, code missing", K, serve, noCode, 200, Fallback::DefaultBroken, InitFailed,
        parseError, "0");
    row("knetwork, code 304", K, serve, code304, 200, Fallback::Cache, InitFromCache, parseError,
        "0");
    row("knetwork, json cut short", K, serve, cutJson, 200, Fallback::Default, InitFromDefault,
        parseError, "0");
    // The host library reports no error of its own for an HTTP error status, so the code is 0
    // although the reply is refused. Qt maps the status to an error: 203 for 404 and 401 for 500,
    // as in the rows further down.
    row("knetwork, http 404", K, serve, good, 404, Fallback::Cache, InitFromCache, replyError(0),
        "0");
    row("knetwork, http 500", K, serve, good, 500, Fallback::Default, InitFromDefault,
        replyError(0), "0");
    row("knetwork, connection cut", K, Route::CutShort, good, 200, Fallback::Cache, InitFromCache,
        replyError(2), "2");
    row("knetwork, refused", K, Route::Refused, none, 0, Fallback::Default, InitFromDefault,
        replyError(1), "1");
    // The same endless body ends in 1002 through the host library and in 5 through Qt. The codes
    // belong to the transport, and the loader passes them on unchanged.
    row("knetwork, endless body", K, Route::Endless, none, 200, Fallback::Cache, InitFromCache,
        replyError(1002), "1002");
    row("qt, not json", Q, serve, notJson, 200, Fallback::Cache, InitFromCache, parseError, "0");
    row("qt, html page", Q, serve, html, 200, Fallback::Default, InitFromDefault, parseError, "0");
    row("qt, code missing", Q, serve, noCode, 200, Fallback::DefaultMissing, InitFailed, parseError,
        "0");
    row("qt, http 404", Q, serve, good, 404, Fallback::Cache, InitFromCache, replyError(203),
        "203");
    row("qt, http 500", Q, serve, good, 500, Fallback::DefaultBroken, InitFailed, replyError(401),
        "401");
    row("qt, connection cut", Q, Route::CutShort, good, 200, Fallback::Default, InitFromDefault,
        replyError(2), "2");
    row("qt, refused", Q, Route::Refused, none, 0, Fallback::Cache, InitFromCache, replyError(1),
        "1");
    // Aborted at the body bound: OperationCanceledError.
    row("qt, endless body", Q, Route::Endless, none, 200, Fallback::Default, InitFromDefault,
        replyError(5), "5");
    row("qt without download, http 404", Transport::QtNoDownload, serve, good, 404, Fallback::Cache,
        InitFromCache, replyError(203), "203");
}

void tst_ConfigLoader::failedReplyFallsBack()
{
    QFETCH(Transport, transport);
    QFETCH(Route, route);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(Fallback, fallback);
    QFETCH(InitDataSource, source);
    QFETCH(QString, warning);
    QFETCH(QString, errorMsg);

    useTransport(transport);
    LoopbackServer server;
    // The content type follows the body, so the HTML page is served as a real error page would be.
    // CutShort passes 30 bytes together with the full body's size. The "endless" body has 16 times
    // the size the loader accepts, enough to reach the bound.
    if (route == Route::Serve)
        server.serve(kPath, body, status,
                     body.startsWith('<') ? QStringLiteral("text/html")
                                          : QStringLiteral("application/json"));
    else if (route == Route::CutShort)
        server.serveTruncated(kPath, body.left(30), body.size());
    else if (route == Route::Endless)
        server.serveEndless(kPath, 16 * KVeskLoadingTipsConfigLoader::kMaxReplyBytes);
    QVERIFY(server.start());
    // For Refused the server still runs, but the loader is sent to a port without a listener.
    useService(route == Route::Refused ? refusingBaseUrl() : server.baseUrl());

    // Fallback::Default needs no branch, since init() has written a good default document and no
    // cache exists. The broken document is valid JSON, so it must be turned down for its content.
    if (fallback == Fallback::Cache)
        QVERIFY(writeFile(configCacheFilePath(), cacheDocument()));
    else if (fallback == Fallback::DefaultMissing)
        QVERIFY(removeDefaultDocument());
    else if (fallback == Fallback::DefaultBroken)
        QVERIFY(writeDefaultDocument(R"({"data": {"appName": "document"}})"));

    LoaderUnderTest run;
    run.loader.loadConfig();
    QTRY_COMPARE_WITH_TIMEOUT(run.spy.count(), 1, kReplyTimeoutMs);
    QCOMPARE(sources(run.spy), only(source));
    // Exactly one warning is expected, also when the fallback fails as well.
    QCOMPARE(warningLines(), QStringList{warning});
    QCOMPARE(configEvents().size(), 1);
    QCOMPARE(configEvents().first().fields, eventFields(transport, false, errorMsg));
    // An aborted endless body is counted once the server notices the closed connection.
    if (route != Route::Refused)
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(kPath), 1, kReplyTimeoutMs);

    // The default tips may be had only when the default document is the source. After a fallback
    // to the cache the call must return false, even though a good default document lies on disk.
    QList<CarouselInfo> defaults;
    QCOMPARE(run.loader.getDefaultSkillTips(defaults, QStringLiteral("document")),
             source == InitFromDefault);
    QCOMPARE(firstSkillTitle(run.loader),
             source == InitFromCache ? QStringLiteral("from the cache") : QString());
    // Only a document read from the cache brings its tag along. With the default document or a
    // complete failure, the tag in the settings stays as it was.
    QCOMPARE(storedTag(), source == InitFromCache ? kCacheTag : kStoredTag);

    // A failed reply is never written; the cache keeps what it held.
    QVERIFY(waitForBackgroundWrites());
    QCOMPARE(readFile(configCacheFilePath()),
             fallback == Fallback::Cache ? cacheDocument() : QByteArray());
    // Checked again at the end, after the event loop has run for the waits above, to catch a
    // second report for the same request.
    QCOMPARE(run.spy.count(), 1);
}

void tst_ConfigLoader::knetworkTimeoutFallsBack()
{
    // The host network library gives up on a silent service after its own time-out.
    LoopbackServer server;
    // The service takes the request and sends no answer, so only a time-out can end the wait.
    server.serveStall(kPath);
    QVERIFY(server.start());
    useService(server.baseUrl());
    QVERIFY(writeFile(configCacheFilePath(), cacheDocument()));

    // The host's time-out for every module's manager, short so the wait stays short.
    constexpr int kShortTimeoutMs = 500;
    // Set before the loader exists, so that whatever it creates for the transfer starts out with
    // the short value.
    knetwork::setDefaultTransferTimeout(kShortTimeoutMs);
    // The guard restores the time-out when a check fails and returns early, too. Otherwise the
    // tests that follow would run with half a second.
    const auto restore = qScopeGuard(
        [] { knetwork::setDefaultTransferTimeout(knetwork::kDefaultTransferTimeoutMs); });
    LoaderUnderTest run;
    run.loader.loadConfig();
    // The usual wait is added to the time-out, because the report can come only after the 500 ms
    // have passed.
    QTRY_COMPARE_WITH_TIMEOUT(run.spy.count(), 1, kShortTimeoutMs + kReplyTimeoutMs);
    QCOMPARE(sources(run.spy), only(InitFromCache));
    // The code 1001 sets a time-out apart from a refused (1) or cut (2) connection.
    QCOMPARE(warningLines(), QStringList{QStringLiteral("on reply error=1001")});
    QCOMPARE(configEvents().size(), 1);
    QCOMPARE(configEvents().first().fields,
             eventFields(Transport::KNetwork, false, QStringLiteral("1001")));
}

void tst_ConfigLoader::debugDefaultUsesDefaultDocument_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::newRow("knetwork") << Transport::KNetwork;
    QTest::newRow("qt") << Transport::QtUnavailable;
}

void tst_ConfigLoader::debugDefaultUsesDefaultDocument()
{
    QFETCH(Transport, transport);
    useTransport(transport);
    LoopbackServer server;
    server.serve(kPath, goodReply());
    QVERIFY(server.start());
    useService(server.baseUrl());
    QVERIFY(writeFile(configCacheFilePath(), cacheDocument()));
    // The fresh date and the good cache would normally be enough to answer at once, so the setting
    // below is the only reason for the request.
    setUpdateDate(QDateTime::currentDateTime().addSecs(-3600));
    // With this setting the service's good reply is handled like one that cannot be parsed, and
    // the loader goes past the cache to the default document.
    pluginSettings()->setValue(kDebugDefault, true);

    LoaderUnderTest run;
    run.loader.loadConfig();
    // The cache does not count, so a request goes out even though the date is fresh.
    QCOMPARE(run.spy.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(run.spy.count(), 1, kReplyTimeoutMs);
    QCOMPARE(sources(run.spy), only(InitFromDefault));
    // The tag belongs to a cache that does not count here, so the request goes out without it, as
    // with an unusable cache.
    QCOMPARE(server.lastTarget(kPath), kPath + QLatin1String("?ver_hash="));
    QCOMPARE(warningLines(), QStringList{QStringLiteral("on reply parse cfg data error")});
    QCOMPARE(configEvents().size(), 1);
    // The transfer itself went well, hence error "0", but the event still says that the fetch did
    // not succeed.
    QCOMPARE(configEvents().first().fields, eventFields(transport, false, QStringLiteral("0")));
    QCOMPARE(storedTag(), kStoredTag);
    QCOMPARE(firstSkillTitle(run.loader), QString());

    QVERIFY(waitForBackgroundWrites());
    // Neither the tag nor the cache is touched by the good reply, so both are ready for use once
    // the setting is off again.
    QCOMPARE(readFile(configCacheFilePath()), cacheDocument());
}

void tst_ConfigLoader::quitWhileWaitingEndsSilently_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::newRow("knetwork") << Transport::KNetwork;
    QTest::newRow("qt") << Transport::QtUnavailable;
}

void tst_ConfigLoader::quitWhileWaitingEndsSilently()
{
    QFETCH(Transport, transport);
    useTransport(transport);

    // The service answers well, but only once the test lets it.
    std::atomic<bool> arrived{false};
    // Both flags pass between the test's thread and the server's thread that runs the handler, so
    // they have to be atomic.
    std::atomic<bool> released{false};
    LoopbackServer server;
    const std::string body = goodReply().toStdString();
    server.http().Get(
        kPath.toStdString(),
        [&arrived, &released, body](const httplib::Request&, httplib::Response& response) {
            // Set before the loop, so the test knows that the request has reached the service and
            // that its answer is still held back.
            arrived = true;
            while (!released)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            response.set_content(body, "application/json");
        });
    // Released before the server stops, also when the test fails half-way.
    const auto release = qScopeGuard([&released] { released = true; });
    QVERIFY(server.start());
    useService(server.baseUrl());

    LoaderUnderTest run;
    run.loader.loadConfig();
    // Quitting any earlier could stop the request before it was sent, and the test would no longer
    // cover a reply that comes after the quit.
    QTRY_VERIFY_WITH_TIMEOUT(arrived, kReplyTimeoutMs);
    // The method is called by name through the meta-object. The loader lives in this thread, so
    // the call is direct and term has returned before the reply is released.
    QVERIFY(QMetaObject::invokeMethod(&run.loader, "term"));
    released = true;
    // The request must be finished on the server's side first. Only then does the quiet time below
    // cover a reply that could really have arrived.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(kPath), 1, kReplyTimeoutMs);

    QVERIFY2(!run.spy.wait(kQuietMs), "an abandoned request reports nothing");
    QVERIFY2(configEvents().isEmpty(), "an abandoned request posts nothing");
    QCOMPARE(warningLines(), QStringList());
    QVERIFY(waitForBackgroundWrites());
    QVERIFY2(!QFileInfo::exists(configCacheFilePath()), "nothing is cached");
}

KVESK_TEST_MAIN(tst_ConfigLoader)
#include "tst_configloader.moc"
