#pragma once

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QStringList>

// Every registry value of the plug-in, with its type and default, and where the registry keys
// live on this platform. Each owner builds its own QSettings on one of the key paths:
//
//     QSettings settings(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPath),
//                        KLoadingTipsSettings::format());
namespace KLoadingTipsSettings {

// The plug-in key. The two spellings name the same key (registry paths ignore case).
inline const QString kKeyPath =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Talvest\\Office\\6.0\\plugins\\kveskloadingtips");
inline const QString kKeyPathUpper =
    QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Talvest\\Office\\6.0\\plugins\\kveskloadingtips");
// Sub-key with the skill positions.
inline const QString kCarouselRecordPath = kKeyPathUpper + QStringLiteral("\\carouselrecord");

// On Windows the registry path itself; elsewhere an INI file under the user's configuration
// folder, named after the lower-cased path so that spellings differing in case meet.
QString fileName(const QString& registryPath);
QSettings::Format format();

// The sub-key of one picture's values, named by its picture key. Outside Windows a sub-key is a
// file of its own beside its key's, so that a download start writes one small file instead of
// the whole plug-in key.
QString pictureKeyPath(const QString& pictureKey);
// The picture's "last_date": from its sub-key, else from a group of that name in the plug-in key
// (where earlier versions kept it outside Windows; on Windows the two are the same sub-key).
QDateTime pictureLastDate(const QSettings& pluginKey, const QString& pictureKey);
// The "last_date" of its sub-key alone; invalid when the sub-key has none.
QVariant pictureSubKeyLastDate(const QString& pictureKey);
// The names of the sub-keys below a key, and the removal of one with all its values.
QStringList subKeyNames(const QString& registryPath);
void removeSubKey(const QString& registryPath, const QString& name);

// Writes what settings holds to disk, on the host's asynchronous scheduler where there is one
// (a flush waits about a millisecond for the disk), else at once. The values are in the store
// already: every QSettings object of the process on that file reads them from the moment they
// were set; only the disk write leaves the caller's thread.
void flush(QSettings& settings);
// Sets key to value and writes the store, both on that scheduler where there is one, else at
// once: a flush under way holds the store's lock until the disk is done, and the caller's thread
// must not wait for it. The other QSettings objects of the process see the value once the task
// has set it.
void storeInBackground(QSettings& settings, const QString& key, const QVariant& value);

// Values of the plug-in key: name, type read, default.
inline const QString kLogEnable = QStringLiteral("log_enable");                // bool, false
inline const QString kDebugClick = QStringLiteral("debug_click");              // bool, false
inline const QString kSloganEnable = QStringLiteral("slogan_enable");          // bool, true
inline const QString kSloganType = QStringLiteral("slogan_type");              // int, 1
inline const QString kDebugDefault = QStringLiteral("debug_default");          // bool, false
inline const QString kRequestUrl = QStringLiteral("request_url");              // string, below
inline const QString kHashValue = QStringLiteral("hash_value");                // string, ""
inline const QString kUpdateDate = QStringLiteral("update_date");              // date-time, null
inline const QString kUpdateInterval = QStringLiteral("update_interval");      // int ms, 7 days
inline const QString kUpdate = QStringLiteral("update");                       // bool, false
inline const QString kOnlinePicEnable = QStringLiteral("onlinepic_enable");    // bool, true
inline const QString kRequestInterval = QStringLiteral("request_interval");    // int ms, 20 h
// In the sub-key named by a picture key.
inline const QString kLastDate = QStringLiteral("last_date");                  // date-time, null
// In the "carouselrecord" sub-key; %1 is an application type.
inline const QString kLastIndexPattern = QStringLiteral("last_index_%1");      // int, 0

constexpr bool kLogEnableDefault = false;
constexpr bool kDebugClickDefault = false;
constexpr bool kSloganEnableDefault = true;
constexpr int kSloganTypeDefault = 1;
constexpr bool kDebugDefaultDefault = false;
QString requestUrlDefault(); // the service base URL of the build + "/client/loading?ver_hash="
constexpr int kUpdateIntervalDefault = 604800000;
constexpr bool kUpdateDefault = false;
constexpr bool kOnlinePicEnableDefault = true;
constexpr int kRequestIntervalDefault = 72000000;
constexpr int kLastIndexDefault = 0;

} // namespace KLoadingTipsSettings
