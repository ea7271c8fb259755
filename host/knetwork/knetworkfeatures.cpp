#include "knetworkfeatures.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace knetwork {

namespace {

// Features may be asked for from any thread; the host switches them from its own.
struct FeatureTable
{
    QMutex mutex;
    QHash<QString, bool> supported{{QStringLiteral("download"), true}};
};

FeatureTable& features()
{
    static FeatureTable table;
    return table;
}

} // namespace

bool isSupported(const QString& feature)
{
    FeatureTable& table = features();
    const QMutexLocker locker(&table.mutex);
    return table.supported.value(feature, false);
}

void setFeatureSupported(const QString& feature, bool supported)
{
    FeatureTable& table = features();
    const QMutexLocker locker(&table.mutex);
    table.supported.insert(feature, supported);
}

} // namespace knetwork
