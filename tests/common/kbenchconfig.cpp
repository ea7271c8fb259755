/*
 * Builds service replies with predictable contents and plants them, and pictures too, where the
 * module's loaders look for their caches. A benchmark can hand a serviceReply result to
 * writeRecentCache, and samplePicture bytes to writeCachedPicture under the URL the items name.
 * The file names and settings written here have to match what the loaders read, or the caches are
 * missed.
 */
#include "kbenchconfig.h"

#include "data/kloadingtipssettings.h"
#include "data/kloadingtipsutils.h"
#include "ksavefile.h"
#include "ktipscontent.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>

namespace KBenchConfig {

namespace {

constexpr int kCampaignSize = 50;
const QString kDateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file. If opening or writing fails, the commit is not reached
    // and the former file stays as it was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
           && commitSaveFile(file);
}

} // namespace

QByteArray serviceReply(int itemCount, const QDateTime& now, const QString& sharedPictureUrl,
                        Dates dates)
{
    const QJsonArray allApps{QStringLiteral("document"), QStringLiteral("spreadsheet"),
                             QStringLiteral("presentation"), QStringLiteral("pdf")};
    QJsonArray items;
    for (int i = 0; i < itemCount; ++i) {
        // Items 0 to 49 are campaign 0, 50 to 99 campaign 1. Item 120 falls into campaign 2, which
        // starts 3 days before now and ends 32 days after it.
        const int campaign = i / kCampaignSize;
        // With own dates each start is 37 seconds earlier than the one before and each end 41
        // seconds later, so items share neither. Item 2 starts 86474 seconds before now and ends
        // 30 days and 82 seconds after it.
        const QDateTime start
            = dates == Dates::Campaigns ? now.addDays(-1 - campaign) : now.addSecs(-86400 - 37 * i);
        const QDateTime end = dates == Dates::Campaigns ? now.addDays(30 + campaign)
                                                        : now.addSecs(30 * 86400 + 41 * i);
        // Even items are of type 2 and list all four applications. Odd ones are of type 1 and take
        // one application in turn: item 1 the first, item 3 the second, item 9 the first again.
        const bool loadingInfo = i % 2 == 0;
        const QString picture = sharedPictureUrl.isEmpty()
                                    ? unreachablePictureUrl(QStringLiteral("tip-%1").arg(i))
                                    : sharedPictureUrl;
        // list_order runs from 0 to 96 and starts over, so items 0 and 97 share an order.
        QJsonObject item{
            {QStringLiteral("id"), 100000 + i},
            {QStringLiteral("type"), loadingInfo ? 2 : 1},
            {QStringLiteral("title"), tipTitle(i)},
            {QStringLiteral("url"), QStringLiteral("http://127.0.0.1:1/help/tip-%1.html").arg(i)},
            {QStringLiteral("start_time"), start.toString(kDateFormat)},
            {QStringLiteral("end_time"), end.toString(kDateFormat)},
            {QStringLiteral("list_order"), i % 97},
            {QStringLiteral("app"),
             loadingInfo ? allApps : QJsonArray{allApps.at((i / 2) % allApps.size())}},
            {QStringLiteral("pic_url"), picture},
            {QStringLiteral("pic_id"), QStringLiteral("pic-%1").arg(i)}};
        items.append(item);
    }
    // ver_hash depends on itemCount alone: replies of equal size carry the same one even if their
    // dates or pictures differ.
    const QJsonObject data{{QStringLiteral("ver_hash"), QStringLiteral("bench-%1").arg(itemCount)},
                           {QStringLiteral("items"), items}};
    const QJsonObject root{{QStringLiteral("code"), 200},
                           {QStringLiteral("msg"), QStringLiteral("ok")},
                           {QStringLiteral("time"), now.toSecsSinceEpoch()},
                           {QStringLiteral("data"), data}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QString tipTitle(int index)
{
    return QStringLiteral("Tip %1: press Ctrl+Shift+L to filter the rows").arg(index);
}

bool writeRecentCache(const QByteArray& reply)
{
    // The reply goes first, so that the settings do not announce a recent cache that could not be
    // written.
    if (!writeFile(configCacheFilePath(), reply))
        return false;
    QSettings settings(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPath),
                       KLoadingTipsSettings::format());
    settings.setValue(KLoadingTipsSettings::kUpdateDate, QDateTime::currentDateTime().addSecs(-60));
    settings.setValue(KLoadingTipsSettings::kUpdate, false);
    // Forces the values out to the file now; status() can report a failed write only after that.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString cachedPicturePath(const QString& url, const QString& suffix)
{
    // The MD5 of the whole URL as 32 hex digits, so a change anywhere in the URL, its query
    // included, gives another file.
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
    return pluginDataDirectory() + QLatin1String("/onlinePicture/") + key + QLatin1Char('.')
           + suffix;
}

bool writeCachedPicture(const QString& url, const QString& suffix, const QByteArray& bytes)
{
    return QDir().mkpath(pluginDataDirectory() + QLatin1String("/onlinePicture"))
           && writeFile(cachedPicturePath(url, suffix), bytes);
}

QByteArray samplePicture(const QString& name)
{
    // Loaded on the first call and kept, so later pictures do not pay for the loading again.
    static const KTipsContent content = [] {
        KTipsContent loaded;
        QString error;
        loaded.load(&error);
        return loaded;
    }();
    KTipsContent::File file;
    // An unknown name gives an empty array.
    if (!content.file(QStringLiteral("/pictures/%1.svg").arg(name), &file))
        return QByteArray();
    return file.body;
}

QString unreachablePictureUrl(const QString& name)
{
    return QStringLiteral("http://127.0.0.1:1/pictures/%1.svg").arg(name);
}

} // namespace KBenchConfig
