#include "kloadingtipssettings.h"

#include "kloadingtipssettingsflush.h"

#include "orvlite/kasyncscheduler.h"
#include "orvlite/kcoreapplication.h"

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

void flush(QSettings& settings)
{
    KCoreApplication* app = qobject_cast<KCoreApplication*>(QCoreApplication::instance());
    orvlite::KAsyncScheduler* scheduler = app ? app->asyncScheduler() : nullptr;
    if (!scheduler
        || !scheduler->addTask(
            new KLoadingTipsSettingsFlush(settings.fileName(), settings.format()))) {
        settings.sync();
        return;
    }
    // The object would flush itself from the event loop too, waiting there for the write under
    // way; the task writes its values, and its destructor catches anything set later.
    QCoreApplication::removePostedEvents(&settings, QEvent::UpdateRequest);
}

QString requestUrlDefault()
{
    return QStringLiteral(KVESK_SERVICE_BASE_URL "/client/loading?ver_hash=");
}

} // namespace KLoadingTipsSettings
