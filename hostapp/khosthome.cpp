/*
 * Derives the paths of a run from one optional folder. exportEnvironment() passes the folder on
 * through the XDG variables, prepare() creates what is needed on disk, and the file getters only
 * put names together. The getters that ask QStandardPaths see the home through those variables
 * alone, so the export has to come first.
 */
#include "khosthome.h"

#include "orvlite/krtdirs.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>

// Made absolute at once, so a later change of working directory does not move the files. Empty
// stays empty, because QDir would read it as the current directory.
KHostHome::KHostHome(const QString& dir)
    : m_dir(dir.isEmpty() ? QString() : QDir(dir).absolutePath())
{
}

void KHostHome::exportEnvironment() const
{
    if (m_dir.isEmpty())
        return;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir + QLatin1String("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir + QLatin1String("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir + QLatin1String("/cache")));
}

bool KHostHome::prepare(QString* error) const
{
    if (!m_dir.isEmpty())
        krt::dirs::setOfficeDataRoot(m_dir + QLatin1String("/office"));
    // The module creates only its own folder below the office data folder.
    const QString officeData = krt::dirs::officeData(false);
    for (const QString& folder : {officeData, runDirectory()}) {
        if (!QDir().mkpath(folder)) {
            // mkpath() ends at the mkdir() that failed, whose errno is the system's reason.
            const QString reason = qt_error_string(errno);
            *error = QStringLiteral("cannot create the folders below %1: %2; choose a folder "
                                    "where you may write with --home DIR")
                         .arg(m_dir.isEmpty() ? folder : m_dir, reason);
            return false;
        }
    }
    return true;
}

QString KHostHome::logFile() const
{
    return runDirectory() + QLatin1String("/host.log");
}

QString KHostHome::eventsFile() const
{
    return runDirectory() + QLatin1String("/events.jsonl");
}

// Does not look at m_dir: with the home /tmp/h it gives /tmp/h/config/kvesk/kvesk-host.ini only
// once exportEnvironment() has set XDG_CONFIG_HOME.
QString KHostHome::hostSettingsFile() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QLatin1String("/kvesk/kvesk-host.ini");
}

QString KHostHome::runDirectory() const
{
    if (!m_dir.isEmpty())
        return m_dir;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QLatin1String("/kvesk/kvesk-host");
}
