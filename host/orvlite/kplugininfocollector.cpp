/*
 * Gathers module names in one process-wide list behind a mutex, each name once, in the order first
 * reported.
 */
#include "kplugininfocollector.h"

#include <mutex>

namespace {

struct Collected
{
    std::mutex mutex;
    QStringList modules;
};

Collected& collected()
{
    static Collected c;
    return c;
}

} // namespace

bool KPluginInfoCollector::collectRunInfoByModuleName(const QString& moduleName)
{
    if (moduleName.isEmpty())
        return false;
    Collected& c = collected();
    const std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.modules.contains(moduleName))
        c.modules.append(moduleName);
    // A name already listed counts as success too; only an empty one gives false.
    return true;
}

QStringList KPluginInfoCollector::collectedModules()
{
    Collected& c = collected();
    const std::lock_guard<std::mutex> lock(c.mutex);
    return c.modules;
}
