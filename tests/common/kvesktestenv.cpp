/*
 * Points the process's home, XDG folders and office data root into one temporary directory, and
 * filters the host log down to one module's lines. The directory comes from home(), and init()
 * fills the environment from it, so init() has to run before any code that reads those variables
 * or keeps a path. Between tests resetStores() empties the stores, while the directory itself
 * lasts as long as the process.
 */
#include "kvesktestenv.h"

#include "orvlite/krtdirs.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace KveskTestEnv {

namespace {
QTemporaryDir* home()
{
    // Created on the first call and deleted with its contents when statics are destroyed at exit.
    // The random suffix keeps test programs that run at the same time apart.
    static QTemporaryDir dir(QDir::tempPath() + QLatin1String("/kvesk-test-XXXXXX"));
    return &dir;
}
} // namespace

void init()
{
    const QString root = home()->path();
    for (const char* sub : {"config", "data", "cache", "runtime"})
        QDir(root).mkpath(QLatin1String(sub));
    qputenv("HOME", root.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", configDir().toLocal8Bit());
    qputenv("XDG_DATA_HOME", dataDir().toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (root + QLatin1String("/cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (root + QLatin1String("/runtime")).toLocal8Bit());
    // The XDG rules want the runtime folder open to its owner only (0700), and QStandardPaths
    // checks this.
    QFile::setPermissions(root + QLatin1String("/runtime"), QFile::ReadOwner | QFile::WriteOwner
                                                                 | QFile::ExeOwner);
    krt::dirs::setOfficeDataRoot(root + QLatin1String("/office"));
    QDir(root).mkpath(QStringLiteral("office"));
}

QString homeDir()
{
    return home()->path();
}

QString configDir()
{
    return homeDir() + QLatin1String("/config");
}

QString dataDir()
{
    return homeDir() + QLatin1String("/data");
}

QString officeDataDir()
{
    return krt::dirs::officeData(false);
}

QString pluginDataDir()
{
    return officeDataDir() + QLatin1String("/kveskloadingtips");
}

QStringList moduleLines()
{
    QStringList texts;
    for (const KxLoggerLite::Line& line : KxLoggerLite::lines()) {
        if (line.module == QLatin1String("kveskloadingtips"))
            texts << line.text;
    }
    return texts;
}

QStringList moduleLines(KxLoggerLite::Level level)
{
    QStringList texts;
    for (const KxLoggerLite::Line& line : KxLoggerLite::lines()) {
        if (line.level == level && line.module == QLatin1String("kveskloadingtips"))
            texts << line.text;
    }
    return texts;
}

void resetStores()
{
    QDir(configDir() + QLatin1String("/kvesk")).removeRecursively();
    // Keep the module's data folder itself: it is created once per process.
    QDir plugin(pluginDataDir());
    // Hidden entries are listed so that dot files go too. Without NoDotAndDotDot the loop would
    // reach ".." and remove the parent folder recursively. The list is complete before the first
    // removal, so deleting does not disturb the iteration.
    const auto entries = plugin.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace KveskTestEnv
