// The tips coordinator: the loader's first report alone decides the ready state and the skill
// rotation, sigReady() comes once whatever the outcome, the forwarders answer without their
// targets, the F1 shortcut is registered once per main window, and the log switch is read once.

#include "kvesktestenv.h"
#include "loopbackserver.h"
#include "tipstestdata.h"

#include "data/kloadingtipssettings.h"
#include "data/kloadingtipsutils.h"
#include "data/kveskloadingtipsconfigloader.h"
#include "data/kveskloadingtipshelper.h"
#include "data/kveskshortcut_loadingtips.h"
#include "kveskara/kveskapplication.h"
#include "kveskara/kveskmainwindow.h"
#include "kveskara/kveskshortcuts.h"
#include "orvlite/kasyncscheduler.h"
#include "orvlite/kxloggerlite.h"
#include "pictures/konlinepictureloader.h"

#include <QFileInfo>
#include <QLockFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <chrono>
#include <thread>

using namespace KLoadingTipsSettings;
using namespace TipsTestData;

namespace {

const QString kApp = QStringLiteral("document");
const QString kPath = QStringLiteral("/client/loading");

enum class Source { Cache, Network, Default, Failed };

// Hands out a new QSettings object on each call. Used as a temporary, it is destroyed at the end
// of the statement, which writes a changed value to the file, so another settings object can read
// it afterwards.
std::unique_ptr<QSettings> recordSettings()
{
    return std::make_unique<QSettings>(fileName(kCarouselRecordPath), format());
}

// With the stored index at 1, three tips tell the two outcomes apart: a continued rotation gives
// "two", a restarted one gives "one".
QByteArray threeSkillTips()
{
    return replyDocument(QStringLiteral("tag"), skillItems({"one", "two", "three"}));
}

// One loading entry and one skill tip, each with its picture.
QByteArray twoPictures()
{
    return replyDocument(
        QStringLiteral("tag"),
        "[{\"id\": 1, \"type\": 2, \"title\": \"loading\", \"app\": [\"document\"],"
        " \"pic_url\": \"https://pictures.kvesk.example/loading.svg\"},"
        " {\"id\": 2, \"type\": 1, \"title\": \"skill\", \"app\": [\"document\"],"
        " \"pic_url\": \"https://pictures.kvesk.example/skill.svg\"}]");
}

// Used both to plant the files and to look for them afterwards, so it has to build the name from
// the loader's own folder and key.
QString pictureFile(const QString& url)
{
    return KOnlinePictureLoader::pictureFolder() + QLatin1Char('/')
           + KOnlinePictureLoader::pictureKeyOf(url) + QLatin1String(".svg");
}

// The time can only be set on an open file, so the file is written first and then reopened. Every
// picture gets the same age of 400 days, so age alone cannot explain which of them survives a
// sweep.
bool writeOldPicture(const QString& url)
{
    const QString path = pictureFile(url);
    if (!writeFile(path, "<svg/>"))
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
           && file.setFileTime(QDateTime::currentDateTime().addDays(-400),
                               QFileDevice::FileModificationTime);
}

// The service answers with the document for Source::Network and fails otherwise; for
// Source::Cache the document is also the current cache.
bool offer(LoopbackServer& server, Source source, const QByteArray& document)
{
    // For Source::Cache the service also answers 500, so a result taken from the cache cannot
    // really have come from the network. Source::Default and Source::Failed are set up alike here;
    // the caller removes the default document for the latter.
    server.serve(kPath, document, source == Source::Network ? 200 : 500);
    if (!server.start())
        return false;
    pluginSettings()->setValue(kRequestUrl,
                               QString(server.baseUrl() + kPath + QLatin1String("?ver_hash=")));
    if (source == Source::Cache) {
        pluginSettings()->setValue(kUpdateDate, QDateTime::currentDateTime().addSecs(-3600));
        return writeFile(configCacheFilePath(), document);
    }
    return true;
}

// Each report of the loader leaves one such line, so the list gives both the number of reports and
// their states in order.
QStringList coordinatorLines()
{
    return infoLines().filter(QStringLiteral("onLoaderDatasInit. state is "));
}

} // namespace

// Needed by addColumn and QFETCH to carry the enum in a QVariant. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Source)

class tst_LoadingTipsHelper : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds these slots by name: initTestCase() runs once before all tests, init() and
    // cleanup() run around each data row, and a slot ending in _data supplies the rows of its
    // namesake.
    void initTestCase();
    void init();
    void cleanup();

    void firstReportDecides_data();
    void firstReportDecides();
    void takenConfigurationSweepsPictures_data();
    void takenConfigurationSweepsPictures();
    void dataInitNeverWaitsOnSettingsFlush_data();
    void dataInitNeverWaitsOnSettingsFlush();
    void laterReportsChangeNothing();
    void forwardersWithoutTargets();
    void shortcutOncePerWindow();
    void foreignF1IsKept();
    void logSwitchIsReadOnce();
};

void tst_LoadingTipsHelper::initTestCase()
{
    // Read on the first log line of the process and kept: switched on before anything logs.
    pluginSettings()->setValue(kLogEnable, true);
    KVeskLoadingTipsHelper::logInfo(QStringLiteral("log switch read"));
    QCOMPARE(infoLines(), QStringList{QStringLiteral("log switch read")});
}

void tst_LoadingTipsHelper::init()
{
    // The tests compare the complete list of lines, so whatever was logged before has to go first.
    KxLoggerLite::clearLines();
    QVERIFY(writeDefaultDocument(defaultDocument()));
    // The rotation of "document" stands at its second tip.
    recordSettings()->setValue(kLastIndexPattern.arg(kApp), 1);
}

void tst_LoadingTipsHelper::cleanup()
{
    // Work still queued by a finished test could otherwise write into the stores after they were
    // reset and leak into the next test.
    QVERIFY(KCoreApplication::instance()->asyncScheduler()->waitForDone(kReplyTimeoutMs));
    KveskTestEnv::resetStores();
}

void tst_LoadingTipsHelper::firstReportDecides_data()
{
    QTest::addColumn<Source>("source");
    // The number the coordinator logs: 0 for the default document, 1 for the cache, 2 for the
    // network, 3 for a failure. It does not follow the order of Source, so it cannot be had by
    // casting that enum.
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("nextSkill"); // "" when there is none

    QTest::newRow("cache continues the rotation") << Source::Cache << 1 << true << "two";
    QTest::newRow("network starts it over") << Source::Network << 2 << true << "one";
    QTest::newRow("default has no skill tips") << Source::Default << 0 << true << "";
    QTest::newRow("failed is not ready") << Source::Failed << 3 << false << "";
}

void tst_LoadingTipsHelper::firstReportDecides()
{
    QFETCH(Source, source);
    QFETCH(int, state);
    QFETCH(bool, ready);
    QFETCH(QString, nextSkill);

    LoopbackServer server;
    QVERIFY(offer(server, source, threeSkillTips()));
    // init() has put the default document in place, and with it the loader would still end in
    // state 0. Only its removal leaves no source at all.
    if (source == Source::Failed)
        QVERIFY(removeDefaultDocument());

    KVeskLoadingTipsHelper helper(nullptr);
    // The spy has to be connected before initConfig(), because a current cache is reported within
    // that call.
    QSignalSpy readySpy(&helper, &KVeskLoadingTipsHelper::sigReady);
    QCOMPARE(helper.isReady(), false);
    helper.initConfig();
    QTRY_COMPARE_WITH_TIMEOUT(readySpy.count(), 1, kReplyTimeoutMs);
    QCOMPARE(helper.isReady(), ready);
    QCOMPARE(coordinatorLines(),
             QStringList{QStringLiteral("onLoaderDatasInit. state is %1").arg(state)});

    CarouselInfo info;
    // Without a next tip the call returns false and info is titled "default", not empty, so
    // callers have to go by the return value and not by the title.
    QCOMPARE(helper.getNextSkillInfo(info, kApp), !nextSkill.isEmpty());
    QCOMPARE(info.title, nextSkill.isEmpty() ? QStringLiteral("default") : nextSkill);
    // The count is that of the whole list: it is still 3 after one tip was handed out.
    QCOMPARE(helper.skillInfoCount(kApp), nextSkill.isEmpty() ? 0 : 3);
    QList<CarouselInfo> defaults;
    // The default tips are handed out only when the default document was taken, even though the
    // rotation has nothing to offer in that case.
    QCOMPARE(helper.getDefaultSkillTips(defaults, kApp), source == Source::Default);
}

void tst_LoadingTipsHelper::takenConfigurationSweepsPictures_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<bool>("swept");
    QTest::newRow("cache") << Source::Cache << true;
    QTest::newRow("network") << Source::Network << true;
    // The default document names no pictures: it says nothing about what is still in use.
    QTest::newRow("default") << Source::Default << false;
}

void tst_LoadingTipsHelper::takenConfigurationSweepsPictures()
{
    QFETCH(Source, source);
    QFETCH(bool, swept);

    LoopbackServer server;
    QVERIFY(offer(server, source, twoPictures()));
    const QStringList named{QStringLiteral("https://pictures.kvesk.example/loading.svg"),
                            QStringLiteral("https://pictures.kvesk.example/skill.svg")};
    // Named by neither entry of the document, so it is the one picture a sweep may remove.
    const QString dropped = QStringLiteral("https://pictures.kvesk.example/dropped.svg");
    for (const QString& url : named + QStringList{dropped})
        QVERIFY(writeOldPicture(url));

    KVeskLoadingTipsHelper helper(nullptr);
    QSignalSpy readySpy(&helper, &KVeskLoadingTipsHelper::sigReady);
    helper.initConfig();
    QTRY_COMPARE_WITH_TIMEOUT(readySpy.count(), 1, kReplyTimeoutMs);
    // sigReady() does not promise that the files are gone yet. Waiting for the scheduler keeps the
    // checks below from running ahead of the sweep.
    QVERIFY(KCoreApplication::instance()->asyncScheduler()->waitForDone(kReplyTimeoutMs));

    for (const QString& url : named)
        QVERIFY2(QFileInfo::exists(pictureFile(url)), qPrintable(url));
    QCOMPARE(QFileInfo::exists(pictureFile(dropped)), !swept);
}

void tst_LoadingTipsHelper::dataInitNeverWaitsOnSettingsFlush_data()
{
    // With "tag" stored, the reply brings nothing new to store; with "old tag", the new value has
    // to be stored while the lock is held. Both rows end with "tag" on disk.
    QTest::addColumn<QString>("storedTag");
    QTest::newRow("tag already stored") << QStringLiteral("tag");
    QTest::newRow("tag changed") << QStringLiteral("old tag");
}

// A flush of the plug-in key that cannot finish (another process holds the store's lock file,
// as the tips tool does while it writes) holds the store's in-process lock too. The GUI thread
// takes a network reply, stores its tag if it changed, sweeps the pictures, reports ready and
// hands out a cached picture without touching the store, so nothing of that waits on the flush;
// the request's date and the tag still reach the disk once the lock goes.
void tst_LoadingTipsHelper::dataInitNeverWaitsOnSettingsFlush()
{
    QFETCH(QString, storedTag);
    LoopbackServer server;
    server.http().Get(kPath.toStdString(),
                      [](const httplib::Request&, httplib::Response& response) {
                          // Long enough for the flush of the request's date to reach the held lock.
                          std::this_thread::sleep_for(std::chrono::milliseconds(300));
                          response.set_content(twoPictures().toStdString(), "application/json");
                      });
    QVERIFY(server.start());
    pluginSettings()->setValue(kRequestUrl,
                               QString(server.baseUrl() + kPath + QLatin1String("?ver_hash=")));
    pluginSettings()->setValue(kHashValue, storedTag);
    const QString cachedPicture = QStringLiteral("https://pictures.kvesk.example/loading.svg");
    // Planted beforehand, so that getPicture() can answer from the disk at once.
    QVERIFY(writeFile(pictureFile(cachedPicture), "<svg/>"));

    KVeskLoadingTipsHelper helper(nullptr);
    QSignalSpy readySpy(&helper, &KVeskLoadingTipsHelper::sigReady);
    // locked says that the attempt to take the lock is over, whether or not it succeeded; ready
    // says that the sigReady() handler has run. They also order access to the plain bools: holding
    // is read after locked.acquire(), heldTooLong after the join.
    QSemaphore locked;
    QSemaphore ready;
    bool holding = false;
    bool heldTooLong = false;
    std::thread otherWriter([&] {
        // QSettings guards its file with a lock file of this name. QLockFile also shuts out other
        // lock objects of the same process, so a thread can play the other process. The lock goes
        // when the lambda returns.
        QLockFile lock(fileName(kKeyPathUpper) + QLatin1String(".lock"));
        holding = lock.lock();
        locked.release();
        // The limit of ten seconds turns a deadlock into a failure: if the GUI thread waits on the
        // flush, ready is not released, tryAcquire() gives up, heldTooLong becomes true and the
        // lock is let go.
        if (holding)
            heldTooLong = !ready.tryAcquire(1, 10000);
    });
    // Ends the holder on every way out of the test.
    auto finish = qScopeGuard([&] {
        ready.release();
        otherWriter.join();
    });
    // Keeps initConfig() from starting before the lock is held.
    locked.acquire();
    QVERIFY2(holding, "the store's lock file cannot be taken");
    QByteArray picture;
    // The picture is fetched inside the handler and before the release, so the lock is still held
    // at that moment. The handler is called directly during the emission, so picture is set by the
    // time the wait below sees the signal.
    connect(&helper, &KVeskLoadingTipsHelper::sigReady, this, [&] {
        QString reason;
        picture = helper.getPicture(cachedPicture, QStringLiteral("svg"), &reason);
        ready.release();
    });
    helper.initConfig();
    QTRY_COMPARE_WITH_TIMEOUT(readySpy.count(), 1, kReplyTimeoutMs);
    // The handler has already released ready, and heldTooLong may only be read after the join. The
    // guard is dismissed because joining the same thread a second time would throw.
    finish.dismiss();
    otherWriter.join();
    QVERIFY2(!heldTooLong, "the data init or the picture waited for the settings flush");
    QCOMPARE(picture, QByteArray("<svg/>"));
    // Proves that readiness came from the delayed reply and not from some earlier report.
    QCOMPARE(
        coordinatorLines(),
        QStringList{QStringLiteral("onLoaderDatasInit. state is %1").arg(int(InitFromNetwork))});

    // With the lock gone, the held-up flush can finish; the file is read only after that.
    QVERIFY(KCoreApplication::instance()->asyncScheduler()->waitForDone(kReplyTimeoutMs));
    // Read as a plain file, because a QSettings object in this process could show values that are
    // in memory but not yet on disk.
    QFile stored(fileName(kKeyPathUpper));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray onDisk = stored.readAll();
    QVERIFY2(onDisk.contains("update_date="), "the request's date never reached the disk");
    QVERIFY2(onDisk.contains("hash_value=tag\n"), "the reply's tag never reached the disk");
}

void tst_LoadingTipsHelper::laterReportsChangeNothing()
{
    QVERIFY(writeFile(configCacheFilePath(), threeSkillTips()));
    pluginSettings()->setValue(kUpdateDate, QDateTime::currentDateTime().addSecs(-3600));

    KVeskLoadingTipsHelper helper(nullptr);
    QSignalSpy readySpy(&helper, &KVeskLoadingTipsHelper::sigReady);
    QSignalSpy endSpy(&helper, &KVeskLoadingTipsHelper::sigSkillInfoEnd);
    helper.initConfig();
    // Compared without waiting: a current cache is reported before initConfig() returns.
    QCOMPARE(readySpy.count(), 1);
    CarouselInfo info;
    QVERIFY(helper.getNextSkillInfo(info, kApp));
    QCOMPARE(info.title, QStringLiteral("two"));

    auto* loader = helper.findChild<KVeskLoadingTipsConfigLoader*>();
    QVERIFY(loader);
    // Reports are forged on the real loader, one success and one failure, to show that neither can
    // replace the first outcome.
    emit loader->sigDataInitFinished(InitFromNetwork);
    emit loader->sigDataInitFinished(InitFailed);
    helper.initConfig();

    QCOMPARE(readySpy.count(), 1);
    QCOMPARE(helper.isReady(), true);
    // Later reports are logged although they are ignored. The list ends at three lines: one from
    // the first initConfig() and two from the forged reports, so the second initConfig() adds
    // none.
    QCOMPARE(coordinatorLines(), (QStringList{QStringLiteral("onLoaderDatasInit. state is 1"),
                                              QStringLiteral("onLoaderDatasInit. state is 2"),
                                              QStringLiteral("onLoaderDatasInit. state is 3")}));
    // Neither reset nor replaced: the rotation goes on to the third tip and ends its list.
    QVERIFY(helper.getNextSkillInfo(info, kApp));
    QCOMPARE(info.title, QStringLiteral("three"));
    // The end is signalled when the last tip is handed out, not on a later call that finds
    // nothing.
    QCOMPARE(endSpy.count(), 1);

    helper.saveSkillIndexes();
    // The index started at 1 and two tips were taken, giving 3. It is saved as the list's size and
    // not wrapped round to 0.
    QCOMPARE(recordSettings()->value(kLastIndexPattern.arg(kApp)).toInt(), 3);
}

void tst_LoadingTipsHelper::forwardersWithoutTargets()
{
    // Takes away the index set by init(), so that an empty store at the end proves that
    // saveSkillIndexes() wrote nothing.
    recordSettings()->remove(kLastIndexPattern.arg(kApp));
    KVeskLoadingTipsHelper helper(nullptr);
    QCOMPARE(helper.isReady(), false);

    CarouselInfo info;
    QVERIFY(!helper.getNextSkillInfo(info, kApp));
    QCOMPARE(helper.skillInfoCount(kApp), 0);
    // False here does not mean that there are tips: before initConfig() the count is 0 and this
    // answer is still false.
    QCOMPARE(helper.isSkillInfoEmpty(kApp), false);
    // Starts with one element to show that the failing getters neither clear the list nor add to
    // it.
    QList<CarouselInfo> list{CarouselInfo()};
    QVERIFY(!helper.getLoadingInfos(list, kApp));
    QVERIFY(!helper.getDefaultSkillTips(list, kApp));
    QCOMPARE(list.size(), 1);

    helper.saveSkillIndexes();
    QCOMPARE(recordSettings()->allKeys(), QStringList());
}

void tst_LoadingTipsHelper::shortcutOncePerWindow()
{
    KVeskApplication* app = KVeskApplication::instance();
    KVeskMainWindow first;
    KVeskMainWindow second;
    KVeskLoadingTipsHelper helper(nullptr);
    QSignalSpy executed(&helper, &KVeskLoadingTipsHelper::sigShortcutExecute);

    // Without a current main window registration does nothing, and it does not fall back on one of
    // the existing windows.
    app->setCurrentMainWindow(nullptr);
    helper.registerShortcut();
    QCOMPARE(first.shortcuts()->count() + second.shortcuts()->count(), 0);

    app->setCurrentMainWindow(&first);
    helper.registerShortcut();
    helper.registerShortcut();
    QCOMPARE(first.shortcuts()->count(), 1);
    auto* shortcut = qobject_cast<KVeskShortcut_LoadingTips*>(
        first.shortcuts()->findShortcut(QStringLiteral("F1")));
    QVERIFY2(shortcut, "the F1 shortcut is the module's");
    // The window is the shortcut's parent, so the shortcut is deleted with its window and not with
    // the helper.
    QCOMPARE(shortcut->parent(), &first);

    app->setCurrentMainWindow(&second);
    helper.registerShortcut();
    QCOMPARE(second.shortcuts()->count(), 1);
    QCOMPARE(first.shortcuts()->count(), 1);

    first.show();
    // Key events reach a shortcut only in an active window, so the key is not pressed before
    // activation.
    QVERIFY(QTest::qWaitForWindowActive(&first));
    QTest::keyClick(&first, Qt::Key_F1);
    // The second window is the current one by now, yet F1 in the first still reaches the helper,
    // and only once despite the two registrations there.
    QCOMPARE(executed.count(), 1);
}

void tst_LoadingTipsHelper::foreignF1IsKept()
{
    KVeskMainWindow window;
    // Deliberately of the base class: what blocks registration is the key F1 being taken, not the
    // presence of the module's own shortcut.
    auto* foreign = new KVeskShortcut(QStringLiteral("F1"), &window);
    window.shortcuts()->addShortcut(foreign);
    KVeskApplication::instance()->setCurrentMainWindow(&window);

    KVeskLoadingTipsHelper helper(nullptr);
    QSignalSpy executed(&helper, &KVeskLoadingTipsHelper::sigShortcutExecute);
    helper.registerShortcut();
    QCOMPARE(window.shortcuts()->count(), 1);
    QCOMPARE(window.shortcuts()->findShortcut(QStringLiteral("F1")), foreign);
    // The count above covers only shortcuts added to the window's list; this also rules out one
    // created as a child but never added.
    QVERIFY(window.findChildren<KVeskShortcut_LoadingTips*>().isEmpty());

    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    QCOMPARE(executed.count(), 0);
}

void tst_LoadingTipsHelper::logSwitchIsReadOnce()
{
    // The switch was read as true in initTestCase(). If it were read on each call, the line below
    // would be dropped and the list would be empty.
    pluginSettings()->setValue(kLogEnable, false);
    KVeskLoadingTipsHelper::logInfo(QStringLiteral("still written"));
    QCOMPARE(infoLines(), QStringList{QStringLiteral("still written")});
}

KVESK_TEST_MAIN(tst_LoadingTipsHelper)
#include "tst_loadingtipshelper.moc"
