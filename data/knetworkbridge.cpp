#include "knetworkbridge.h"

#include "kloadingtipsutils.h"

#include "kmodule/klibrary.h"

#include <QDir>
#include <QLibrary>

namespace {

// Opened once and kept for the process, as the host keeps its libraries: the module keeps
// calling into it. GUI thread only, like every caller.
KNetworkBridge* g_bridge = nullptr;

} // namespace

bool KNetworkBridge::load()
{
    // First the host's answer: it may have no network library, or have declared it unavailable.
    if (!kmodule::KLibrary::load(QStringLiteral("knetwork")))
        return false;
    if (g_bridge)
        return true;
    // By absolute path only: an empty folder must not turn into a search of the library path.
    const QString directory = moduleDirectory();
    if (directory.isEmpty())
        return false;
    // QLibrary adds the platform's prefix and suffix ("lib….so", "….dll").
    QLibrary companion(QDir(directory).filePath(QStringLiteral("kveskloadingtips_knetwork")));
    if (!companion.load())
        return false;
    const auto entry
        = reinterpret_cast<KNetworkBridgeEntry>(companion.resolve(KNETWORKBRIDGE_ENTRY_NAME));
    g_bridge = entry ? entry() : nullptr;
    return g_bridge;
}

KNetworkBridge* KNetworkBridge::instance()
{
    return g_bridge;
}
