// The host deletes the module's factory whenever it likes: here while the configuration request
// is still under way, or while the cache write waits for its turn or runs and picture downloads
// are under way, a few hundred times in one process. Under the sanitizer build this is where a
// use after free, a leak or a crash would show.

#include "blockingtask.h"
#include "kvesktestenv.h"
#include "loopbackserver.h"
#include "stagedmodule.h"

#include "data/kloadingtipssettings.h"

#include "kveskara/kveskcentralarea.h"
#include "kveskara/kveskmainwindow.h"
#include "orvlite/kasyncscheduler.h"
#include "orvlite/kdcinfoc.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

constexpr int kIterations = 300;
// How long one step of an iteration may take before the test gives up; far beyond what
// loopback needs, so that a loaded machine does not fail the test.
constexpr int kStepTimeoutMs = 20000;
// A slow route sends one byte per tick until its client goes away (or the bound is reached),
// so that its transfer is under way for as long as an iteration needs.
constexpr auto kTrickleTick = std::chrono::milliseconds(10);
constexpr size_t kTrickleMaxBytes = 6000;

const QString kConfigPath = QStringLiteral("/client/loading");
const QString kSlowConfigPath = QStringLiteral("/client/slow");
const QString kPicturePath = QStringLiteral("/pic/slow.svg");

// The module keeps its configuration cache here (this program does not link the module's code).
QString cacheFile()
{
    return KveskTestEnv::pluginDataDir() + QLatin1String("/_loadingtips.dat");
}

// Where the factory is deleted.
enum class Phase {
    WhileRequesting,     // the configuration request has no answer yet
    BeforeTheCacheWrite, // the write waits in the scheduler's queue; pictures are downloading
    DuringTheCacheWrite, // the write is submitted and runs freely; pictures are downloading
};

QString stamp(int daysFromNow)
{
    return QDateTime::currentDateTime()
        .addDays(daysFromNow)
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Loading information entries with pictures, valid now, and a hundred skill tips, so that
// the cache write has some bytes to write.
QByteArray configuration(const LoopbackServer& server)
{
    QJsonArray items;
    for (int id = 1; id <= 100; ++id) {
        const bool loading = id <= 3;
        QJsonObject item{{QStringLiteral("id"), id},
                         {QStringLiteral("type"), loading ? 2 : 1},
                         {QStringLiteral("title"), QStringLiteral("Tip number %1").arg(id)},
                         {QStringLiteral("list_order"), id},
                         {QStringLiteral("app"), QJsonArray{QStringLiteral("document")}}};
        if (loading) {
            item.insert(QStringLiteral("start_time"), stamp(-1));
            item.insert(QStringLiteral("end_time"), stamp(1));
            item.insert(QStringLiteral("pic_url"),
                        server.url(kPicturePath + QStringLiteral("?n=%1").arg(id)).toString());
        }
        items.append(item);
    }
    const QJsonObject data{{QStringLiteral("ver_hash"), QStringLiteral("unload")},
                           {QStringLiteral("items"), items}};
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), 200}, {QStringLiteral("data"), data}})
        .toJson();
}

} // namespace

Q_DECLARE_METATYPE(Phase)

class tst_UnloadUnderLoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void deleteWhileBusy();

private:
    void serveTrickle(const QString& path);
    bool runIteration(Phase phase, QString* failure);

    LoopbackServer m_server;
    std::atomic<bool> m_stopping{false};
    StagedModule m_module;
    QByteArray m_configuration;
    KVeskMainWindow m_window;
};

void tst_UnloadUnderLoad::serveTrickle(const QString& path)
{
    m_server.http().Get(
        path.toStdString(), [this](const httplib::Request&, httplib::Response& response) {
            // A type the server does not compress: a compressor would hold the bytes back, and a
            // client that went away would go unnoticed until the end.
            response.set_chunked_content_provider("application/octet-stream",
                                                  [this](size_t offset, httplib::DataSink& sink) {
                                                      if (m_stopping || offset >= kTrickleMaxBytes)
                                                          return false;
                                                      std::this_thread::sleep_for(kTrickleTick);
                                                      return sink.write(" ", 1);
                                                  });
        });
}

void tst_UnloadUnderLoad::initTestCase()
{
    serveTrickle(kSlowConfigPath);
    serveTrickle(kPicturePath);
    QVERIFY(m_server.start());
    m_configuration = configuration(m_server);
    m_server.serve(kConfigPath, m_configuration);
    QVERIFY2(m_module.load(), qPrintable(m_module.errorString()));

    m_window.show();
    QVERIFY(QTest::qWaitForWindowActive(&m_window));
    KVeskApplication::instance()->setCurrentMainWindow(&m_window);
}

void tst_UnloadUnderLoad::cleanupTestCase()
{
    m_stopping = true;
    m_server.stop();
}

bool tst_UnloadUnderLoad::runIteration(Phase phase, QString* failure)
{
    KveskTestEnv::resetStores();
    KCoreApplication::instance()->getDcInfo()->clear();
    const QString route = phase == Phase::WhileRequesting ? kSlowConfigPath : kConfigPath;
    {
        QSettings settings(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPath),
                           KLoadingTipsSettings::format());
        settings.setValue(KLoadingTipsSettings::kRequestUrl,
                          m_server.url(route + QLatin1String("?ver_hash=")).toString());
    }
    orvlite::KAsyncScheduler* scheduler = KCoreApplication::instance()->asyncScheduler();
    // Every pool thread held, so that the cache write, submitted later, has to wait its turn.
    std::promise<void> gate;
    bool gateClosed = false;
    if (phase == Phase::BeforeTheCacheWrite) {
        const std::shared_future<void> opened = gate.get_future().share();
        for (int i = 0; i < QThread::idealThreadCount(); ++i)
            scheduler->addTask(new BlockingTask(opened));
        gateClosed = true;
    }
    const auto openGate = [&] {
        if (gateClosed)
            gate.set_value();
        gateClosed = false;
    };
    const auto openGateOnFailure = qScopeGuard(openGate);

    const int configArrivals = m_server.arrivedCount(route);
    const int pictureArrivals = m_server.arrivedCount(kPicturePath);
    QPointer<QWidget> container = new QWidget;
    m_window.centralArea()->addTab(container, QStringLiteral("Loading"));
    const auto dropContainer = qScopeGuard([&container] { delete container; });

    m_module.create();
    QObject* factory = StagedModule::factory();
    if (!factory) {
        *failure = QStringLiteral("the module published no factory");
        return false;
    }
    QSignalSpy ready(factory, SIGNAL(sigPluginDataReady()));
    QMetaObject::invokeMethod(factory, "initConfigure");
    QMetaObject::invokeMethod(factory, "createTipsWidget", Q_ARG(QWidget*, container),
                              Q_ARG(QString, QStringLiteral("document")));
    if (phase == Phase::WhileRequesting) {
        if (!QTest::qWaitFor([&] { return m_server.arrivedCount(route) > configArrivals; },
                             kStepTimeoutMs)) {
            *failure = QStringLiteral("the configuration request never arrived");
            return false;
        }
    } else {
        if (!ready.wait(kStepTimeoutMs) && ready.isEmpty()) {
            *failure = QStringLiteral("the tips data never became ready");
            return false;
        }
        QMetaObject::invokeMethod(factory, "setTipsWidgetVisible", Q_ARG(QWidget*, container),
                                  Q_ARG(bool, false));
        if (!QTest::qWaitFor([&] { return m_server.arrivedCount(kPicturePath) > pictureArrivals; },
                             kStepTimeoutMs)) {
            *failure = QStringLiteral("no picture download started");
            return false;
        }
        if (phase == Phase::BeforeTheCacheWrite && QFile::exists(cacheFile())) {
            *failure = QStringLiteral("the cache was written before its turn");
            return false;
        }
    }

    m_module.destroy();
    if (StagedModule::factory()) {
        *failure = QStringLiteral("the factory is still published");
        return false;
    }
    delete container;
    // The write, queued or running, completes from its own copies after the module is gone.
    openGate();
    if (!scheduler->waitForDone(kStepTimeoutMs)) {
        *failure = QStringLiteral("the scheduler did not come to rest");
        return false;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QByteArray cache = [] {
        QFile file(cacheFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    if (phase != Phase::WhileRequesting && cache != m_configuration) {
        *failure = QStringLiteral("the cache holds %1 bytes, not the reply").arg(cache.size());
        return false;
    }
    // Stopped transfers report nothing once their owner is gone.
    KDcInfoC* dcInfo = KCoreApplication::instance()->getDcInfo();
    const int pictureEvents
        = dcInfo->events(QStringLiteral("doc_open_tips_picturedownload")).size();
    const int configEvents = dcInfo->events(QStringLiteral("doc_open_tips_configdownload")).size();
    if (pictureEvents != 0 || configEvents != (phase == Phase::WhileRequesting ? 0 : 1)) {
        *failure = QStringLiteral("%1 picture and %2 configuration events")
                       .arg(pictureEvents)
                       .arg(configEvents);
        return false;
    }
    return true;
}

void tst_UnloadUnderLoad::deleteWhileBusy()
{
    const Phase phases[]
        = {Phase::WhileRequesting, Phase::BeforeTheCacheWrite, Phase::DuringTheCacheWrite};
    for (int i = 0; i < kIterations; ++i) {
        const Phase phase = phases[i % 3];
        QString failure;
        QVERIFY2(
            runIteration(phase, &failure),
            qPrintable(
                QStringLiteral("iteration %1 (phase %2): %3").arg(i).arg(int(phase)).arg(failure)));
    }
}

KVESK_TEST_MAIN(tst_UnloadUnderLoad)
#include "tst_unloadunderload.moc"
