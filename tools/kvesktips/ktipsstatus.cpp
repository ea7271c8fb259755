/*
 * Reports what the module has stored in a home and predicts where its next start takes the tips
 * from. run() reads the settings, cache, pictures, host events and skill positions first and only
 * then activates the scratch home, because judging the cache runs a parse that may write a
 * setting. From the stored values and that verdict it follows the loader's order of decisions. One
 * moment, m_now, is taken at the start and shared by the date checks, so they cannot disagree with
 * each other.
 */
#include "ktipsstatus.h"

#include "kdocumentcheck.h"
#include "ktipshome.h"
#include "ktipsoptions.h"
#include "ktipspictures.h"

#include "carousel/kskillcarouselinfoprovider.h"
#include "data/kloadingtipssettings.h"
#include "data/kloadingtipsutils.h"
#include "data/kveskloadingtipsconfigloader.h"
#include "orvlite/krtdirs.h"
#include "pictures/kpicturedownloadpolicy.h"
#include "pictures/ksvgpicturecheck.h"
#include "ui/ksvgpixmaprenderer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

using namespace KLoadingTipsSettings;

namespace {

// An invalid time becomes JSON null, so a date that was never stored is not mistaken for an empty
// text.
QJsonValue stamp(const QDateTime& time)
{
    return time.isValid() ? QJsonValue(time.toString(KTipsOptions::kDateFormat)) : QJsonValue();
}

// Must give the same key as the loader, or stamps and files no longer match their URLs: the MD5 of
// the UTF-8 bytes, 16 bytes written as 32 lower-case hex digits.
QString pictureKey(const QString& url)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Separates picture keys from other files and settings groups. Upper-case digits do not match,
// since toHex() writes lower case.
bool isPictureKey(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(text).hasMatch();
}

QJsonObject nextSource(const QString& source, const QString& reason, const QString& message)
{
    return QJsonObject{{QStringLiteral("source"), source},
                       {QStringLiteral("reason"), reason},
                       {QStringLiteral("message"), message}};
}

} // namespace

// A relative home is resolved against the current directory once, here. The folder is used to find
// the host's event log.
KTipsStatus::KTipsStatus(const KTipsHome& scratch, const QString& home)
    : m_scratch(scratch)
    // No home is active without one, so this is the user's own data folder.
    , m_hostFolder(home.isEmpty()
                       ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                             + QLatin1String("/kvesk/kvesk-host")
                       : QDir(home).absolutePath())
{
}

QJsonObject KTipsStatus::run()
{
    m_now = QDateTime::currentDateTime();
    // Opened while the home is still the one to report on. The object keeps its file, so the
    // settings_file entry at the end names that home's store although the scratch home is active
    // by then.
    QSettings settings(fileName(kKeyPathUpper), format());
    const QDateTime updateDate = settings.value(kUpdateDate, QDateTime()).toDateTime();
    // In milliseconds, as addMSecs() below takes it.
    const int interval = settings.value(kUpdateInterval, kUpdateIntervalDefault).toInt();
    const bool update = settings.value(kUpdate, kUpdateDefault).toBool();
    const bool debugDefault = settings.value(kDebugDefault, kDebugDefaultDefault).toBool();
    const int requestInterval = settings.value(kRequestInterval, kRequestIntervalDefault).toInt();
    const bool picturesOn = settings.value(kOnlinePicEnable, kOnlinePicEnableDefault).toBool();
    // These are the values in effect: a key that is not stored shows its default, so the report
    // does not tell the two apart.
    const QJsonObject values{
        {kRequestUrl, settings.value(kRequestUrl, requestUrlDefault()).toString()},
        {kHashValue, settings.value(kHashValue, QString()).toString()},
        {kUpdateDate, stamp(updateDate)},
        {kUpdateInterval, interval},
        {kUpdate, update},
        {kDebugDefault, debugDefault},
        {kOnlinePicEnable, picturesOn},
        {kRequestInterval, requestInterval},
        {kLogEnable, settings.value(kLogEnable, kLogEnableDefault).toBool()},
    };

    // pluginDataDirectory() creates the folder it names; it is asked only once it exists, so
    // this reads and creates nothing.
    const QString officeData = krt::dirs::officeData(false);
    // Without the folder, "cache" holds only "found": false and "pictures" stays empty.
    const bool dataFolderFound
        = QDir(officeData + QDir::separator() + QLatin1String("kveskloadingtips")).exists();
    QJsonObject cache;
    QJsonArray pictures;
    QByteArray cacheBytes;
    bool cacheRead = false;
    if (dataFolderFound) {
        const QString path = configCacheFilePath();
        cache.insert(QStringLiteral("path"), path);
        QFile file(path);
        // Kept apart from the bytes because an empty file is found and then judged, while an
        // unreadable one is not judged at all. The path is reported in both cases.
        if (file.open(QIODevice::ReadOnly)) {
            cacheBytes = file.readAll();
            cacheRead = true;
            cache.insert(QStringLiteral("size"), cacheBytes.size());
            cache.insert(QStringLiteral("modified"), stamp(QFileInfo(path).lastModified()));
        }
        // The bytes are passed on before they are judged; they serve only to turn picture keys
        // back into URLs.
        pictures = readPictures(pluginDataDirectory() + QDir::separator()
                                    + QLatin1String("onlinePicture"),
                                settings, requestInterval, picturesOn, cacheBytes);
    }
    cache.insert(QStringLiteral("found"), cacheRead);
    // Must stay above activate(), or it would read the scratch home's record.
    const QJsonObject skillPositions = readSkillPositions();

    // Everything of the home has been read: the parse may now write its setting, in the
    // temporary home.
    m_scratch.activate();
    bool cacheParses = false;
    if (cacheRead) {
        KDocumentCheck check(QString(), m_now);
        // Only an accepted document gets "applications" and "faults", and "faults" is their number
        // here, not the list.
        const QJsonObject judged = check.run(cacheBytes, false);
        cacheParses = judged.value(QLatin1String("accepted")).toBool();
        cache.insert(QStringLiteral("parses"), cacheParses);
        if (cacheParses) {
            cache.insert(QStringLiteral("applications"),
                         judged.value(QLatin1String("applications")));
            cache.insert(QStringLiteral("faults"),
                         judged.value(QLatin1String("faults")).toArray().size());
        }
    }

    // The order in which the loader decides at its start.
    const bool cacheUsable = cacheParses && !debugDefault;
    // A last fetch at 10:00 with an interval of 3600000 is due at 11:00. Without a recorded fetch
    // this is invalid, but the branches that use it come after the test for that.
    const QDateTime dueAt = updateDate.addMSecs(interval);
    QJsonObject next;
    // The first match wins, so the order decides which reason is given: with "update" set and the
    // cache file missing, the report says "update-set", not "cache-unusable". Any change to the
    // loader's order has to be repeated here.
    if (debugDefault) {
        next = nextSource(QStringLiteral("default"), QStringLiteral("debug-default"),
                          QStringLiteral("\"debug_default\" is set: the cache and every reply "
                                         "are passed over for the default document; a request "
                                         "is still sent at every start"));
    } else if (updateDate.isNull()) {
        next = nextSource(QStringLiteral("service"), QStringLiteral("never-fetched"),
                          QStringLiteral("no fetch is recorded (\"update_date\" is not set)"));
    } else if (!KVeskLoadingTipsConfigLoader::isConfigCurrent(updateDate, interval, m_now)) {
        next = nextSource(QStringLiteral("service"), QStringLiteral("interval-passed"),
                          QStringLiteral("the last fetch is older than \"update_interval\": a "
                                         "fetch has been due since %1")
                              .arg(stamp(dueAt).toString()));
        next.insert(QStringLiteral("due_at"), stamp(dueAt));
    } else if (update) {
        // No "due_at" here or in the next branch, because the fetch happens whatever the interval
        // says.
        next = nextSource(QStringLiteral("service"), QStringLiteral("update-set"),
                          QStringLiteral("\"update\" is set: the next start fetches although the "
                                         "cache is recent"));
    } else if (!cacheUsable) {
        // debug_default is already ruled out at this point, so unusable means that the file was
        // not read or was not accepted.
        next = nextSource(QStringLiteral("service"), QStringLiteral("cache-unusable"),
                          QStringLiteral("the cache is recent but its file is missing or does "
                                         "not parse"));
    } else {
        next = nextSource(QStringLiteral("cache"), QStringLiteral("cache-recent"),
                          QStringLiteral("the cache is recent; the next fetch is due after %1")
                              .arg(stamp(dueAt).toString()));
        next.insert(QStringLiteral("due_at"), stamp(dueAt));
    }
    // An old cache that parses gives "cache"; a home that never fetched and has no cache file
    // gives "default".
    if (next.value(QLatin1String("source")).toString() == QLatin1String("service")) {
        // Where a failed reply leaves the module.
        next.insert(QStringLiteral("fallback"),
                    cacheUsable ? QStringLiteral("cache") : QStringLiteral("default"));
    }

    return QJsonObject{
        {QStringLiteral("settings_file"), settings.fileName()},
        {QStringLiteral("settings_found"), QFileInfo::exists(settings.fileName())},
        {QStringLiteral("office_data"), officeData},
        {QStringLiteral("next"), next},
        {QStringLiteral("settings"), values},
        {QStringLiteral("cache"), cache},
        {QStringLiteral("pictures"), pictures},
        {QStringLiteral("skill_positions"), skillPositions},
    };
}

// Lists the pictures in two passes: first the files in the folder, then the stamps in the settings
// that have no file. The settings are the caller's, opened on the reported home, so this has to
// run before the scratch home is active.
QJsonArray KTipsStatus::readPictures(const QString& folder, QSettings& settings, qint64 intervalMs,
                                     bool picturesOn, const QByteArray& cacheBytes) const
{
    // The loader names each picture by the MD5 of its URL as the cache holds it.
    QMap<QString, QString> urls;
    // Each missing or mistyped level turns into an empty value, so a broken cache yields no URLs
    // and the pictures are still listed. Items that share a URL share one entry.
    const QJsonArray items = QJsonDocument::fromJson(cacheBytes)
                                 .object()
                                 .value(QLatin1String("data"))
                                 .toObject()
                                 .value(QLatin1String("items"))
                                 .toArray();
    for (const QJsonValue& item : items) {
        const QString url = item.toObject().value(QLatin1String("pic_url")).toString();
        if (!url.isEmpty())
            urls.insert(pictureKey(url), url);
    }
    const QMap<QString, QMap<QString, QString>> failures = readFailedDownloads();

    QJsonArray pictures;
    QSet<QString> keysWithFile;
    // Hidden and system files are included, so the list shows everything that lies in the folder.
    const QFileInfoList files
        = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& info : files) {
        // The text before the first dot, so any suffix, even a double one, leads to the same key.
        const QString key = info.fileName().section(QLatin1Char('.'), 0, 0);
        QJsonObject picture{{QStringLiteral("file"), info.fileName()},
                            {QStringLiteral("size"), info.size()}};
        // A file with another kind of name is listed without "key" and "last_date". Remembering
        // the key keeps the second pass from listing the picture again.
        if (isPictureKey(key)) {
            keysWithFile.insert(key);
            picture.insert(QStringLiteral("key"), key);
            picture.insert(QStringLiteral("last_date"), stamp(pictureLastDate(settings, key)));
        }
        QFile file(info.absoluteFilePath());
        // A file that cannot be opened is judged as empty bytes instead of being left out.
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        picture.insert(QStringLiteral("renders"), !renderSvgPixmap(bytes).isNull());
        // Why the strip would not draw it, or draws it without some parts; empty when whole.
        picture.insert(QStringLiteral("check"), KSvgPictureCheck::run(bytes).describe());
        pictures.append(picture);
    }

    // Downloads that were started and never wrote their file; outside Windows the groups are
    // where earlier versions kept the stamps.
    QStringList stamped = subKeyNames(kKeyPathUpper) + settings.childGroups();
    // A key can be in both lists, and would otherwise be reported twice.
    stamped.removeDuplicates();
    // The two lists are simply joined, so sorting is what gives the report a fixed order.
    std::sort(stamped.begin(), stamped.end());
    for (const QString& key : qAsConst(stamped)) {
        // Skips groups that are no pictures, and pictures already listed with their file.
        if (!isPictureKey(key) || keysWithFile.contains(key))
            continue;
        const QDateTime date = pictureLastDate(settings, key);
        const bool due = isPictureDownloadDue(date, m_now, intervalMs);
        // Empty when the cache no longer names the picture; "url" and "last_failure" are then
        // null.
        const QString url = urls.value(key);
        QString nextTry;
        // Pictures switched off come before a due date, in step with "download_due", which is
        // false in that case too. Otherwise a stamp of 10:00 with an interval of 3600000 reads
        // "not before" 11:00 of that day.
        if (!picturesOn)
            nextTry
                = QStringLiteral("never: pictures are off (\"%1\" is false)").arg(kOnlinePicEnable);
        else if (due)
            nextTry = QStringLiteral("at the next start that shows it");
        else
            nextTry
                = QStringLiteral("not before %1")
                      .arg(date.addMSecs(intervalMs).toString(QStringLiteral("yyyy-MM-dd hh:mm")));
        // The test for an empty URL is needed because an event without a "url" field is filed
        // under the empty key; without it, that failure would be shown for every picture whose URL
        // is unknown.
        pictures.append(QJsonObject{
            {QStringLiteral("file"), QJsonValue()},
            {QStringLiteral("key"), key},
            {QStringLiteral("url"), url.isEmpty() ? QJsonValue() : QJsonValue(url)},
            {QStringLiteral("last_date"), stamp(date)},
            {QStringLiteral("last_failure"),
             failures.contains(url) && !url.isEmpty()
                 ? QJsonValue(KTipsPictures::explainFailure(url, failures.value(url)))
                 : QJsonValue()},
            {QStringLiteral("download_due"), due && picturesOn},
            {QStringLiteral("next_try"), nextTry},
        });
    }
    return pictures;
}

// Returns the fields of the last failure for each URL that has not succeeded since. The order of
// lines in the log is taken as the order of events. A log that cannot be opened gives an empty
// map.
QMap<QString, QMap<QString, QString>> KTipsStatus::readFailedDownloads() const
{
    QMap<QString, QMap<QString, QString>> failures;
    QFile file(m_hostFolder + QLatin1String("/events.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return failures;
    while (!file.atEnd()) {
        // Parsed line by line, so a line that is not valid JSON becomes an empty object and is
        // passed over without losing the rest.
        const QJsonObject event = QJsonDocument::fromJson(file.readLine()).object();
        if (event.value(QLatin1String("name")).toString()
            != QLatin1String("doc_open_tips_picturedownload"))
            continue;
        QMap<QString, QString> fields;
        const QJsonObject values = event.value(QLatin1String("fields")).toObject();
        // Only strings keep their value; a number or boolean becomes empty text. A failure is
        // therefore recognised only by "succeed" being the string "0".
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            fields.insert(it.key(), it.value().toString());
        const QString url = fields.value(QStringLiteral("url"));
        // A later success ends what an earlier failure said.
        if (fields.value(QStringLiteral("succeed")) == QLatin1String("0"))
            failures.insert(url, fields);
        else
            failures.remove(url);
    }
    return failures;
}

// The known application types are reported even with nothing stored, followed by others found in
// the record.
QJsonObject KTipsStatus::readSkillPositions() const
{
    const QSettings record(fileName(kCarouselRecordPath), format());
    QStringList apps = KSkillCarouselInfoProvider::knownAppTypes();
    // The pattern filled with an empty name serves as the prefix, and what follows it in a key is
    // the application type: prefix plus "abc" gives "abc". This relies on the name standing last
    // in the pattern.
    const QString prefix = kLastIndexPattern.arg(QString());
    const QStringList keys = record.childKeys();
    for (const QString& key : keys) {
        const QString app = key.mid(prefix.size());
        if (key.startsWith(prefix) && !apps.contains(app))
            apps.append(app);
    }
    QJsonObject positions;
    for (const QString& app : qAsConst(apps)) {
        // contains() is asked first because the default value alone could not tell a stored
        // position from none.
        const QString key = kLastIndexPattern.arg(app);
        // null: nothing stored, the rotation starts at the first tip.
        positions.insert(app, record.contains(key)
                                  ? QJsonValue(record.value(key, kLastIndexDefault).toInt())
                                  : QJsonValue());
    }
    return positions;
}
