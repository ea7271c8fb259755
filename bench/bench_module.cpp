// Start-up and display figures of the staged module, each beside the plain Qt work it is
// measured against in the same run:
//   ready/*      CreateFactoryImpl → initConfigure() → sigPluginDataReady() from a recent cache,
//                against reading that cache file and QJsonDocument::fromJson on it;
//   firsttip/*   createTipsWidget + setTipsWidgetVisible(c, false) until the strip shows its first
//                tip, against constructing and showing one QLabel with that text;
//   carousel/*   one carousel step with the picture in memory, against QLabel::setText and one
//                rendering of the same SVG.

#include "kbaretree.h"
#include "kbenchconfig.h"
#include "kbenchhost.h"
#include "kbenchwindow.h"

#include "data/kloadingtipsutils.h"
#include "orvlite/kcoreapplication.h"
#include "orvlite/kdcinfoc.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidgetIterations = 200;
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

void carouselBaseline(benchmark::State& state)
{
    const QByteArray svg = KBenchConfig::samplePicture(kPictureName);
    QWidget* container = window().newContainer();
    auto* label = new QLabel(container);
    label->show();
    const QString texts[] = {KBenchConfig::tipTitle(0), KBenchConfig::tipTitle(2)};
    int step = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        label->setText(texts[++step % 2]);
        const QPixmap pixmap = renderedPicture(svg);
        benchmark::DoNotOptimize(pixmap.isNull());
        state.SetIterationTime(seconds(start, Clock::now()));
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
        settle();
    }
    const auto* picture = strip ? strip->findChild<QLabel*>(QStringLiteral("curPicture")) : nullptr;
    if (!picture || picture->pixmap(Qt::ReturnByValue).isNull()) {
        state.SkipWithError("the strip shows no picture");
        delete container;
        module->deleteFactory();
        return;
    }
    for (auto _ : state) {
        const QString before = KBenchHost::currentTipText(strip);
        const auto start = Clock::now();
        const bool stepped = KBenchHost::stepCarousel(strip);
        const auto end = Clock::now();
        if (!stepped || KBenchHost::currentTipText(strip) == before) {
            state.SkipWithError("the carousel did not move on");
            break;
        }
        state.SetIterationTime(seconds(start, end));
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
    ->Iterations(kWidgetIterations)
    ->UseManualTime();
BENCHMARK(carouselModule)->Name("carousel/module")->Iterations(kWidgetIterations)->UseManualTime();
