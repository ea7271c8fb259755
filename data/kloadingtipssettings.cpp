#include "kloadingtipssettings.h"

#include <QDir>
#include <QStandardPaths>

namespace KLoadingTipsSettings {

#ifdef Q_OS_WIN
QString fileName(const QString& registryPath)
{
    return registryPath;
}

QSettings::Format format()
{
    return QSettings::NativeFormat;
}
#else
QString fileName(const QString& registryPath)
{
    // "HKEY_CURRENT_USER\Software\A\B" → <config>/kvesk/registry/hkey_current_user/software/a/b.ini
    const QString relative = registryPath.toLower().replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir::cleanPath(root + QLatin1String("/kvesk/registry/") + relative)
           + QLatin1String(".ini");
}

QSettings::Format format()
{
    return QSettings::IniFormat;
}
#endif

QString requestUrlDefault()
{
    return QStringLiteral(KVESK_SERVICE_BASE_URL "/client/loading?ver_hash=");
}

} // namespace KLoadingTipsSettings
