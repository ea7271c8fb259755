#pragma once

#include <QDateTime>
#include <QString>

// Module-wide helpers: the module's own folder, its data folder and cache file, its version, and
// the lines it writes to the host log.

// Absolute folder of the module's own file as it was loaded, with forward slashes, whatever the
// host's working folder is later. Kept once found; an empty answer is not kept, so a later call
// tries again.
QString moduleDirectory();

// Keeps the module mapped until the process ends, whatever the host unloads: Qt's process-wide
// caches (settings keys, font families, …) keep strings that point into the module's constant
// data, and they are read again until exit.
void pinModule();

// officeData + separator + "kveskloadingtips", created (one level) on the first call of the
// process. The picture loader keeps its "onlinePicture" folder in it too.
QString pluginDataDirectory();

// The configuration cache: pluginDataDirectory() + "/_loadingtips.dat", native separators.
QString configCacheFilePath();

// The "version" property of this plug-in in the host's plug-in manager; empty when absent.
QString pluginVersion();

// Whether a stamp written at an earlier start still counts as recent at now: taken at most
// intervalMs ago, and lying no more than intervalMs ahead. A clock that once ran ahead leaves a
// stamp in the future; past that margin it is stale, so it cannot hold a fetch or a download back
// for years. A null stamp is never recent.
bool isWithinInterval(const QDateTime& stamp, const QDateTime& now, qint64 intervalMs);

// Lines written to the host log whatever "log_enable" says, under the module name.
namespace KLoadingTipsLog {
void info(const QString& line);
void warning(const QString& line);
void error(const QString& line);
} // namespace KLoadingTipsLog
