#include "kveskloadingtipsconfigloader.h"

#include "kconfigreply.h"
#include "kloadingtipsconfiginfoasynwriter.h"
#include "kloadingtipsdateparser.h"
#include "kloadingtipssettings.h"
#include "kloadingtipsutils.h"

#include "pictures/kpicturesuffix.h"

#include "orvlite/kasyncscheduler.h"
#include "orvlite/kcoreapplication.h"
#include "orvlite/kdcinfoc.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

using namespace KLoadingTipsSettings;

namespace {

constexpr int kReplyCodeOk = 200;
constexpr int kHttpStatusOk = 200;
constexpr int kTypeSkill = 1;
constexpr int kTypeLoading = 2;

// Sets a setting unless it already holds exactly this value, and says whether it did: a flush
// costs about a millisecond of disk syncs, more than the whole parse of a small cache.
bool storeChanged(QSettings& settings, const QString& key, const QVariant& value)
{
    if (settings.contains(key) && settings.value(key) == value)
        return false;
    settings.setValue(key, value);
    return true;
}

bool isSaneVerHash(const QString& tag)
{
    return tag.toUtf8().size() <= KVeskLoadingTipsConfigLoader::kMaxVerHashBytes;
}

bool copyList(const CarouselInfoTable& table, QList<CarouselInfo>& out, const QString& app)
{
    const auto it = table.constFind(app);
    if (it == table.constEnd())
        return false;
    out = it.value();
    return true;
}

} // namespace

KVeskLoadingTipsConfigLoader::KVeskLoadingTipsConfigLoader(QObject* parent)
    : QObject(parent)
    , settings(fileName(kKeyPathUpper), format())
    // Read before the first flush: a read while a flush writes waits for the disk.
    , debugDefault(settings.value(kDebugDefault, kDebugDefaultDefault).toBool())
    , storedTag(settings.value(kHashValue))
{
}

KVeskLoadingTipsConfigLoader::~KVeskLoadingTipsConfigLoader()
{
    // The managers go while the rest of the loader still exists, so nothing they report from
    // their own destruction reaches a half-destroyed loader.
    term();
}

void KVeskLoadingTipsConfigLoader::loadConfig()
{
    if (started)
        return;
    // Set at once: the cache's report below reaches the host, which may ask again from there.
    started = true;
    const QDateTime updateDate = settings.value(kUpdateDate, QDateTime()).toDateTime();
    const int interval = settings.value(kUpdateInterval, kUpdateIntervalDefault).toInt();
    if (isConfigCurrent(updateDate, interval, QDateTime::currentDateTime())) {
        const bool update = settings.value(kUpdate, kUpdateDefault).toBool();
        if (!update && readCachedConfig())
            return;
    }

    bool handled = false;
    requestByKNetwork(&handled);
    if (!handled)
        requestByQt();

    // Stored whatever the reply brings: after a failed fetch the next starts within the
    // interval go to the cache instead of asking the service again. One flush for both: the
    // store is locked while a flush writes, so a value set right after a flush waits for it.
    settings.setValue(kUpdateDate, QDateTime::currentDateTime());
    storeChanged(settings, kUpdate, false);
    flush(settings);
}

bool KVeskLoadingTipsConfigLoader::isConfigCurrent(const QDateTime& updateDate, qint64 intervalMs,
                                                   const QDateTime& now)
{
    return isWithinInterval(updateDate, now, intervalMs);
}

bool KVeskLoadingTipsConfigLoader::getLoadingInfos(QList<CarouselInfo>& out, const QString& app)
{
    return copyList(loadingInfos, out, app);
}

bool KVeskLoadingTipsConfigLoader::getDefaultSkillTips(QList<CarouselInfo>& out, const QString& app)
{
    return copyList(defaultSkillTips, out, app);
}

bool KVeskLoadingTipsConfigLoader::getSkillInfos(CarouselInfoTable& out)
{
    if (skillInfos.isEmpty())
        return false;
    out = skillInfos;
    return true;
}

QList<CarouselInfoTable> KVeskLoadingTipsConfigLoader::takenTables() const
{
    return {loadingInfos, skillInfos};
}

bool KVeskLoadingTipsConfigLoader::parseConfigReply(const QByteArray& data)
{
    KConfigReply reply;
    if (!readConfigReply(data, &reply))
        return false;
    KLoadingTipsLog::info(QStringLiteral("parse cfg data  code=%1").arg(reply.code));
    if (reply.code != kReplyCodeOk)
        return false;

    // Stored before the items are read, for replies from the service and from the cache alike.
    // An oversized tag is stored empty, so the next request asks for the whole configuration.
    // Compared with the tag this loader knows, not read again, and set off this thread: a flush
    // may be writing the store.
    const QVariant tag = isSaneVerHash(reply.verHash) ? reply.verHash : QString();
    if (!storedTag.isValid() || storedTag != tag) {
        storedTag = tag;
        storeInBackground(settings, kHashValue, tag);
    }

    KLoadingTipsDateParser dates;
    for (KConfigReplyItem& item : reply.items) {
        CarouselInfoTable* table = item.type == kTypeSkill     ? &skillInfos
                                   : item.type == kTypeLoading ? &loadingInfos
                                                               : nullptr;
        if (!table)
            continue;
        CarouselInfo info;
        info.type = item.type;
        info.id = item.id;
        info.title = boundedTitle(item.title);
        info.url = std::move(item.url);
        // Parsed once per item, not per application: local-time parsing is the costly part of
        // a large configuration.
        info.startTime = dates.parse(item.startTime);
        info.endTime = dates.parse(item.endTime);
        info.listOrder = item.listOrder;
        info.picUrl = std::move(item.picUrl);
        info.picSuffix = pictureUrlSuffix(info.picUrl);
        info.picId = std::move(item.picId);

        for (const QString& app : qAsConst(item.apps)) {
            CarouselInfo record = info;
            record.app = app;
            (*table)[record.app].append(record);
        }
    }
    return true;
}

bool KVeskLoadingTipsConfigLoader::parseDefaultConfig(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return false;
    const QJsonValue groups = document.object().value(QLatin1String("data"));
    if (!groups.isArray())
        return false;

    defaultSkillTips.clear();
    const QJsonArray groupArray = groups.toArray();
    for (const QJsonValue& groupValue : groupArray) {
        const QJsonObject group = groupValue.toObject();
        const QString appName = group.value(QLatin1String("appName")).toString();
        QList<CarouselInfo> tips;
        const QJsonArray tipArray = group.value(QLatin1String("skillTips")).toArray();
        for (const QJsonValue& tipValue : tipArray) {
            const QJsonObject tip = tipValue.toObject();
            CarouselInfo info;
            info.app = appName;
            info.title = boundedTitle(tip.value(QLatin1String("text")).toString());
            info.url = tip.value(QLatin1String("url")).toString();
            tips.append(info);
        }
        // A later group of the same application replaces an earlier one.
        defaultSkillTips.insert(appName, tips);
    }
    return true;
}

QString KVeskLoadingTipsConfigLoader::requestUrl()
{
    return settings.value(kRequestUrl, requestUrlDefault()).toString();
}

QString KVeskLoadingTipsConfigLoader::hashValue()
{
    // The tag names what the cache holds; an unusable cache must not be declared current.
    if (cacheUnusable)
        return QString();
    // An oversized tag stored by an earlier version is not sent either.
    const QString tag = storedTag.toString();
    return isSaneVerHash(tag) ? tag : QString();
}

QUrl KVeskLoadingTipsConfigLoader::configUrl()
{
    return QUrl(requestUrl() + hashValue(), QUrl::TolerantMode);
}

void KVeskLoadingTipsConfigLoader::requestByKNetwork(bool* handled)
{
    if (!knetworkLoaded)
        knetworkLoaded = KNetworkBridge::load();
    if (!knetworkLoaded)
        return;
    KNetworkBridge* bridge = KNetworkBridge::instance();
    if (!knetworkManager) {
        // The handler runs on the GUI thread, from the manager's own signal: the loader owns
        // the manager, so it is alive whenever the handler runs.
        knetworkManager = bridge->createRequests(
            [this](const KNetworkBridge::Reply& reply) { onReply(reply); });
        connect(qApp, &QCoreApplication::aboutToQuit, this, &KVeskLoadingTipsConfigLoader::term);
    }
    if (!bridge->isSupported(QStringLiteral("download")))
        return;
    knetworkManager->request(QStringLiteral("kveskloadingtips"), pluginVersion(),
                             QStringLiteral("config"), configUrl());
    *handled = true;
}

void KVeskLoadingTipsConfigLoader::requestByQt()
{
    if (!qtRequest) {
        qtRequest = new KQtConfigRequest(this);
        connect(qtRequest, &KQtConfigRequest::finished, this,
                qOverload<int, const QByteArray&>(&KVeskLoadingTipsConfigLoader::onReply));
        connect(qApp, &QCoreApplication::aboutToQuit, this, &KVeskLoadingTipsConfigLoader::term);
    }
    qtRequest->start(configUrl(), qtTimeoutMs, qtDeadlineMs);
}

void KVeskLoadingTipsConfigLoader::setQtTimeout(int msecs)
{
    qtTimeoutMs = msecs;
}

void KVeskLoadingTipsConfigLoader::setQtDeadline(int msecs)
{
    qtDeadlineMs = msecs;
}

void KVeskLoadingTipsConfigLoader::onReply(const KNetworkBridge::Reply& reply)
{
    if (!knetworkManager)
        return;
    const int error = reply.error;
    bool succeed = false;
    if (error != 0 || reply.httpStatusCode != kHttpStatusOk)
        KLoadingTipsLog::warning(QStringLiteral("on reply error=%1").arg(error));
    else
        succeed = takeReplyBody(reply.data);
    if (!succeed)
        fallBack();
    postConfigDownloadEvent(succeed, error, true);
}

void KVeskLoadingTipsConfigLoader::onReply(int error, const QByteArray& body)
{
    bool succeed = false;
    if (error != QNetworkReply::NoError)
        KLoadingTipsLog::warning(QStringLiteral("on reply error=%1").arg(error));
    else
        succeed = takeReplyBody(body);
    if (!succeed)
        fallBack();
    postConfigDownloadEvent(succeed, error, false);
}

void KVeskLoadingTipsConfigLoader::term()
{
    if (knetworkManager) {
        // The member goes null first: a reply slot reached while the manager dies does nothing.
        const std::unique_ptr<KNetworkBridge::Requests> doomed = std::move(knetworkManager);
    }
    if (qtRequest) {
        delete qtRequest;
        qtRequest = nullptr;
    }
}

bool KVeskLoadingTipsConfigLoader::takeReplyBody(const QByteArray& body)
{
    if (debugDefault || !parseConfigReply(body)) {
        KLoadingTipsLog::warning(QStringLiteral("on reply parse cfg data error"));
        return false;
    }
    emit sigDataInitFinished(InitFromNetwork);
    KCoreApplication* app = qobject_cast<KCoreApplication*>(QCoreApplication::instance());
    orvlite::KAsyncScheduler* scheduler = app ? app->asyncScheduler() : nullptr;
    if (scheduler)
        scheduler->addTask(new KLoadingTipsConfigInfoAsynWriter(body, configCacheFilePath()));
    return true;
}

void KVeskLoadingTipsConfigLoader::fallBack()
{
    if (!readCachedConfig())
        readDefaultConfig();
}

bool KVeskLoadingTipsConfigLoader::readCachedConfig()
{
    QFile file(configCacheFilePath());
    if (file.open(QIODevice::ReadOnly) && !debugDefault) {
        const QByteArray contents = file.readAll();
        file.close();
        if (parseConfigReply(contents)) {
            emit sigDataInitFinished(InitFromCache);
            return true;
        }
        cacheUnusable = true;
        return false;
    }
    file.close();
    cacheUnusable = true;
    return false;
}

bool KVeskLoadingTipsConfigLoader::readDefaultConfig()
{
    const QString path = QDir::toNativeSeparators(moduleDirectory() + QDir::separator()
                                                  + QLatin1String("res/loadingtips_default.json"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        emit sigDataInitFinished(InitFailed);
        return false;
    }
    const QByteArray contents = file.readAll();
    file.close();
    const bool parsed = parseDefaultConfig(contents);
    emit sigDataInitFinished(parsed ? InitFromDefault : InitFailed);
    return parsed;
}

void KVeskLoadingTipsConfigLoader::postConfigDownloadEvent(bool succeed, int errorCode,
                                                           bool viaKNetwork)
{
    KCoreApplication* app = qobject_cast<KCoreApplication*>(QCoreApplication::instance());
    KDcInfoC* dcInfo = app ? app->getDcInfo() : nullptr;
    if (!dcInfo)
        return;
    QMap<QString, QString> fields;
    fields.insert(QStringLiteral("network_type"),
                  viaKNetwork ? QStringLiteral("knetwork") : QStringLiteral("qt"));
    fields.insert(QStringLiteral("succeed"), succeed ? QStringLiteral("1") : QStringLiteral("0"));
    fields.insert(QStringLiteral("error_msg"), QString::number(errorCode));
    dcInfo->postGeneralEvent(QStringLiteral("doc_open_tips_configdownload"), fields, 0, 0,
                             KDcProbability1);
}
