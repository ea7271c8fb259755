// Whole-path figures of the staged module, each run beside its baseline in the same process:
//   stall/*   the longest gap of a 1 ms probe timer on the GUI thread during a whole load from a
//             slow service on loopback (500 ms to answer): request, reply, cache write, the strip
//             and three picture downloads; the baseline is the same probe with no module loaded.
//             Each of them starts once the work of the round before has ended (settle()), so the
//             baseline shows the machine's own floor, not the module's last disk syncs;
//   stall/reply/*, stall/cache/*, stall/picture/*  the same probe's longest gap while a reply
//             of 100 items with dates of their own arrives from the service, while a recent
//             cache of 1,000 such items is read, and while a 512 KiB SVG picture is downloaded
//             and committed (from the strip's first tip, the strip made beforehand); each round
//             beside an idle round of the same length;
//   memory/*  heap growth per strip for 10 and 100 strips with running carousels, the host's
//             log lines and events included, against one bare QWidget with two QLabels per
//             container and against the strip's own widget tree (widgets, layouts, two
//             animations, the timer, the picture) built with plain Qt (kbaretree.h).
// Writes the samples as JSON to the file given with --out=FILE.

#include "kbaretree.h"
#include "kbenchconfig.h"
#include "kbenchhost.h"
#include "kbenchsamples.h"
#include "kbenchwindow.h"
#include "kstallprobe.h"
#include "ktipscontent.h"
#include "kvesktestenv.h"
#include "loopbackserver.h"

#include "data/kloadingtipssettings.h"
#include "data/kloadingtipsutils.h"
#include "orvlite/kasyncscheduler.h"
#include "orvlite/kcoreapplication.h"
#include "orvlite/kdcinfoc.h"
#include "orvlite/kxloggerlite.h"
#include "pictures/ksvgpicturecheck.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

constexpr int kRounds = 9;
constexpr int kServiceDelayMs = 500;
constexpr int kPictureDownloads = 3;
const int kStripCounts[] = {10, 100};
// Bounds of one load: the service's delay, three downloads on loopback and ample slack.
constexpr int kLoadTimeoutMs = 15000;
constexpr int kPollMs = 5;
// Bound of the wait for the previous round's background work: cache writes and settings syncs
// on the scheduler, commits of downloaded files on the global pool.
constexpr int kSettleTimeoutMs = 5000;
const QString kAppType = QStringLiteral("document");
const QString kLargePicturePath = QStringLiteral("/large/picture.svg");
const QString kHundredItemsPath = QStringLiteral("/client/hundred");
const QString kDownloadEvent = QStringLiteral("doc_open_tips_picturedownload");
// How long the probe runs before the work starts, so that the work's first block shows as a gap.
constexpr int kLeadMs = 20;

// Runs the event loop until done() holds or the time is up; the check costs a few stat calls
// every kPollMs.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(kPollMs);
    if (!done())
        loop.exec();
    return done();
}

int downloadedPictures()
{
    const QDir folder(pluginDataDirectory() + QLatin1String("/onlinePicture"));
    int count = 0;
    const auto files = folder.entryInfoList(QDir::Files);
    for (const QFileInfo& file : files)
        count += file.size() > 0 ? 1 : 0;
    return count;
}

void setRequestUrl(const LoopbackServer& server,
                   const QString& path = QStringLiteral("/client/loading"))
{
    QSettings settings(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPath),
                       KLoadingTipsSettings::format());
    settings.setValue(KLoadingTipsSettings::kRequestUrl,
                      server.url(path + QStringLiteral("?ver_hash=")).toString());
    settings.sync();
}

// Lets what the previous round left running end before a measurement starts: the disk syncs
// on the pools, and the objects it deleted later.
void settle()
{
    if (KCoreApplication* app = KCoreApplication::instance())
        app->asyncScheduler()->waitForDone(kSettleTimeoutMs);
    QThreadPool::globalInstance()->waitForDone(kSettleTimeoutMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// One whole load with the probe running; the longest gap in ns, or -1 with *error set.
qint64 stallOfLoad(KBenchHost& module, KBenchWindow& window, const LoopbackServer& server,
                   qint64* elapsedMs, QString* error)
{
    // First, so that no write of the last round lands in the fresh stores.
    settle();
    KveskTestEnv::resetStores();
    setRequestUrl(server);
    KStallProbe probe;
    QElapsedTimer clock;
    probe.start();
    clock.start();

    if (!module.createFactory()) {
        *error = QStringLiteral("no factory published");
        return -1;
    }
    module.initConfigure();
    if (!waitUntil([&] { return module.isReady(); }, kLoadTimeoutMs)) {
        *error = QStringLiteral("the data never became ready");
        module.deleteFactory();
        return -1;
    }
    QWidget* container = window.newContainer();
    module.createTipsWidget(container, kAppType);
    module.setTipsWidgetVisible(container, false);
    // Two more steps, as the carousel's timer would make them, each asking for a new picture.
    QWidget* strip = KBenchHost::strip(container);
    QTimer::singleShot(100, container, [strip] { KBenchHost::stepCarousel(strip); });
    QTimer::singleShot(200, container, [strip] { KBenchHost::stepCarousel(strip); });

    const bool done = waitUntil(
        [] {
            return QFileInfo(configCacheFilePath()).size() > 0
                   && downloadedPictures() >= kPictureDownloads;
        },
        kLoadTimeoutMs);
    probe.stop();
    *elapsedMs = clock.elapsed();
    delete container;
    module.deleteFactory();
    QCoreApplication::processEvents();
    if (!done) {
        *error = QStringLiteral("after %1 ms: cache file %2, %3 of %4 pictures downloaded")
                     .arg(kLoadTimeoutMs)
                     .arg(QFileInfo(configCacheFilePath()).size() > 0 ? "written" : "missing")
                     .arg(downloadedPictures())
                     .arg(kPictureDownloads);
        return -1;
    }
    return probe.longestGapNs();
}

qint64 stallOfIdle(qint64 durationMs)
{
    settle();
    KStallProbe probe;
    probe.start();
    QEventLoop loop;
    QTimer::singleShot(int(durationMs), &loop, &QEventLoop::quit);
    loop.exec();
    probe.stop();
    return probe.longestGapNs();
}

// An SVG of plain shapes just within the picture bound: what a heavy tip picture costs.
QByteArray largePicture()
{
    QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">)";
    const QByteArray end = "</svg>";
    for (int i = 0;; ++i) {
        const QByteArray shape
            = QStringLiteral(R"(<rect x="%1" y="%2" width="3" height="3" fill="#%3"/>)")
                  .arg(i % 61)
                  .arg((i / 61) % 61)
                  .arg(i % 0xfff, 3, 16, QLatin1Char('0'))
                  .toLatin1();
        if (svg.size() + shape.size() + end.size() > KSvgPixmapLimits::kMaxBytes)
            break;
        svg += shape;
    }
    return svg + end;
}

int downloadEvents()
{
    KCoreApplication* app = KCoreApplication::instance();
    return app ? int(app->getDcInfo()->events(kDownloadEvent).size()) : 0;
}

// One round of a stall scenario: start() begins the work kLeadMs after the probe, which runs
// until done() holds. The longest gap in ns, or -1 with *error set.
qint64 stallDuring(const std::function<bool(QString*)>& start, const std::function<bool()>& done,
                   qint64* elapsedMs, QString* error)
{
    KStallProbe probe;
    QElapsedTimer clock;
    probe.start();
    clock.start();
    bool started = false;
    QTimer::singleShot(kLeadMs, [&] { started = start(error); });
    const bool finished = waitUntil(
        [&] { return clock.elapsed() > kLeadMs && (!started || done()); }, kLoadTimeoutMs);
    probe.stop();
    *elapsedMs = clock.elapsed();
    if (!started)
        return -1;
    if (!finished) {
        *error = QStringLiteral("not done after %1 ms").arg(kLoadTimeoutMs);
        return -1;
    }
    return probe.longestGapNs();
}

// The three scenarios of a user's session, each round beside an idle round of the same length.
void runStallScenarios(KBenchHost& module, KBenchWindow& window, LoopbackServer& server)
{
    const QString pictureUrl = server.url(kLargePicturePath).toString();
    struct Scenario
    {
        QString name;
        std::function<bool()> prepare;
        std::function<bool(QString*)> start;
        std::function<bool()> done;
    };
    QWidget* container = nullptr;
    const Scenario scenarios[] = {
        {QStringLiteral("reply"),
         [&] {
             setRequestUrl(server, kHundredItemsPath);
             return module.createFactory();
         },
         [&](QString* error) {
             module.initConfigure();
             *error = QStringLiteral("the data never became ready");
             return true;
         },
         [&] { return module.isReady() && QFileInfo(configCacheFilePath()).size() > 0; }},
        {QStringLiteral("cache"),
         [&] {
             return KBenchConfig::writeRecentCache(
                        KBenchConfig::serviceReply(1000, QDateTime::currentDateTime(), QString(),
                                                   KBenchConfig::Dates::OwnDates))
                    && module.createFactory();
         },
         [&](QString* error) {
             module.initConfigure();
             *error = QStringLiteral("the data did not become ready from the cache");
             return module.isReady();
         },
         [] { return true; }},
        {QStringLiteral("picture"),
         [&] {
             if (!KBenchConfig::writeRecentCache(
                     KBenchConfig::serviceReply(20, QDateTime::currentDateTime(), pictureUrl))
                 || !module.createFactory())
                 return false;
             module.initConfigure();
             if (!module.isReady())
                 return false;
             // The strip is made before the window opens: the row is about the picture's
             // arrival, and its first tip asks for the picture.
             container = window.newContainer();
             return module.createTipsWidget(container, kAppType);
         },
         [&](QString* error) {
             *error = QStringLiteral("the picture was not downloaded");
             return module.setTipsWidgetVisible(container, false);
         },
         [] { return downloadEvents() > 0; }},
    };
    for (const Scenario& scenario : scenarios) {
        const QString subject = QStringLiteral("stall/%1/module").arg(scenario.name);
        const QString idle = QStringLiteral("stall/%1/idle").arg(scenario.name);
        for (int round = 0; round < kRounds; ++round) {
            settle();
            KveskTestEnv::resetStores();
            if (KCoreApplication* app = KCoreApplication::instance())
                app->getDcInfo()->clear();
            QString error;
            qint64 elapsedMs = 0;
            const qint64 gap = scenario.prepare()
                                   ? stallDuring(scenario.start, scenario.done, &elapsedMs, &error)
                                   : -1;
            delete container;
            container = nullptr;
            module.deleteFactory();
            QCoreApplication::processEvents();
            if (gap < 0) {
                addError(subject, error.isEmpty() ? QStringLiteral("not prepared") : error);
                break;
            }
            addSample(subject, gap / 1e6, QStringLiteral("ms"));
            addSample(idle, stallOfIdle(elapsedMs) / 1e6, QStringLiteral("ms"));
        }
    }
}

void runStall(KBenchHost& module, KBenchWindow& window)
{
    KTipsContent content;
    QString error;
    if (!content.load(&error)) {
        addError(QStringLiteral("stall/module"), error);
        return;
    }
    LoopbackServer server;
    server.http().Get(KTipsContent::kConfigurationPath.toStdString(),
                      [&content, &server](const httplib::Request&, httplib::Response& response) {
                          std::this_thread::sleep_for(std::chrono::milliseconds(kServiceDelayMs));
                          const QByteArray body = content.configuration(
                              server.baseUrl(), QDateTime::currentDateTime());
                          response.set_content(body.toStdString(), "application/json");
                      });
    server.http().Get(R"(/pictures/[a-z-]+\.svg)", [&content](const httplib::Request& request,
                                                              httplib::Response& response) {
        KTipsContent::File file;
        if (!content.file(QString::fromStdString(request.path), &file)) {
            response.status = 404;
            return;
        }
        response.set_content(file.body.toStdString(), file.contentType.toStdString());
    });
    server.http().Get(
        kHundredItemsPath.toStdString(), [](const httplib::Request&, httplib::Response& response) {
            const QByteArray body = KBenchConfig::serviceReply(
                100, QDateTime::currentDateTime(), QString(), KBenchConfig::Dates::OwnDates);
            response.set_content(body.toStdString(), "application/json");
        });
    const std::string large = largePicture().toStdString();
    server.http().Get(kLargePicturePath.toStdString(),
                      [&large](const httplib::Request&, httplib::Response& response) {
                          response.set_content(large, "image/svg+xml");
                      });
    if (!server.start()) {
        addError(QStringLiteral("stall/module"),
                 QStringLiteral("the loopback server did not start"));
        return;
    }
    for (int round = 0; round < kRounds; ++round) {
        qint64 elapsedMs = 0;
        const qint64 gap = stallOfLoad(module, window, server, &elapsedMs, &error);
        if (gap < 0) {
            addError(QStringLiteral("stall/module"), error);
            break;
        }
        addSample(QStringLiteral("stall/module"), gap / 1e6, QStringLiteral("ms"));
        addSample(QStringLiteral("stall/baseline"), stallOfIdle(elapsedMs) / 1e6,
                  QStringLiteral("ms"));
    }
    runStallScenarios(module, window, server);
    server.stop();
}

qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// Heap growth per container for filling count fresh containers with fill(), with everything
// the host keeps of them (log lines, events) counted.
double growthPerContainer(KBenchWindow& window, int count,
                          const std::function<void(QWidget*)>& fill)
{
    QList<QWidget*> containers;
    for (int i = 0; i < count; ++i)
        containers.append(window.newContainer());
    QCoreApplication::processEvents();
    const qint64 before = heapInUse();
    for (QWidget* container : qAsConst(containers))
        fill(container);
    QCoreApplication::processEvents();
    const qint64 after = heapInUse();
    qDeleteAll(containers);
    QCoreApplication::processEvents();
    return double(after - before) / count;
}

void runMemory(KBenchHost& module, KBenchWindow& window)
{
    KveskTestEnv::resetStores();
    const QString url = KBenchConfig::unreachablePictureUrl(QStringLiteral("welcome"));
    const QByteArray reply = KBenchConfig::serviceReply(20, QDateTime::currentDateTime(), url);
    if (!KBenchConfig::writeRecentCache(reply)
        || !KBenchConfig::writeCachedPicture(url, QStringLiteral("svg"),
                                             KBenchConfig::samplePicture(QStringLiteral("welcome")))
        || !module.createFactory()) {
        addError(QStringLiteral("memory/strip"), QStringLiteral("no factory from the cache"));
        return;
    }
    module.initConfigure();
    if (!module.isReady()) {
        addError(QStringLiteral("memory/strip"), QStringLiteral("the data did not become ready"));
        module.deleteFactory();
        return;
    }
    const auto strip = [&module](QWidget* container) {
        module.createTipsWidget(container, kAppType);
        module.setTipsWidgetVisible(container, false);
    };
    const auto bare = [](QWidget* container) {
        auto* widget = new QWidget(container);
        new QLabel(KBenchConfig::tipTitle(0), widget);
        (new QLabel(KBenchConfig::tipTitle(0), widget))->move(0, 20);
        widget->show();
    };
    // Registered by the module, which the strips need anyway.
    const QIcon lamp(QStringLiteral(":/icons/loadingtips_lamp.svg"));
    const QPixmap picture = renderedPicture(KBenchConfig::samplePicture(QStringLiteral("welcome")));
    const auto tree = [&](QWidget* container) {
        bareTree(container, lamp, KBenchConfig::tipTitle(0), picture);
    };
    // Once each before measuring, for all three alike: fonts, icons, styles and caches are
    // filled on first use.
    growthPerContainer(window, 1, strip);
    growthPerContainer(window, 1, bare);
    growthPerContainer(window, 1, tree);
    for (int count : kStripCounts) {
        for (int round = 0; round < kRounds; ++round) {
            addSample(QStringLiteral("memory/strip/%1").arg(count),
                      growthPerContainer(window, count, strip), QStringLiteral("B"));
            addSample(QStringLiteral("memory/baseline/%1").arg(count),
                      growthPerContainer(window, count, bare), QStringLiteral("B"));
            addSample(QStringLiteral("memory/baretree/%1").arg(count),
                      growthPerContainer(window, count, tree), QStringLiteral("B"));
        }
    }
    module.deleteFactory();
}

} // namespace

int main(int argc, char** argv)
{
    prepareBenchProcess();
    KVeskApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);

    QString out;
    for (const QString& argument : app.arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("--out=")))
            out = argument.mid(6);
    }
    // A host writes its log to a file, line by line.
    KxLoggerLite::setLogFile(KveskTestEnv::homeDir() + QLatin1String("/host.log"));

    KBenchHost module;
    QString error;
    if (!module.load(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    KBenchWindow window;
    runStall(module, window);
    runMemory(module, window);
    return writeSamples(out) ? 0 : 1;
}
