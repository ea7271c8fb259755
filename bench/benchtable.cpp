// Prints the one table of a benchmark run: every figure as the ratio of its median to the
// median of its baseline from the same run, the absolute median and spread, the goal and
// whether it is met, once per time zone setting.
//
//   kvesk_bench_table LABEL=DIR [LABEL=DIR ...]
//
// Each DIR holds the JSON files of one run (Google Benchmark's output and the path harness's).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cstdio>

namespace {

struct Samples
{
    QVector<double> values; // ns for times, bytes for memory
    bool bytes = false;
    QString error;
};

using Run = QMap<QString, Samples>;

enum class GoalKind { Ratio, SubjectAtMost, Growth };

struct Figure
{
    const char* label;
    const char* subject;
    const char* baseline;
    GoalKind kind;
    double goal;
};

const Figure kFigures[] = {
    {"ready from cache, 100 items", "ready/module/100", "ready/baseline/100", GoalKind::Ratio, 2.0},
    {"ready from cache, 1,000 items", "ready/module/1000", "ready/baseline/1000", GoalKind::Ratio,
     2.0},
    {"ready from cache, 10,000 items", "ready/module/10000", "ready/baseline/10000",
     GoalKind::Ratio, 2.0},
    {"first tip", "firsttip/module", "firsttip/baseline", GoalKind::Ratio, 4.0},
    {"carousel step", "carousel/module", "carousel/baseline", GoalKind::Ratio, 1.5},
    {"picture hit", "picture/module", "picture/baseline", GoalKind::Ratio, 2.0},
    {"GUI-thread stall (longest gap)", "stall/module", "stall/baseline", GoalKind::SubjectAtMost,
     4e6},
    {"memory per strip", "memory/strip", "memory/baseline", GoalKind::Ratio, 2.0},
    {"memory per strip, bare tree", "memory/strip", "memory/baretree", GoalKind::Ratio, 1.3},
    {"growth: ready ratio 10,000 / 100", "ready/module/10000", "ready/module/100", GoalKind::Growth,
     1.2},
};

double toNs(double value, const QString& unit)
{
    if (unit == QLatin1String("us"))
        return value * 1e3;
    if (unit == QLatin1String("ms"))
        return value * 1e6;
    if (unit == QLatin1String("s"))
        return value * 1e9;
    return value;
}

// "ready/module/100/manual_time" and "…/iterations:200/…" name the figure "ready/module/100".
QString figureName(const QJsonObject& entry)
{
    QString name = entry.value(QLatin1String("run_name")).toString();
    if (name.isEmpty())
        name = entry.value(QLatin1String("name")).toString();
    QStringList kept;
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part.contains(QLatin1Char(':')) || part == QLatin1String("manual_time")
            || part == QLatin1String("real_time"))
            continue;
        kept << part;
    }
    return kept.join(QLatin1Char('/'));
}

void readFile(const QString& path, Run* run)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Google Benchmark writes the spread of a constant counter as NaN, which JSON lacks.
    QByteArray json = file.readAll();
    json.replace(": NaN", ": null")
        .replace(": -Infinity", ": null")
        .replace(": Infinity", ": null");
    const QJsonArray entries
        = QJsonDocument::fromJson(json).object().value(QLatin1String("benchmarks")).toArray();
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        const QString name = figureName(entry);
        Samples& samples = (*run)[name];
        if (entry.value(QLatin1String("error_occurred")).toBool()) {
            samples.error = entry.value(QLatin1String("error_message")).toString();
            continue;
        }
        if (entry.value(QLatin1String("run_type")).toString() != QLatin1String("iteration"))
            continue;
        if (entry.contains(QLatin1String("value"))) {
            const QString unit = entry.value(QLatin1String("unit")).toString();
            samples.bytes = unit == QLatin1String("B");
            const double raw = entry.value(QLatin1String("value")).toDouble();
            samples.values.append(samples.bytes ? raw : toNs(raw, unit));
        } else {
            samples.values.append(toNs(entry.value(QLatin1String("real_time")).toDouble(),
                                       entry.value(QLatin1String("time_unit")).toString()));
        }
    }
}

double quantile(QVector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const double position = q * (values.size() - 1);
    const int low = int(position);
    const int high = std::min(low + 1, int(values.size()) - 1);
    return values[low] + (values[high] - values[low]) * (position - low);
}

double median(const Samples& samples)
{
    return quantile(samples.values, 0.5);
}

QString amount(double value, bool bytes)
{
    if (bytes)
        return value >= 1024 ? QStringLiteral("%1 KiB").arg(value / 1024, 0, 'f', 1)
                             : QStringLiteral("%1 B").arg(value, 0, 'f', 0);
    if (value >= 1e6)
        return QStringLiteral("%1 ms").arg(value / 1e6, 0, 'f', 2);
    if (value >= 1e3)
        return QStringLiteral("%1 us").arg(value / 1e3, 0, 'f', 2);
    return QStringLiteral("%1 ns").arg(value, 0, 'f', 1);
}

// Half the interquartile range, as a share of the median.
QString spread(const Samples& samples)
{
    const double mid = median(samples);
    if (mid == 0)
        return QStringLiteral("-");
    const double half = (quantile(samples.values, 0.75) - quantile(samples.values, 0.25)) / 2;
    return QStringLiteral("±%1%").arg(100 * half / mid, 0, 'f', 1);
}

struct Row
{
    QStringList cells;
    QString note;
};

Row makeRow(const Figure& figure, const QString& zone, const Run& run)
{
    const Samples subject = run.value(QLatin1String(figure.subject));
    const Samples baseline = run.value(QLatin1String(figure.baseline));
    QString goal;
    switch (figure.kind) {
    case GoalKind::Ratio:
        goal = QStringLiteral("<= %1x").arg(figure.goal);
        break;
    case GoalKind::SubjectAtMost:
        goal = QStringLiteral("<= %1").arg(amount(figure.goal, false));
        break;
    case GoalKind::Growth:
        goal = QStringLiteral("<= %1x").arg(figure.goal);
        break;
    }
    Row row;
    const QString missing = !subject.error.isEmpty()    ? subject.error
                            : !baseline.error.isEmpty() ? baseline.error
                            : subject.values.isEmpty() || baseline.values.isEmpty()
                                ? QStringLiteral("no samples")
                                : QString();
    const auto notMeasured = [&](const QString& note) {
        row.cells = QStringList{QLatin1String(figure.label),
                                zone,
                                QStringLiteral("-"),
                                QStringLiteral("-"),
                                QStringLiteral("-"),
                                QStringLiteral("-"),
                                goal,
                                QStringLiteral("not measured")};
        row.note = note;
        return row;
    };
    if (!missing.isEmpty())
        return notMeasured(missing);

    double ratio = median(subject) / median(baseline);
    bool met = ratio <= figure.goal;
    QString shown = amount(median(subject), subject.bytes);
    QString base = amount(median(baseline), baseline.bytes);
    QString spreadText = spread(subject);
    if (figure.kind == GoalKind::SubjectAtMost) {
        met = median(subject) <= figure.goal;
        // An absolute goal sits near what a busy machine does with no module at all: the ranges
        // of both tell the figure from the noise.
        row.note = QStringLiteral("%1 runs, range %2 to %3; baseline range %4 to %5, spread %6")
                       .arg(subject.values.size())
                       .arg(amount(quantile(subject.values, 0), false),
                            amount(quantile(subject.values, 1), false),
                            amount(quantile(baseline.values, 0), false),
                            amount(quantile(baseline.values, 1), false), spread(baseline));
    } else if (figure.kind == GoalKind::Growth) {
        // The per-item cost of the module, relative to its baseline, at the two sizes.
        const Samples big = run.value(QStringLiteral("ready/baseline/10000"));
        const Samples small = run.value(QStringLiteral("ready/baseline/100"));
        if (big.values.isEmpty() || small.values.isEmpty())
            return notMeasured(QStringLiteral("no baseline samples"));
        ratio = (median(subject) / median(big)) / (median(baseline) / median(small));
        met = ratio <= figure.goal;
        shown = amount(median(subject) / 10000, false) + QStringLiteral("/item");
        base = amount(median(baseline) / 100, false) + QStringLiteral("/item");
        spreadText = QStringLiteral("-");
    }
    row.cells = QStringList{QLatin1String(figure.label),
                            zone,
                            QStringLiteral("%1x").arg(ratio, 0, 'f', 2),
                            shown,
                            spreadText,
                            base,
                            goal,
                            met ? QStringLiteral("yes") : QStringLiteral("NO")};
    return row;
}

void printTable(const QVector<Row>& rows)
{
    const QStringList header{QStringLiteral("figure"), QStringLiteral("TZ"),
                             QStringLiteral("ratio"),  QStringLiteral("median"),
                             QStringLiteral("spread"), QStringLiteral("baseline median"),
                             QStringLiteral("goal"),   QStringLiteral("met")};
    QVector<int> widths(header.size());
    for (int i = 0; i < header.size(); ++i)
        widths[i] = header[i].size();
    for (const Row& row : rows) {
        for (int i = 0; i < row.cells.size(); ++i)
            widths[i] = std::max(widths[i], int(row.cells[i].size()));
    }
    const auto line = [&widths](const QStringList& cells) {
        QString text = QStringLiteral("|");
        for (int i = 0; i < cells.size(); ++i)
            text += QLatin1Char(' ') + cells[i].leftJustified(widths[i]) + QStringLiteral(" |");
        std::printf("%s\n", qPrintable(text));
    };
    line(header);
    QStringList rule;
    for (int width : widths)
        rule << QString(width, QLatin1Char('-'));
    line(rule);
    for (const Row& row : rows)
        line(row.cells);
    for (const Row& row : rows) {
        if (!row.note.isEmpty())
            std::printf("%s (TZ %s): %s\n", qPrintable(row.cells[0]), qPrintable(row.cells[1]),
                        qPrintable(row.note));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QVector<QPair<QString, Run>> runs;
    for (const QString& argument : app.arguments().mid(1)) {
        const int split = argument.indexOf(QLatin1Char('='));
        if (split <= 0) {
            std::fprintf(stderr, "usage: kvesk_bench_table LABEL=DIR [LABEL=DIR ...]\n");
            return 2;
        }
        Run run;
        const QDir dir(argument.mid(split + 1));
        const QStringList files = dir.entryList(QStringList{QStringLiteral("*.json")}, QDir::Files);
        for (const QString& file : files)
            readFile(dir.filePath(file), &run);
        runs.append({argument.left(split), run});
    }
    QVector<Row> rows;
    for (const Figure& figure : kFigures) {
        for (const auto& run : qAsConst(runs))
            rows.append(makeRow(figure, run.first, run.second));
    }
    printTable(rows);
    return 0;
}
