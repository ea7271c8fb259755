/*
 * Collects results and errors in one process-wide JSON array, which writeSamples() wraps in an
 * object under "benchmarks"; the array is not cleared by writing, so a second call would repeat
 * the earlier entries.
 */
#include "kbenchsamples.h"

#include "ksavefile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>

namespace {
QJsonArray g_samples;
} // namespace

void addSample(const QString& name, double value, const QString& unit)
{
    g_samples.append(QJsonObject{{QStringLiteral("name"), name},
                                 {QStringLiteral("run_type"), QStringLiteral("iteration")},
                                 {QStringLiteral("value"), value},
                                 {QStringLiteral("unit"), unit}});
}

void addError(const QString& name, const QString& message)
{
    g_samples.append(QJsonObject{{QStringLiteral("name"), name},
                                 {QStringLiteral("error_occurred"), true},
                                 {QStringLiteral("error_message"), message}});
    std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(message));
}

bool writeSamples(const QString& path)
{
    const QByteArray json
        = QJsonDocument(QJsonObject{{QStringLiteral("benchmarks"), g_samples}}).toJson();
    // A short write counts as failure, here and for the file below.
    if (path.isEmpty())
        return std::fwrite(json.constData(), 1, size_t(json.size()), stdout) == size_t(json.size());
    QSaveFile file(path);
    // The commit is reached only after a full write; otherwise QSaveFile drops its temporary file
    // and leaves an existing file at path as it was.
    return file.open(QIODevice::WriteOnly) && file.write(json) == json.size()
           && commitSaveFile(file);
}
