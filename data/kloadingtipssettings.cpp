/*
 * Maps registry-style key paths to QSettings storage, the registry itself on Windows and a tree of
 * ini files elsewhere, and moves writes off the calling thread. fileName() and format() belong
 * together whenever a key is opened. Writes go to the host's scheduler first and happen in place
 * only when it takes no task.
 */
#include "kloadingtipssettings.h"

#include "kloadingtipssettingsflush.h"

#include "orvlite/kasyncscheduler.h"
#include "orvlite/kcoreapplication.h"

#include <QDir>
#include <QFile>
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

QStringList subKeyNames(const QString& registryPath)
{
    return QSettings(registryPath, QSettings::NativeFormat).childGroups();
}

void removeSubKey(const QString& registryPath, const QString& name)
{
    QSettings(registryPath, QSettings::NativeFormat).remove(name);
}
#else
QString fileName(const QString& registryPath)
{
    // "HKEY_CURRENT_USER\Software\A\B" → <config>/kvesk/registry/hkey_current_user/software/a/b.ini
    const QString relative = registryPath.toLower().replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The suffix goes on after cleanPath() has dropped a trailing separator, so "A\" gives "a.ini"
    // and not "a/.ini".
    return QDir::cleanPath(root + QLatin1String("/kvesk/registry/") + relative)
           + QLatin1String(".ini");
}

QSettings::Format format()
{
    return QSettings::IniFormat;
}

namespace {
// A key's sub-keys are the files of its folder: "<key>.ini" beside "<key>/<sub-key>.ini".
QString subKeyFolder(const QString& registryPath)
{
    QString path = fileName(registryPath);
    path.chop(int(qstrlen(".ini")));
    return path;
}
} // namespace

// Names come back in lower case for files made through fileName(), and a key without a folder
// gives an empty list. Hidden files count because a sub-key name may begin with a dot.
QStringList subKeyNames(const QString& registryPath)
{
    QStringList names = QDir(subKeyFolder(registryPath))
                            .entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden);
    for (QString& name : names)
        name.chop(int(qstrlen(".ini")));
    return names;
}

void removeSubKey(const QString& registryPath, const QString& name)
{
    QFile::remove(fileName(registryPath + QLatin1Char('\\') + name));
}
#endif

QString pictureKeyPath(const QString& pictureKey)
{
    return kKeyPathUpper + QLatin1Char('\\') + pictureKey;
}

QVariant pictureSubKeyLastDate(const QString& pictureKey)
{
    const QSettings subKey(fileName(pictureKeyPath(pictureKey)), format());
    return subKey.value(kLastDate);
}

QDateTime pictureLastDate(const QSettings& pluginKey, const QString& pictureKey)
{
    const QVariant value = pictureSubKeyLastDate(pictureKey);
    // Valid here means only that the value exists: one that does not convert to a date gives an
    // invalid QDateTime, without a look at the plugin key.
    if (value.isValid())
        return value.toDateTime();
    return pluginKey.value(pictureKey + QLatin1Char('/') + kLastDate, QDateTime()).toDateTime();
}

namespace {

// The task where there is a scheduler to take it; false when settings must be written here.
bool writeInBackground(QSettings& settings, const QVariantMap& values)
{
    // The cast gives null for no application object as well as for one of another class, and both
    // end in a write by the caller.
    KCoreApplication* app = qobject_cast<KCoreApplication*>(QCoreApplication::instance());
    orvlite::KAsyncScheduler* scheduler = app ? app->asyncScheduler() : nullptr;
    return scheduler
           && scheduler->addTask(
               new KLoadingTipsSettingsFlush(settings.fileName(), settings.format(), values));
}

} // namespace

void flush(QSettings& settings)
{
    // The map is empty because values already set on this object are visible at once to other
    // QSettings on the same file in this process.
    if (!writeInBackground(settings, {})) {
        settings.sync();
        return;
    }
    // The object would flush itself from the event loop too, waiting there for the write under
    // way; the task writes its values, and its destructor catches anything set later.
    QCoreApplication::removePostedEvents(&settings, QEvent::UpdateRequest);
}

void storeInBackground(QSettings& settings, const QString& key, const QVariant& value)
{
    // When the task is taken, this object is not changed here, so reading the key straight
    // afterwards may still give the old value. The fallback has set and synced it before
    // returning.
    if (!writeInBackground(settings, {{key, value}})) {
        settings.setValue(key, value);
        settings.sync();
    }
}

QString requestUrlDefault()
{
    // The base URL must be a string literal macro, as the compiler joins the two pieces.
    return QStringLiteral(KVESK_SERVICE_BASE_URL "/client/loading?ver_hash=");
}

} // namespace KLoadingTipsSettings
