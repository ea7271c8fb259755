#include "klibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QSet>

#include <map>
#include <memory>
#include <mutex>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kmodule {

namespace {

struct LoaderState
{
    std::mutex mutex;
    QSet<QString> unavailable;
    QString directory;
    // Loaded libraries stay loaded for the life of the process: the module keeps calling them.
    std::map<QString, std::unique_ptr<QLibrary>> loaded;
};

LoaderState& state()
{
    static LoaderState s;
    return s;
}

// The folder of the file this code lives in; the one platform-specific function here.
QString ownDirectory()
{
    static const char anchor = 0; // any address inside this library

#if defined(Q_OS_WIN)
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
                                | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&anchor), &module))
        return QString();
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return QString();
    return QFileInfo(QString::fromWCharArray(path, static_cast<int>(length))).absolutePath();
#else
    Dl_info info;
    if (dladdr(&anchor, &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
}

QString directoryLocked(LoaderState& s)
{
    if (s.directory.isEmpty())
        s.directory = ownDirectory();
    return s.directory;
}

} // namespace

bool KLibrary::load(const QString& name)
{
    // A bare short name only: no path may sneak in through it.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    LoaderState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (s.unavailable.contains(name))
        return false;
    if (s.loaded.count(name))
        return true;
    // QLibrary adds the platform's prefix and suffix ("lib<name>.so", "<name>.dll").
    auto library = std::make_unique<QLibrary>(QDir(directoryLocked(s)).filePath(name));
    if (!library->load())
        return false;
    s.loaded.emplace(name, std::move(library));
    return true;
}

void KLibrary::setUnavailable(const QString& name, bool unavailable)
{
    LoaderState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (unavailable)
        s.unavailable.insert(name);
    else
        s.unavailable.remove(name);
}

bool KLibrary::isUnavailable(const QString& name)
{
    LoaderState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.unavailable.contains(name);
}

void KLibrary::setLibraryDirectory(const QString& dir)
{
    LoaderState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.directory = dir;
}

QString KLibrary::libraryDirectory()
{
    LoaderState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return directoryLocked(s);
}

} // namespace kmodule
