// The first tip as a user meets it: from exec of a small host-like program (the host's main
// window, one container) to the first paint of the strip, one fresh process per sample. The
// module's side loads the staged module, makes its first factory, lets it read a recent cache of
// 100 items with dates of their own and shows its first strip. The bare side is the same program
// doing the same visible job with plain Qt (kbaretree.h): it reads the same cache file with
// QJsonDocument, draws the same cached picture and builds the strip's widget tree bare, which is
// the floor under anything the module adds. Samples:
//   firsttip-exec/*    wall time from the start of the process to the report after the paint;
//   firsttip-ir/*      instructions of the same path under callgrind, when valgrind is installed;
//   firsttip-cold/*    inside the process: the first factory ready from the cache (module) or the
//                      cache read (bare), then the first strip up to its paint.
// Writes the samples as JSON to the file given with --out=FILE; --samples=N processes of each
// side (9 by default).

#include "kbaretree.h"
#include "kbenchconfig.h"
#include "kbenchhost.h"
#include "kbenchsamples.h"
#include "kbenchwindow.h"
#include "kvesktestenv.h"

#include "data/kloadingtipsutils.h"
#include "orvlite/kdcinfoc.h"
#include "orvlite/krtdirs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kItems = 100;
constexpr int kCallgrindSamples = 2;
// Bound of one process, callgrind's included.
constexpr int kChildTimeoutMs = 120000;
const QString kAppType = QStringLiteral("document");
const QString kPictureName = QStringLiteral("welcome");

QString option(const QStringList& arguments, const QString& name)
{
    const QString prefix = QStringLiteral("--%1=").arg(name);
    for (const QString& argument : arguments) {
        if (argument.startsWith(prefix))
            return argument.mid(prefix.size());
    }
    return QString();
}

// Reports once the widget's first paint has been made, and ends the process there: what a
// user waits for is over, and the teardown is no part of it.
class PaintReport : public QObject
{
public:
    PaintReport(const QElapsedTimer& clock, qint64 readyNs)
        : m_clock(clock)
        , m_readyNs(readyNs)
        , m_stripStartNs(clock.nsecsElapsed())
    {
    }

    void watch(QWidget* strip) { strip->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // After the paint and its flush, which run before the next posted event.
            QTimer::singleShot(0, this, [this] {
                std::printf("painted ready=%lld strip=%lld\n", m_readyNs,
                            m_clock.nsecsElapsed() - m_stripStartNs);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer& m_clock;
    qint64 m_readyNs;
    qint64 m_stripStartNs;
    bool m_seen = false;
};

// The measured process: the home the driver prepared, the host's window, then one side.
int runChild(const QString& side, const QString& home, int argc, char** argv)
{
    krt::dirs::setOfficeDataRoot(home + QLatin1String("/office"));
    KVeskApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    KBenchWindow window;
    QWidget* container = window.newContainer();

    QElapsedTimer clock;
    clock.start();
    KBenchHost module;
    std::unique_ptr<PaintReport> report;
    if (side == QLatin1String("module")) {
        QString error;
        if (!module.load(&error) || !module.createFactory()) {
            std::fprintf(stderr, "no factory: %s\n", qPrintable(error));
            return 1;
        }
        module.initConfigure();
        if (!module.isReady()) {
            std::fprintf(stderr, "the data did not become ready from the cache\n");
            return 1;
        }
        const qint64 readyNs = clock.nsecsElapsed();
        report = std::make_unique<PaintReport>(clock, readyNs);
        module.createTipsWidget(container, kAppType);
        module.setTipsWidgetVisible(container, false);
        QWidget* strip = KBenchHost::strip(container);
        if (!strip) {
            std::fprintf(stderr, "no strip\n");
            return 1;
        }
        report->watch(strip);
    } else {
        QFile file(configCacheFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        const QJsonArray items = QJsonDocument::fromJson(file.readAll())
                                     .object()
                                     .value(QLatin1String("data"))
                                     .toObject()
                                     .value(QLatin1String("items"))
                                     .toArray();
        const QString title = items.at(0).toObject().value(QLatin1String("title")).toString();
        const qint64 readyNs = clock.nsecsElapsed();
        report = std::make_unique<PaintReport>(clock, readyNs);
        QFile picture(KBenchConfig::cachedPicturePath(
            KBenchConfig::unreachablePictureUrl(kPictureName), QStringLiteral("svg")));
        if (title.isEmpty() || !picture.open(QIODevice::ReadOnly))
            return 1;
        report->watch(bareTree(container, QIcon(QStringLiteral(KVESK_LAMP_ICON)), title,
                               renderedPicture(picture.readAll())));
    }
    return app.exec();
}

struct ChildResult
{
    qint64 wallNs = 0;
    qint64 readyNs = 0;
    qint64 stripNs = 0;
    QString error;
};

ChildResult startChild(const QString& side, const QStringList& wrapper)
{
    QStringList arguments = wrapper;
    arguments << QCoreApplication::applicationFilePath() << QStringLiteral("--child=") + side
              << QStringLiteral("--home=") + KveskTestEnv::homeDir();
    const QString program = arguments.takeFirst();
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    ChildResult result;
    QByteArray line;
    while (!line.contains('\n') && process.waitForReadyRead(kChildTimeoutMs))
        line += process.readAllStandardOutput();
    result.wallNs = clock.nsecsElapsed();
    process.waitForFinished(kChildTimeoutMs);
    const QList<QByteArray> fields = line.trimmed().split(' ');
    if (fields.size() != 3 || fields.at(0) != "painted") {
        result.error = QStringLiteral("%1 side: %2")
                           .arg(side, QString::fromLocal8Bit(process.readAllStandardError()));
        return result;
    }
    result.readyNs = fields.at(1).mid(6).toLongLong();
    result.stripNs = fields.at(2).mid(6).toLongLong();
    return result;
}

// Instructions of one process under callgrind; -1 with *error set.
qint64 instructions(const QString& side, QString* error)
{
    const QString out = KveskTestEnv::homeDir() + QStringLiteral("/callgrind.%1").arg(side);
    QFile::remove(out);
    const ChildResult child
        = startChild(side, {QStringLiteral("valgrind"), QStringLiteral("--tool=callgrind"),
                            QStringLiteral("--callgrind-out-file=") + out});
    QFile file(out);
    if (!child.error.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        *error = child.error.isEmpty() ? QStringLiteral("no callgrind output") : child.error;
        return -1;
    }
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith("summary:") || line.startsWith("totals:"))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLongLong();
    }
    *error = QStringLiteral("no totals in the callgrind output");
    return -1;
}

int runDriver(int argc, char** argv)
{
    prepareBenchProcess();
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString out = option(arguments, QStringLiteral("out"));
    const QString samplesOption = option(arguments, QStringLiteral("samples"));
    const int samples = samplesOption.isEmpty() ? 9 : qMax(1, samplesOption.toInt());
    const QString url = KBenchConfig::unreachablePictureUrl(kPictureName);
    if (out.isEmpty()
        || !KBenchConfig::writeRecentCache(KBenchConfig::serviceReply(
            kItems, QDateTime::currentDateTime(), url, KBenchConfig::Dates::OwnDates))
        || !KBenchConfig::writeCachedPicture(url, QStringLiteral("svg"),
                                             KBenchConfig::samplePicture(kPictureName))) {
        std::fprintf(stderr, "usage: kvesk_bench_firsttip --out=FILE [--samples=N]\n");
        return 2;
    }
    // The two sides alternate, so that a change of the machine's load meets both.
    for (int i = 0; i < samples; ++i) {
        for (const QString& side : {QStringLiteral("module"), QStringLiteral("bare")}) {
            const ChildResult child = startChild(side, {});
            if (!child.error.isEmpty()) {
                addError(QStringLiteral("firsttip-exec/") + side, child.error);
                continue;
            }
            addSample(QStringLiteral("firsttip-exec/") + side, child.wallNs, QStringLiteral("ns"));
            addSample(QStringLiteral("firsttip-cold/ready/") + side, child.readyNs,
                      QStringLiteral("ns"));
            addSample(QStringLiteral("firsttip-cold/strip/") + side, child.stripNs,
                      QStringLiteral("ns"));
        }
    }
    if (QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty()) {
        addError(QStringLiteral("firsttip-ir/module"), QStringLiteral("valgrind is not installed"));
    } else {
        for (int i = 0; i < kCallgrindSamples; ++i) {
            for (const QString& side : {QStringLiteral("module"), QStringLiteral("bare")}) {
                QString error;
                const qint64 count = instructions(side, &error);
                if (count < 0)
                    addError(QStringLiteral("firsttip-ir/") + side, error);
                else
                    addSample(QStringLiteral("firsttip-ir/") + side, count, QStringLiteral("Ir"));
            }
        }
    }
    return writeSamples(out) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString side = option(arguments, QStringLiteral("child"));
    if (!side.isEmpty())
        return runChild(side, option(arguments, QStringLiteral("home")), argc, argv);
    return runDriver(argc, argv);
}
