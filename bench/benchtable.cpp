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
#include <cmath>
#include <cstdio>

namespace {

// What one run holds for one figure name, gathered over repetitions and over the files of a
// directory. A non-empty error outranks the values: the figure is then reported as not measured
// even if some samples were taken.
struct Samples
{
    QVector<double> values; // ns for times, bytes for memory, instructions for counts
    QString unit = QStringLiteral("ns");
    QString error;
};

using Run = QMap<QString, Samples>;

// Decides how makeRow() compares subject with baseline, what the ratio column holds and whether a
// verdict is printed.
enum class GoalKind {
    // The subject's median divided by the baseline's must not exceed the goal.
    Ratio,
    // The subject's worst sample at most the goal above the baseline's worst.
    WorstAboveBaseline,
    // Printed beside the others without a goal of its own.
    Reference,
    // The module's own cost per item between the two sizes: what it adds over its baseline at
    // the larger size, less what it adds at the smaller, per added item. Printed as a reference.
    OwnCostPerItem,
};

// One row of the table per run. Subject and baseline must be spelled exactly as figureName()
// returns them, since they serve as map keys. The goal is a factor for Ratio and nanoseconds for
// WorstAboveBaseline; the other two kinds print no goal value, so theirs is 0.
struct Figure
{
    const char* label;
    const char* subject;
    const char* baseline;
    GoalKind kind;
    double goal;
};

// Ready figures are named items/date shape: 0 for campaigns of shared dates, 1 for dates of
// each item's own.
const Figure kFigures[] = {
    {"first tip painted from exec, wall", "firsttip-exec/module", "firsttip-exec/bare",
     GoalKind::Ratio, 1.05},
    {"first tip painted from exec, instructions", "firsttip-ir/module", "firsttip-ir/bare",
     GoalKind::Ratio, 1.03},
    {"cold: first factory ready from the cache", "firsttip-cold/ready/module",
     "firsttip-cold/ready/bare", GoalKind::Reference, 0},
    {"cold: first strip, made to painted", "firsttip-cold/strip/module", "firsttip-cold/strip/bare",
     GoalKind::Reference, 0},
    {"warm ready, 100 items, campaign dates", "ready/module/100/0", "ready/baseline/100/0",
     GoalKind::Ratio, 2.0},
    {"warm ready, 1,000 items, campaign dates", "ready/module/1000/0", "ready/baseline/1000/0",
     GoalKind::Ratio, 2.0},
    {"warm ready, 10,000 items, campaign dates", "ready/module/10000/0", "ready/baseline/10000/0",
     GoalKind::Ratio, 2.0},
    {"warm ready, 100 items, own dates", "ready/module/100/1", "ready/baseline/100/1",
     GoalKind::Ratio, 2.0},
    {"warm ready, 1,000 items, own dates", "ready/module/1000/1", "ready/baseline/1000/1",
     GoalKind::Ratio, 2.0},
    {"warm ready, 10,000 items, own dates", "ready/module/10000/1", "ready/baseline/10000/1",
     GoalKind::Ratio, 2.0},
    {"growth: own cost per item, campaign dates", "ready/module/10000/0", "ready/module/100/0",
     GoalKind::OwnCostPerItem, 0},
    {"growth: own cost per item, own dates", "ready/module/10000/1", "ready/module/100/1",
     GoalKind::OwnCostPerItem, 0},
    {"warm first tip, strip made", "firsttip/module", "firsttip/baseline", GoalKind::Reference, 0},
    {"carousel step with its frames (GUI-thread CPU)", "carousel/module", "carousel/baseline",
     GoalKind::Ratio, 1.3},
    {"picture hit", "picture/module", "picture/baseline", GoalKind::Ratio, 2.0},
    {"GUI stall, whole load from a slow service", "stall/module", "stall/baseline",
     GoalKind::WorstAboveBaseline, 4e6},
    {"GUI stall, 100-item reply arrives", "stall/reply/module", "stall/reply/idle",
     GoalKind::WorstAboveBaseline, 4e6},
    {"GUI stall, 1,000-item cache read", "stall/cache/module", "stall/cache/idle",
     GoalKind::WorstAboveBaseline, 4e6},
    {"GUI stall, 512 KiB SVG downloaded", "stall/picture/module", "stall/picture/idle",
     GoalKind::WorstAboveBaseline, 4e6},
    {"memory per strip, 10 strips, two labels", "memory/strip/10", "memory/baseline/10",
     GoalKind::Reference, 0},
    {"memory per strip, 10 strips, bare tree with a picture", "memory/strip/10",
     "memory/baretree/10", GoalKind::Ratio, 1.3},
    {"memory per strip, 100 strips, bare tree with a picture", "memory/strip/100",
     "memory/baretree/100", GoalKind::Ratio, 1.3},
};

// Brings times to nanoseconds so that files with different time units can be compared: 2.5 us
// becomes 2500. Any other unit, "ns" included, passes through unchanged.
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
    // Google Benchmark adds suffixes such as "_median" to the name of an aggregate but not to its
    // run_name, so run_name is preferred. Entries without one fall back to name.
    QString name = entry.value(QLatin1String("run_name")).toString();
    if (name.isEmpty())
        name = entry.value(QLatin1String("name")).toString();
    QStringList kept;
    // Any part with a colon is dropped, so an argument that has to tell two figures apart must be
    // a bare number, as in "ready/module/100/0".
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part.contains(QLatin1Char(':')) || part == QLatin1String("manual_time")
            || part == QLatin1String("real_time"))
            continue;
        kept << part;
    }
    return kept.join(QLatin1Char('/'));
}

// Adds the samples of one file to the run without clearing it, so files that share a figure name
// pool their values. A file that can't be opened, or whose JSON doesn't parse, adds nothing, and
// figures found nowhere else end up as "no samples".
void readFile(const QString& path, Run* run)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Google Benchmark writes the spread of a constant counter as NaN, which JSON lacks.
    QByteArray json = file.readAll();
    // This has to happen before parsing, because one such token makes Qt reject the whole document
    // and every figure in it would be lost.
    json.replace(": NaN", ": null")
        .replace(": -Infinity", ": null")
        .replace(": Infinity", ": null");
    const QJsonArray entries
        = QJsonDocument::fromJson(json).object().value(QLatin1String("benchmarks")).toArray();
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        const QString name = figureName(entry);
        // The look-up creates the entry if it is absent, so a figure whose entries are all skipped
        // below is present with no values. makeRow() treats that the same as an absent name.
        Samples& samples = (*run)[name];
        if (entry.value(QLatin1String("error_occurred")).toBool()) {
            samples.error = entry.value(QLatin1String("error_message")).toString();
            continue;
        }
        // Aggregates such as mean and median are left out, since the quantiles here are computed
        // from single repetitions and summaries would count as extra samples.
        if (entry.value(QLatin1String("run_type")).toString() != QLatin1String("iteration"))
            continue;
        // Two shapes of entry are accepted: one with "value" and "unit", which may be a time,
        // bytes or instructions, and Google Benchmark's own, with "real_time" and "time_unit".
        if (entry.contains(QLatin1String("value"))) {
            const QString unit = entry.value(QLatin1String("unit")).toString();
            const double raw = entry.value(QLatin1String("value")).toDouble();
            const bool counted = unit == QLatin1String("B") || unit == QLatin1String("Ir");
            // The unit belongs to the whole figure, not to a sample, so all entries under one name
            // must measure the same kind of thing. Bytes and instructions are stored raw;
            // everything else is stored in nanoseconds.
            samples.unit = counted ? unit : QStringLiteral("ns");
            samples.values.append(counted ? raw : toNs(raw, unit));
        } else {
            samples.values.append(toNs(entry.value(QLatin1String("real_time")).toDouble(),
                                       entry.value(QLatin1String("time_unit")).toString()));
        }
    }
}

// Interpolates linearly between the two nearest sorted samples. For 1, 2, 4, 8 and q = 0.75 the
// position is 2.25, giving 4 + (8 - 4) * 0.25 = 5. The values must not be empty and q must lie in
// 0 to 1; 0 gives the minimum and 1 the maximum. The vector is taken by value, so sorting leaves
// the caller's order alone.
double quantile(QVector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const double position = q * (values.size() - 1);
    const int low = int(position);
    // At q = 1, and with a single sample, low is already the last index; the clamp keeps high from
    // running one past the end.
    const int high = std::min(low + 1, int(values.size()) - 1);
    return values[low] + (values[high] - values[low]) * (position - low);
}

// With an even number of samples this is the mean of the middle two. The samples must not be
// empty.
double median(const Samples& samples)
{
    return quantile(samples.values, 0.5);
}

// Picks a readable scale: 1536 B prints as "1.5 KiB" and 2500 ns as "2.50 us". Any unit other than
// "B" and "Ir" is taken as nanoseconds. The thresholds test the signed value, so a negative amount
// stays in the smallest unit.
QString amount(double value, const QString& unit)
{
    if (unit == QLatin1String("B"))
        return value >= 1024 ? QStringLiteral("%1 KiB").arg(value / 1024, 0, 'f', 1)
                             : QStringLiteral("%1 B").arg(value, 0, 'f', 0);
    if (unit == QLatin1String("Ir"))
        return QStringLiteral("%1 M Ir").arg(value / 1e6, 0, 'f', 2);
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
    // A zero median would make the share a division by zero.
    if (mid == 0)
        return QStringLiteral("-");
    // With quartiles of 90 and 110 around a median of 100, half is 10 and the text is "±10.0%".
    const double half = (quantile(samples.values, 0.75) - quantile(samples.values, 0.25)) / 2;
    return QStringLiteral("±%1%").arg(100 * half / mid, 0, 'f', 1);
}

// The cells follow the column order of the header in printTable(). The note is printed below the
// table, and an empty one prints nothing.
struct Row
{
    QStringList cells;
    QString note;
};

// Compares one figure within one run. Both sides come from the same run, so a ratio never mixes
// time zone settings.
Row makeRow(const Figure& figure, const QString& zone, const Run& run)
{
    // value() returns empty Samples for an unknown name, so a benchmark that was not run needs no
    // separate check.
    const Samples subject = run.value(QLatin1String(figure.subject));
    const Samples baseline = run.value(QLatin1String(figure.baseline));
    QString goal;
    // The goal text is made before the samples are checked, because rows that were not measured
    // show it too.
    switch (figure.kind) {
    case GoalKind::Ratio:
        goal = QStringLiteral("<= %1x").arg(figure.goal);
        break;
    case GoalKind::WorstAboveBaseline:
        goal = QStringLiteral("worst <= idle worst + %1")
                   .arg(amount(figure.goal, QStringLiteral("ns")));
        break;
    case GoalKind::Reference:
    case GoalKind::OwnCostPerItem:
        goal = QStringLiteral("reference");
        break;
    }
    Row row;
    // The subject's error comes first, then the baseline's, then the lack of samples on either
    // side. Past this check both sides have at least one value, which quantile() relies on.
    const QString missing = !subject.error.isEmpty()    ? subject.error
                            : !baseline.error.isEmpty() ? baseline.error
                            : subject.values.isEmpty() || baseline.values.isEmpty()
                                ? QStringLiteral("no samples")
                                : QString();
    // Fills the captured row with dashes and returns a copy. The zone and goal stay in place, so
    // the row still lines up with the others.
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

    // These are the cells of a plain median comparison. The WorstAboveBaseline branch builds its
    // own row instead, and the OwnCostPerItem branch overwrites all of them but the goal.
    double ratio = median(subject) / median(baseline);
    bool met = ratio <= figure.goal;
    QString shown = amount(median(subject), subject.unit);
    QString base = amount(median(baseline), baseline.unit);
    QString spreadText = spread(subject);
    if (figure.kind == GoalKind::WorstAboveBaseline) {
        const double worst = quantile(subject.values, 1);
        const double idleWorst = quantile(baseline.values, 1);
        // The verdict rests on the worst samples alone. With a goal of 4 ms, a worst of 7 ms
        // against an idle worst of 2 ms exceeds the allowed 6 ms, so the row shows "+5.00 ms" and
        // "NO".
        met = worst <= idleWorst + figure.goal;
        const QString unit = QStringLiteral("ns");
        // The ratio column carries the signed difference of the two worsts here. The sign is added
        // by hand and amount() gets the magnitude, so that a negative difference is scaled to us
        // or ms as well.
        row.cells = QStringList{QLatin1String(figure.label),
                                zone,
                                QStringLiteral("%1%2")
                                    .arg(worst >= idleWorst ? "+" : "-")
                                    .arg(amount(std::abs(worst - idleWorst), unit)),
                                QStringLiteral("worst %1, median %2")
                                    .arg(amount(worst, unit), amount(median(subject), unit)),
                                spreadText,
                                QStringLiteral("worst %1, median %2")
                                    .arg(amount(idleWorst, unit), amount(median(baseline), unit)),
                                goal,
                                met ? QStringLiteral("yes") : QStringLiteral("NO")};
        // The number of rounds is the subject's; the idle side may have another.
        row.note = QStringLiteral("%1 rounds, range %2 to %3; idle range %4 to %5")
                       .arg(subject.values.size())
                       .arg(amount(quantile(subject.values, 0), unit), amount(worst, unit),
                            amount(quantile(baseline.values, 0), unit), amount(idleWorst, unit));
        return row;
    } else if (figure.kind == GoalKind::OwnCostPerItem) {
        // "ready/module/10000/1" against "ready/baseline/10000/1", and the same at 100 items.
        const QString subjectName = QLatin1String(figure.subject);
        // For this kind the figure's baseline is the module at the smaller size, not a baseline
        // benchmark. The two real baselines are found by swapping the middle part of each name, so
        // four figures must be present in the run.
        const QString baselineName = QLatin1String(figure.baseline);
        const Samples big = run.value(
            QString(subjectName).replace(QLatin1String("/module/"), QLatin1String("/baseline/")));
        const Samples small = run.value(
            QString(baselineName).replace(QLatin1String("/module/"), QLatin1String("/baseline/")));
        // The earlier check covered only the two module figures, and median() can't take an empty
        // set.
        if (big.values.isEmpty() || small.values.isEmpty())
            return notMeasured(QStringLiteral("no baseline samples"));
        // The item count is read from the third part of the name, so "ready/module/10000/1" gives
        // 10000. The two sizes must differ, as their difference is the divisor below.
        const double bigItems = subjectName.section(QLatin1Char('/'), 2, 2).toDouble();
        const double smallItems = baselineName.section(QLatin1Char('/'), 2, 2).toDouble();
        // Subtracting the baseline leaves what the module adds, and subtracting the two sizes
        // cancels any cost that doesn't grow with the items. With medians of 6 ms against 4 ms at
        // 10,000 items and 60 us against 40 us at 100, the module adds 2,000,000 and 20,000 ns:
        // 1,980,000 / 9,900 = 200 ns per item. The baseline grows by 3,960,000 / 9,900 = 400 ns,
        // so the ratio is 0.50.
        const double ownBig = median(subject) - median(big);
        const double ownSmall = median(baseline) - median(small);
        const double perItem = (ownBig - ownSmall) / (bigItems - smallItems);
        const double baselinePerItem = (median(big) - median(small)) / (bigItems - smallItems);
        ratio = perItem / baselinePerItem;
        met = true;
        shown = amount(perItem, subject.unit) + QStringLiteral("/item");
        base = amount(baselinePerItem, subject.unit) + QStringLiteral("/item");
        // The result combines four medians, so the subject's own spread would not describe it.
        spreadText = QStringLiteral("-");
    }
    if (figure.kind == GoalKind::Reference || figure.kind == GoalKind::OwnCostPerItem) {
        row.cells = QStringList{QLatin1String(figure.label),
                                zone,
                                QStringLiteral("%1x").arg(ratio, 0, 'f', 2),
                                shown,
                                spreadText,
                                base,
                                goal,
                                QStringLiteral("-")};
        return row;
    }
    // Only Ratio figures get this far. The verdict uses the unrounded ratio, so 2.004 against a
    // goal of 2 prints "2.00x" beside "NO".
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

// Needs all rows at once, since each column is as wide as its widest cell, header included.
void printTable(const QVector<Row>& rows)
{
    const QStringList header{QStringLiteral("figure"), QStringLiteral("TZ"),
                             QStringLiteral("ratio"),  QStringLiteral("median"),
                             QStringLiteral("spread"), QStringLiteral("baseline median"),
                             QStringLiteral("goal"),   QStringLiteral("met")};
    // Widths are counted in QString characters and the padding is added before conversion to
    // bytes, so a "±" takes one column whatever its encoded length.
    QVector<int> widths(header.size());
    for (int i = 0; i < header.size(); ++i)
        widths[i] = header[i].size();
    for (const Row& row : rows) {
        for (int i = 0; i < row.cells.size(); ++i)
            widths[i] = std::max(widths[i], int(row.cells[i].size()));
    }
    // Indexes widths by cell position, so a row may not have more cells than the header.
    const auto line = [&widths](const QStringList& cells) {
        QString text = QStringLiteral("|");
        for (int i = 0; i < cells.size(); ++i)
            text += QLatin1Char(' ') + cells[i].leftJustified(widths[i]) + QStringLiteral(" |");
        std::printf("%s\n", qPrintable(text));
    };
    line(header);
    // The row of dashes goes through the same function as the data, which makes the output a valid
    // Markdown table.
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

// The label of each argument fills the TZ column. An unreadable or empty directory still gets its
// rows, marked as not measured, and the exit code is 0 even when goals are missed; only a
// malformed argument gives 2.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QVector<QPair<QString, Run>> runs;
    for (const QString& argument : app.arguments().mid(1)) {
        const int split = argument.indexOf(QLatin1Char('='));
        // Rejects both a missing "=" (-1) and an empty label (0). The first "=" splits the
        // argument, so the directory itself may contain more.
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
    // Figures form the outer loop, so the rows of one figure under the different labels stand next
    // to each other.
    for (const Figure& figure : kFigures) {
        for (const auto& run : qAsConst(runs))
            rows.append(makeRow(figure, run.first, run.second));
    }
    printTable(rows);
    return 0;
}
