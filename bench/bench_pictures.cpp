// The picture request of a carousel step when the picture is held in memory, beside two
// QMap<QString, …> look-ups with the same keys.

#include "kbenchconfig.h"

#include "pictures/konlinepictureloader.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QMap>

namespace {

// The list is built on the first call and shared by both benchmarks, so they work from the same
// URLs, and first() picks the same picture in each.
const QStringList& pictureNames()
{
    static const QStringList names{QStringLiteral("welcome"), QStringLiteral("rocket"),
                                   QStringLiteral("ruler"),   QStringLiteral("page"),
                                   QStringLiteral("grid"),    QStringLiteral("formula"),
                                   QStringLiteral("outline"), QStringLiteral("slides")};
    return names;
}

const QString kSuffix = QStringLiteral("svg");

// The floor for a request: URL to key, then key to bytes. Hashing happens while the maps are
// filled, outside the timed loop, so an iteration pays for two look-ups alone.
void pictureBaseline(benchmark::State& state)
{
    QMap<QString, QString> keys;
    QMap<QString, QByteArray> datas;
    for (const QString& name : pictureNames()) {
        const QString url = KBenchConfig::unreachablePictureUrl(name);
        const QString key = QString::fromLatin1(
            QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
        keys.insert(url, key);
        datas.insert(key, KBenchConfig::samplePicture(name));
    }
    const QString url = KBenchConfig::unreachablePictureUrl(pictureNames().first());
    for (auto _ : state) {
        const QByteArray bytes = datas.value(keys.value(url));
        benchmark::DoNotOptimize(bytes.constData());
    }
}

void pictureLoader(benchmark::State& state)
{
    KOnlinePictureLoader loader(nullptr);
    for (const QString& name : pictureNames()) {
        const QString url = KBenchConfig::unreachablePictureUrl(name);
        QString reason;
        // Each picture is written to the cache and requested once before timing starts, so the
        // loop measures repeat requests for a URL the loader has already served.
        if (!KBenchConfig::writeCachedPicture(url, kSuffix, KBenchConfig::samplePicture(name))
            || loader.getPicture(url, kSuffix, &reason).isNull()) {
            state.SkipWithError("the picture is not served from the cache");
            // The return keeps the timed loop from running after the error is set; the table then
            // prints the message in place of a figure.
            return;
        }
    }
    const QString url = KBenchConfig::unreachablePictureUrl(pictureNames().first());
    for (auto _ : state) {
        QString reason;
        const QByteArray bytes = loader.getPicture(url, kSuffix, &reason);
        benchmark::DoNotOptimize(bytes.constData());
    }
}

} // namespace

// Both names must match the subject and baseline strings of the "picture hit" entry in the table
// program, or that row reads "no samples".
BENCHMARK(pictureBaseline)->Name("picture/baseline");
BENCHMARK(pictureLoader)->Name("picture/module");
