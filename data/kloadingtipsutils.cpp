#include "kloadingtipsutils.h"

#include "orvlite/kpluginmanager.h"
#include "orvlite/krtdirs.h"
#include "orvlite/kxloggerlite.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>

#include <cerrno> // program_invocation_name
#endif

namespace {

const std::wstring kModuleName = L"kveskloadingtips";

// The file of the module that holds this code (the shared module, or the program that links the
// module's code statically), found by an address inside it.
QString moduleFilePath()
{
#ifdef Q_OS_WIN
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
                                | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&moduleFilePath), &module))
        return QString();
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return QString();
    return QString::fromWCharArray(path, int(length));
#else
    Dl_info info = {};
    if (dladdr(reinterpret_cast<void*>(&moduleFilePath), &info) == 0 || !info.dli_fname)
        return QString();
    // Linked into a program, the name is argv[0] as typed (found through PATH, or a link);
    // the kernel knows the real file.
    if (program_invocation_name && qstrcmp(info.dli_fname, program_invocation_name) == 0)
        return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFile::decodeName(info.dli_fname);
#endif
}

QString moduleFileDirectory()
{
    const QString file = moduleFilePath();
    return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

// Resolved while the module is being loaded: the host may have given a name relative to its
// working folder, and may change that folder before it first calls us.
const QString g_directoryAtLoad = moduleFileDirectory();

} // namespace

QString moduleDirectory()
{
    static QMutex mutex;
    static QString directory = g_directoryAtLoad;
    const QMutexLocker locker(&mutex);
    if (directory.isEmpty())
        directory = moduleFileDirectory();
    return directory;
}

void pinModule()
{
    // Once per process: a pin holds until exit, and every further one would only take another
    // reference.
    static const bool pinned = [] {
#ifdef Q_OS_WIN
        HMODULE module = nullptr;
        return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
                                      | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                  reinterpret_cast<LPCWSTR>(&pinModule), &module)
               != 0;
#else
        Dl_info info = {};
        // The handle is left open on purpose; RTLD_NODELETE makes later closes keep the mapping.
        return dladdr(reinterpret_cast<void*>(&pinModule), &info) != 0 && info.dli_fname
               && dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
    }();
    Q_UNUSED(pinned)
}

QString pluginDataDirectory()
{
    static const QString directory = [] {
        QString path = krt::dirs::officeData(false) + QDir::separator()
                             + QLatin1String("kveskloadingtips");
        QDir dir;
        if (!dir.exists(path))
            dir.mkdir(path);
        return path;
    }();
    return directory;
}

QString configCacheFilePath()
{
    return QDir::toNativeSeparators(pluginDataDirectory() + QDir::separator()
                                    + QLatin1String("_loadingtips.dat"));
}

QString pluginVersion()
{
    KPluginManager* manager = KPluginManager::getInstance();
    if (!manager)
        return QString();
    KPlugin* plugin = manager->getPlugin(QStringLiteral("kveskloadingtips"));
    if (!plugin)
        return QString();
    return plugin->getProp(QStringLiteral("version")).toString();
}

namespace KLoadingTipsLog {

void info(const QString& line)
{
    KxLoggerLite::writeInfo(kModuleName, line.toStdWString());
}

void warning(const QString& line)
{
    KxLoggerLite::writeWarning(kModuleName, line.toStdWString());
}

void error(const QString& line)
{
    KxLoggerLite::writeError(kModuleName, line.toStdWString());
}

} // namespace KLoadingTipsLog

bool isWithinInterval(const QDateTime& stamp, const QDateTime& now, qint64 intervalMs)
{
    if (stamp.isNull())
        return false;
    const qint64 age = stamp.msecsTo(now);
    return age <= intervalMs && age >= -intervalMs;
}
