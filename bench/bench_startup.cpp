// The start-up path of the staged module alone, for a profiler: CreateFactoryImpl →
// initConfigure() → sigPluginDataReady() from a recent cache → DeleteFactoryImpl, once in a fresh
// process and then again --cycles times. Prints the wall time of each step of the first start
// and the medians of the later ones. Instruction counts of the same path, which a loaded machine
// does not disturb, come from callgrind collecting only inside the three steps:
//
//   valgrind --tool=callgrind --toggle-collect='KBenchHost::createFactory*'
//            --toggle-collect='KBenchHost::initConfigure*'
//            --toggle-collect='KBenchHost::deleteFactory*'
//            kvesk_bench_startup --items=100 --cycles=10
//
// --dates=1 gives every tip dates of its own instead of its campaign's (--dates=0).
// and the same with --cycles=0 give the first start alone and, by difference, each later one.

#include "kbenchconfig.h"
#include "kbenchhost.h"
#include "kvesktestenv.h"

#include <QElapsedTimer>
#include <QVector>

#include <algorithm>
#include <cstdio>

namespace {

int option(const QStringList& arguments, const QString& name, int fallback)
{
    const QString prefix = QStringLiteral("--%1=").arg(name);
    for (const QString& argument : arguments) {
        if (argument.startsWith(prefix))
            return argument.mid(prefix.size()).toInt();
    }
    return fallback;
}

// Nanoseconds of the three steps of one start: CreateFactoryImpl, initConfigure() up to the
// ready signal, DeleteFactoryImpl.
struct Start
{
    qint64 create = 0;
    qint64 load = 0;
    qint64 unload = 0;
    bool ready = false;
};

Start startOnce(KBenchHost& module)
{
    Start start;
    QElapsedTimer clock;
    clock.start();
    const bool created = module.createFactory();
    start.create = clock.nsecsElapsed();
    module.initConfigure();
    start.load = clock.nsecsElapsed() - start.create;
    start.ready = created && module.isReady();
    module.deleteFactory();
    start.unload = clock.nsecsElapsed() - start.create - start.load;
    return start;
}

double medianUs(QVector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2) / 1e3;
}

void print(const char* what, const QVector<Start>& starts)
{
    QVector<qint64> create, load, unload;
    for (const Start& start : starts) {
        create.append(start.create);
        load.append(start.load);
        unload.append(start.unload);
    }
    std::printf("%s (median of %d): create %.1f us, load %.1f us, unload %.1f us\n", what,
                int(starts.size()), medianUs(create), medianUs(load), medianUs(unload));
}

} // namespace

int main(int argc, char** argv)
{
    prepareBenchProcess();
    KVeskApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    const QStringList arguments = app.arguments().mid(1);
    const int items = option(arguments, QStringLiteral("items"), 100);
    const int cycles = option(arguments, QStringLiteral("cycles"), 100);
    const auto dates = KBenchConfig::Dates(option(arguments, QStringLiteral("dates"), 0));

    if (!KBenchConfig::writeRecentCache(
            KBenchConfig::serviceReply(items, QDateTime::currentDateTime(), QString(), dates))) {
        std::fprintf(stderr, "cannot write the cache\n");
        return 1;
    }
    KBenchHost module;
    QString error;
    if (!module.load(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QVector<Start> starts;
    while (starts.size() <= cycles && (starts.isEmpty() || starts.constLast().ready))
        starts.append(startOnce(module));
    if (!starts.constLast().ready) {
        std::fprintf(stderr, "the data did not become ready from the cache\n");
        return 1;
    }
    std::printf("items %d\n", items);
    print("first start", starts.mid(0, 1));
    if (cycles > 0)
        print("later starts", starts.mid(1));
    return 0;
}
