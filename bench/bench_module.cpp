// Start-up and display figures of the staged module, each beside the plain Qt work it is
// measured against in the same run:
//   ready/*      CreateFactoryImpl → initConfigure() → sigPluginDataReady() from a recent cache,
//                against reading that cache file and QJsonDocument::fromJson on it;
//   firsttip/*   createTipsWidget + setTipsWidgetVisible(c, false) until the strip shows its first
//                tip, against constructing and showing one QLabel with that text;
//   carousel/*   one carousel step with the picture in memory and its animation frames: the
//                GUI thread's CPU time from the step until its animations have stopped, with the
//                strip's own tick stopped so that each window holds one step, against the same
//                step done with plain Qt (kcarouselbaseline.h).

#include "kbaretree.h"
#include "kbenchconfig.h"
#include "kbenchhost.h"
#include "kbenchwindow.h"
#include "kcarouselbaseline.h"

#include "data/kloadingtipsutils.h"
#include "orvlite/kcoreapplication.h"
#include "orvlite/kdcinfoc.h"

#include <benchmark/benchmark.h>

#include <QAbstractAnimation>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidgetIterations = 200;
// Each carousel step runs its 800 ms of animation.
constexpr int kCarouselIterations = 2;
constexpr int kAnimationTimeoutMs = 5000;
constexpr int kDisplayItems = 20;
const QString kAppType = QStringLiteral("document");
const QString kPictureName = QStringLiteral("welcome");

double seconds(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

KBenchHost* host(benchmark::State& state)
{
    static std::unique_ptr<KBenchHost> loaded;
    static QString error;
    if (!loaded && error.isEmpty()) {
        auto candidate = std::make_unique<KBenchHost>();
        if (candidate->load(&error))
            loaded = std::move(candidate);
    }
    if (!loaded)
        state.SkipWithError(qPrintable(error));
    return loaded.get();
}

KBenchWindow* g_window = nullptr;

void deleteWindow()
{
    delete g_window;
    g_window = nullptr;
}

// Made on first use; its widgets go before the application object does.
KBenchWindow& window()
{
    if (!g_window) {
        g_window = new KBenchWindow;
        qAddPostRoutine(deleteWindow);
    }
    return *g_window;
}

// Lets the posted work of the last step run, outside the timed part, and drops the recorded
// usage events so they do not pile up over thousands of steps.
void settle()
{
    QCoreApplication::processEvents();
    if (KCoreApplication* app = KCoreApplication::instance())
        app->getDcInfo()->clear();
}

// A factory whose data is ready, from a cache of the display configuration: every tip names the
// same picture, which lies in the picture cache.
bool readyFactory(KBenchHost* module, benchmark::State& state)
{
    const QString url = KBenchConfig::unreachablePictureUrl(kPictureName);
    const QByteArray reply
        = KBenchConfig::serviceReply(kDisplayItems, QDateTime::currentDateTime(), url);
    if (!KBenchConfig::writeRecentCache(reply)
        || !KBenchConfig::writeCachedPicture(url, QStringLiteral("svg"),
                                             KBenchConfig::samplePicture(kPictureName))) {
        state.SkipWithError("cannot write the cache");
        return false;
    }
    if (!module->createFactory()) {
        state.SkipWithError("no factory published");
        return false;
    }
    module->initConfigure();
    if (!module->isReady()) {
        state.SkipWithError("the data did not become ready from the cache");
        module->deleteFactory();
        return false;
    }
    return true;
}

void readyBaseline(benchmark::State& state)
{
    const int items = int(state.range(0));
    const QByteArray reply = KBenchConfig::serviceReply(
        items, QDateTime::currentDateTime(), QString(), KBenchConfig::Dates(state.range(1)));
    if (!KBenchConfig::writeRecentCache(reply)) {
        state.SkipWithError("cannot write the cache");
        return;
    }
    const QString path = configCacheFilePath();
    for (auto _ : state) {
        const auto start = Clock::now();
        {
            // The document goes within the timed part, as the loader's own does.
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
            benchmark::DoNotOptimize(document.isObject());
        }
        state.SetIterationTime(seconds(start, Clock::now()));
    }
    state.counters["bytes"] = reply.size();
}

void readyModule(benchmark::State& state)
{
    KBenchHost* module = host(state);
    if (!module)
        return;
    const int items = int(state.range(0));
    const QByteArray reply = KBenchConfig::serviceReply(
        items, QDateTime::currentDateTime(), QString(), KBenchConfig::Dates(state.range(1)));
    if (!KBenchConfig::writeRecentCache(reply)) {
        state.SkipWithError("cannot write the cache");
        return;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool created = module->createFactory();
        module->initConfigure();
        const auto end = Clock::now();
        if (!created || !module->isReady()) {
            state.SkipWithError("the data did not become ready from the cache");
            module->deleteFactory();
            return;
        }
        state.SetIterationTime(seconds(start, end));
        module->deleteFactory();
        settle();
    }
    state.counters["bytes"] = reply.size();
}

void firstTipBaseline(benchmark::State& state)
{
    const QString title = KBenchConfig::tipTitle(0);
    for (auto _ : state) {
        QWidget* container = window().newContainer();
        const auto start = Clock::now();
        auto* label = new QLabel(title, container);
        label->show();
        state.SetIterationTime(seconds(start, Clock::now()));
        delete container;
        settle();
    }
}

void firstTipModule(benchmark::State& state)
{
    KBenchHost* module = host(state);
    if (!module || !readyFactory(module, state))
        return;
    const QString title = KBenchConfig::tipTitle(0);
    for (auto _ : state) {
        QWidget* container = window().newContainer();
        const auto start = Clock::now();
        module->createTipsWidget(container, kAppType);
        module->setTipsWidgetVisible(container, false);
        const auto end = Clock::now();
        QWidget* strip = KBenchHost::strip(container);
        if (!strip || !strip->isVisible() || KBenchHost::currentTipText(strip) != title) {
            state.SkipWithError("the strip does not show the first tip");
            break;
        }
        state.SetIterationTime(seconds(start, end));
        delete container;
        settle();
    }
    module->deleteFactory();
}

// CPU time of the calling thread: the frames of a step are spread over 800 ms of wall time.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// Runs the event loop until no animation under root runs; false when one is still running at
// the time-out.
bool runAnimations(QObject* root)
{
    const auto running = [root] {
        const auto animations = root->findChildren<QAbstractAnimation*>();
        for (const QAbstractAnimation* animation : animations) {
            if (animation->state() != QAbstractAnimation::Stopped)
                return true;
        }
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    while (running()) {
        if (clock.elapsed() > kAnimationTimeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void carouselBaseline(benchmark::State& state)
{
    QWidget* container = window().newContainer();
    KCarouselBaseline carousel(container,
                               renderedPicture(KBenchConfig::samplePicture(kPictureName)),
                               {KBenchConfig::tipTitle(0), KBenchConfig::tipTitle(2)});
    settle();
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        carousel.step();
        if (!runAnimations(carousel.line())) {
            state.SkipWithError("the animations did not stop");
            break;
        }
        state.SetIterationTime(threadCpuSeconds() - start);
        settle();
    }
    delete container;
}

void carouselModule(benchmark::State& state)
{
    KBenchHost* module = host(state);
    if (!module || !readyFactory(module, state))
        return;
    QWidget* container = window().newContainer();
    module->createTipsWidget(container, kAppType);
    module->setTipsWidgetVisible(container, false);
    QWidget* strip = KBenchHost::strip(container);
    // One round through every entry first: afterwards each picture is held in memory.
    for (int i = 0; i < kDisplayItems + 1 && strip; ++i) {
        KBenchHost::stepCarousel(strip);
        runAnimations(strip);
        settle();
    }
    const auto* picture = strip ? strip->findChild<QLabel*>(QStringLiteral("curPicture")) : nullptr;
    if (!picture || picture->pixmap(Qt::ReturnByValue).isNull()) {
        state.SkipWithError("the strip shows no picture");
        delete container;
        module->deleteFactory();
        return;
    }
    // The strip's own tick steps it every few seconds: left running, it would now and then add
    // a second step and its frames to a measured one, which the baseline never has.
    if (!module->ensureStopCarousel(container)) {
        state.SkipWithError("the strip's tick did not stop");
        delete container;
        module->deleteFactory();
        return;
    }
    for (auto _ : state) {
        const QString before = KBenchHost::currentTipText(strip);
        const double start = threadCpuSeconds();
        const bool stepped = KBenchHost::stepCarousel(strip);
        const bool stopped = runAnimations(strip);
        const double end = threadCpuSeconds();
        if (!stepped || !stopped || KBenchHost::currentTipText(strip) == before) {
            state.SkipWithError("the carousel did not move on");
            break;
        }
        state.SetIterationTime(end - start);
        settle();
    }
    delete container;
    module->deleteFactory();
}

} // namespace

// Items, then the date shape: campaigns (0) or dates of their own (1).
BENCHMARK(readyBaseline)
    ->Name("ready/baseline")
    ->ArgsProduct({{100, 1000, 10000}, {0, 1}})
    ->UseManualTime();
BENCHMARK(readyModule)
    ->Name("ready/module")
    ->ArgsProduct({{100, 1000, 10000}, {0, 1}})
    ->UseManualTime();
BENCHMARK(firstTipBaseline)
    ->Name("firsttip/baseline")
    ->Iterations(kWidgetIterations)
    ->UseManualTime();
BENCHMARK(firstTipModule)->Name("firsttip/module")->Iterations(kWidgetIterations)->UseManualTime();
BENCHMARK(carouselBaseline)
    ->Name("carousel/baseline")
    ->Iterations(kCarouselIterations)
    ->UseManualTime();
BENCHMARK(carouselModule)
    ->Name("carousel/module")
    ->Iterations(kCarouselIterations)
    ->UseManualTime();
