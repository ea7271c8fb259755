/*
 * Feeds a document to the module as if it were its own cached configuration and reports the tips
 * that come out. run() has prepareHome() write the cache and settings first, because the
 * coordinator reads them while it loads; only then does it create the coordinator, wait for it and
 * step a provider through the rotation. The source signalled by the loader decides how every tip
 * is labelled. Rendering reuses the same coordinator and tip list, so it happens before run()
 * returns and destroys them.
 */
#include "ktipspreview.h"

#include "kdocumentcheck.h"
#include "ktipsinput.h"
#include "ktipsoptions.h"
#include "ktipsrender.h"

#include "carousel/kloadinginfoprovider.h"
#include "data/kloadingtipssettings.h"
#include "data/kloadingtipsutils.h"
#include "data/kveskloadingtipsconfigloader.h"
#include "data/kveskloadingtipshelper.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTimer>
#include <QUrl>

using namespace KLoadingTipsSettings;

namespace {

constexpr int kTypeLoading = 2;

// A network load is reported as "cache" too, so the word tells only whether the tips are the
// default ones. "none" also stands for a load that signalled no source, since run() starts from
// InitFailed.
QString dataName(InitDataSource source)
{
    switch (source) {
    case InitFromCache:
    case InitFromNetwork:
        return QStringLiteral("cache");
    case InitFromDefault:
        return QStringLiteral("default");
    case InitFailed:
        break;
    }
    return QStringLiteral("none");
}

QJsonObject tipObject(int step, const CarouselInfo& info, InitDataSource source)
{
    // The default document is read only when no reply is usable: then every tip comes from it.
    const bool fromDefault = source == InitFromDefault;
    // The default test comes first, so a default tip of type 2 is still reported as "default".
    // Without it, every type other than 2 counts as "skill".
    const QString kind = fromDefault                 ? QStringLiteral("default")
                         : info.type == kTypeLoading ? QStringLiteral("loading")
                                                     : QStringLiteral("skill");
    QJsonObject tip{{QStringLiteral("step"), step},
                    {QStringLiteral("source"), kind},
                    {QStringLiteral("title"), info.title},
                    {QStringLiteral("url"), info.url}};
    // Readers of the report must treat "id" and "picture" as optional: default tips carry no id,
    // and a tip without a picture URL has no "picture" key.
    if (!fromDefault)
        tip.insert(QStringLiteral("id"), info.id);
    if (!info.picUrl.isEmpty())
        tip.insert(QStringLiteral("picture"), info.picUrl);
    return tip;
}

} // namespace

KTipsPreview::KTipsPreview(const KTipsOptions& options)
    : m_options(options)
{
}

bool KTipsPreview::run(const KTipsSource& source, QJsonObject* report, QString* error)
{
    const QByteArray& bytes = source.bytes;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes);
    // Tested before anything is written. Bytes that are not a JSON object pass this test and go on
    // to the module, which judges them itself.
    if (parsed.isObject() && KDocumentCheck::isDefaultDocument(parsed.object())) {
        *error = QStringLiteral(
            "this is a default document: the module reads its default document only from "
            "beside itself, when neither a reply nor its cache is usable; preview takes a "
            "configuration service reply");
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // Another moment is shown by moving the document's dates, not the clock. With at two days
    // before now, at.secsTo(now) is +172800, so a tip ending one day after at ends one day after
    // now and is still current.
    const QDateTime& at = m_options.at;
    // What the module does not take from the service sends it down its fallbacks, as a cache
    // that does not parse does.
    const QByteArray document = source.tooLarge ? QByteArray()
                                : at.isValid()  ? shiftDates(bytes, at.secsTo(now))
                                                : bytes;
    if (!prepareHome(document, error))
        return false;

    InitDataSource loadedFrom = InitFailed;
    bool ready = false;
    // Children go in creation order: the coordinator first, the provider (which holds it only
    // through a guarded pointer) after it.
    QObject root;
    auto* helper = new KVeskLoadingTipsHelper(&root);
    auto* loader = helper->findChild<KVeskLoadingTipsConfigLoader*>();
    if (!loader) {
        *error = QStringLiteral("the tips coordinator has no configuration loader");
        return false;
    }
    // Both connections are made before initConfig(), which may emit before it returns.
    QObject::connect(loader, &KVeskLoadingTipsConfigLoader::sigDataInitFinished, &root,
                     [&loadedFrom](const InitDataSource& state) { loadedFrom = state; });
    QEventLoop loop;
    QObject::connect(helper, &KVeskLoadingTipsHelper::sigReady, &loop, [&ready, &loop] {
        ready = true;
        loop.quit();
    });
    helper->initConfig();
    // If sigReady came inside initConfig(), its quit() reached a loop that was not running and
    // left no trace; exec() would then sit until the time-out. The flag skips the loop in that
    // case, and after it tells a finished load from a time-out.
    if (!ready) {
        QTimer::singleShot(kReadyTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!ready) {
        *error = QStringLiteral("the module did not finish loading within %1 s")
                     .arg(kReadyTimeoutMs / 1000);
        return false;
    }

    // As a strip's startCarousel(): from the first entry; the timer runs only with more than one.
    auto* provider = new KLoadingInfoProvider(m_options.app, helper, &root);
    provider->reSetIndex();
    QList<CarouselInfo> infos;
    bool rotates = false;
    CarouselInfo first;
    // No entry at all is still a success: "tips" is an empty array and "rotates" is false.
    if (provider->nextInfo(first)) {
        infos.append(first);
        rotates = provider->hasMultipleInfos();
        // Counting starts at 2 because the first entry is already taken: 5 steps ask for four
        // more. The first entry is reported whatever the number of steps.
        for (int step = 2; rotates && step <= m_options.steps; ++step) {
            CarouselInfo next;
            if (!provider->nextInfo(next))
                break;
            infos.append(next);
        }
    }
    QJsonArray tips;
    for (int step = 0; step < infos.size(); ++step)
        tips.append(tipObject(step + 1, infos.at(step), loadedFrom));

    QJsonObject result{
        {QStringLiteral("app"), m_options.app},
        {QStringLiteral("at"), (at.isValid() ? at : now).toString(KTipsOptions::kDateFormat)},
        {QStringLiteral("data"), dataName(loadedFrom)},
        {QStringLiteral("steps"), m_options.steps},
        {QStringLiteral("rotates"), rotates},
        {QStringLiteral("tips"), tips}};
    if (m_options.hasSkillPosition)
        result.insert(QStringLiteral("skill_position"), m_options.skillPosition);
    // A failed rendering returns before the report is assigned, so the caller's object stays as it
    // was.
    if (!m_options.renderDir.isEmpty()) {
        QJsonArray files;
        if (!KTipsRender(helper, m_options.app, m_options.renderDir, m_options.picturesDir)
                 .run(infos, &files, error))
            return false;
        result.insert(
            QStringLiteral("render"),
            QJsonObject{{QStringLiteral("dir"), m_options.renderDir},
                        {QStringLiteral("sheet"),
                         QDir(m_options.renderDir).filePath(QStringLiteral("contact-sheet.png"))},
                        {QStringLiteral("files"), files}});
    }
    *report = result;
    return true;
}

bool KTipsPreview::prepareHome(const QByteArray& bytes, QString* error) const
{
    const QString cachePath = configCacheFilePath();
    QFile cache(cachePath);
    // A short write counts as a failure. Empty bytes, as for a document that is too large, still
    // truncate the file and pass, since 0 bytes written equals size 0.
    if (!cache.open(QIODevice::WriteOnly) || cache.write(bytes) != bytes.size()) {
        *error = QStringLiteral("cannot write %1: %2").arg(cachePath, cache.errorString());
        return false;
    }
    // Closing flushes the bytes to disk before the module opens the same file.
    cache.close();

    QSettings settings(fileName(kKeyPathUpper), format());
    // Fetched just now: the coordinator takes the cache at once.
    settings.setValue(kUpdateDate, QDateTime::currentDateTime());
    // A rejected document makes the module ask the service; that request must fail at once and
    // here, so the module goes on to its default document.
    settings.setValue(
        kRequestUrl,
        QUrl::fromLocalFile(pluginDataDirectory() + QLatin1String("/no-service")).toString());
    // The strip reads its F1 row settings once, when the first strip is made.
    settings.setValue(kSloganEnable, m_options.f1Row != KTipsOptions::F1Row::None);
    // For None the type is stored as 1 as well, with the row switched off by the setting above.
    settings.setValue(kSloganType, m_options.f1Row == KTipsOptions::F1Row::Text ? 2 : 1);
    // Writes to the store are delayed until a sync; forcing it here brings a failure out in
    // status() while it can still be reported.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        *error = QStringLiteral("cannot write the settings store %1").arg(settings.fileName());
        return false;
    }
    // Without the option no position is stored. The key carries the application type, so other
    // applications' positions are not touched.
    if (m_options.hasSkillPosition) {
        QSettings record(fileName(kCarouselRecordPath), format());
        record.setValue(kLastIndexPattern.arg(m_options.app), m_options.skillPosition);
        record.sync();
        if (record.status() != QSettings::NoError) {
            *error = QStringLiteral("cannot write the settings store %1").arg(record.fileName());
            return false;
        }
    }
    return true;
}

// A document without a "data" object or an "items" array comes back byte for byte, so the module
// judges what was given. Otherwise the result is written anew in compact form, with only the dates
// changed.
QByteArray KTipsPreview::shiftDates(const QByteArray& bytes, qint64 seconds)
{
    QJsonObject root = QJsonDocument::fromJson(bytes).object();
    if (!root.value(QLatin1String("data")).isObject())
        return bytes;
    QJsonObject data = root.value(QLatin1String("data")).toObject();
    if (!data.value(QLatin1String("items")).isArray())
        return bytes;
    QJsonArray items = data.value(QLatin1String("items")).toArray();
    for (int index = 0; index < items.size(); ++index) {
        if (!items.at(index).isObject())
            continue;
        QJsonObject item = items.at(index).toObject();
        for (const QString& key : {QStringLiteral("start_time"), QStringLiteral("end_time")}) {
            // A missing, non-string or malformed date gives an invalid time and is left as it
            // stands, so the module meets the same fault as in the original.
            const QDateTime time
                = QDateTime::fromString(item.value(key).toString(), KTipsOptions::kDateFormat);
            if (time.isValid())
                item.insert(key, time.addSecs(seconds).toString(KTipsOptions::kDateFormat));
        }
        // Qt's JSON values are copies: the changed item must go back into the array, the array
        // into "data" and "data" into the root, or the shift is lost.
        items.replace(index, item);
    }
    data.insert(QStringLiteral("items"), items);
    root.insert(QStringLiteral("data"), data);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}
