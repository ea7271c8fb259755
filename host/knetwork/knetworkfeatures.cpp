/*
 * Holds process-wide feature switches and default transfer bounds. The table is read and written
 * under its mutex and the two bounds are atomics, so callers need no lock of their own.
 * KNetworkManager copies the bounds when constructed, so a later change misses existing managers.
 */
#include "knetworkfeatures.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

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

std::atomic<int> g_defaultTimeoutMs{kDefaultTransferTimeoutMs};
std::atomic<int> g_defaultDeadlineMs{kDefaultTransferDeadlineMs};

} // namespace

bool isSupported(const QString& feature)
{
    FeatureTable& table = features();
    const QMutexLocker locker(&table.mutex);
    // A name that was never set reads as unsupported.
    return table.supported.value(feature, false);
}

void setFeatureSupported(const QString& feature, bool supported)
{
    FeatureTable& table = features();
    const QMutexLocker locker(&table.mutex);
    table.supported.insert(feature, supported);
}

void setDefaultTransferTimeout(int msecs)
{
    // Zero or less keeps the old value: after 5000, passing 0 leaves 5000.
    if (msecs > 0)
        g_defaultTimeoutMs = msecs;
}

int defaultTransferTimeout()
{
    return g_defaultTimeoutMs;
}

void setDefaultTransferDeadline(int msecs)
{
    if (msecs > 0)
        g_defaultDeadlineMs = msecs;
}

int defaultTransferDeadline()
{
    return g_defaultDeadlineMs;
}

} // namespace knetwork
