/*
 * Turns a registry key into a QSettings store. fileName() gives the location and open() pairs it
 * with a format, so the platform branches of the two must agree.
 */
#include "kmodulesettings.h"

#include <QDir>
#include <QStandardPaths>

namespace KModuleSettings {

const QString kRegistryKey = QStringLiteral(
    "HKEY_CURRENT_USER\\Software\\Talvest\\Office\\6.0\\plugins\\kveskloadingtips");
const QString kRequestUrl = QStringLiteral("request_url");
const QString kLogEnable = QStringLiteral("log_enable");
const QString kUpdate = QStringLiteral("update");

QString fileName(const QString& registryKey)
{
#ifdef Q_OS_WIN
    return registryKey;
#else
    // Registry key names ignore case; the file names are lower case so that every spelling
    // reaches the same file.
    const QString relative = registryKey.toLower().replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "HKEY_CURRENT_USER\Software\X" ends as "kvesk/registry/hkey_current_user/software/x.ini".
    // The suffix is added after cleanPath() has removed a trailing slash, so a key written with a
    // final backslash reaches the same file.
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                           + QLatin1String("/kvesk/registry/") + relative)
           + QLatin1String(".ini");
#endif
}

std::unique_ptr<QSettings> open(const QString& registryKey)
{
#ifdef Q_OS_WIN
    const QSettings::Format format = QSettings::NativeFormat;
#else
    const QSettings::Format format = QSettings::IniFormat;
#endif
    return std::make_unique<QSettings>(fileName(registryKey), format);
}

} // namespace KModuleSettings
