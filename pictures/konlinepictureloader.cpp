#include "konlinepictureloader.h"

#include "data/kloadingtipssettings.h"
#include "data/kloadingtipsutils.h"
#include "kpicturechecktask.h"
#include "kpicturedownloadpolicy.h"
#include "kpicturesuffix.h"

#include "kdownload/kdownloadmgr.h"
#include "kdownload/kdownloadparams.h"
#include "kdownload/kdownloadtask.h"
#include "orvlite/kcoreapplication.h"
#include "orvlite/kdcinfoc.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace {

// The task's picture key travels with the task, so a failure can restrict it.
const char kTaskKeyProperty[] = "kdownload_kveskloadingtips_key";

// A picture refused at completion arrived whole with status 200: like the download libraries'
// refusal of an HTML page, it is reported as an HTTP error of that status.
constexpr int kRefusedPictureStatus = 200;

void postDownloadEvent(const QMap<QString, QString>& fields)
{
    KCoreApplication* application = qobject_cast<KCoreApplication*>(QCoreApplication::instance());
    KDcInfoC* dcInfo = application ? application->getDcInfo() : nullptr;
    if (!dcInfo)
        return;
    dcInfo->postGeneralEvent(QStringLiteral("doc_open_tips_picturedownload"), fields, 0, 0,
                             KDcProbability1);
}

// The switch holds for the process, from the first loader on.
bool readOnlinePictureEnabled(const QSettings& pluginKey)
{
    static const bool enabled = pluginKey
                                    .value(KLoadingTipsSettings::kOnlinePicEnable,
                                           KLoadingTipsSettings::kOnlinePicEnableDefault)
                                    .toBool();
    return enabled;
}

} // namespace

KOnlinePictureLoader::KOnlinePictureLoader(QObject* parent)
    : QObject(parent)
{
    const QSettings pluginKey(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPathUpper),
                              KLoadingTipsSettings::format());
    onlinePictureEnabled = readOnlinePictureEnabled(pluginKey);
    requestInterval = pluginKey
                          .value(KLoadingTipsSettings::kRequestInterval,
                                 KLoadingTipsSettings::kRequestIntervalDefault)
                          .toInt();
    for (const QString& group : pluginKey.childGroups()) {
        const QVariant lastDate
            = pluginKey.value(group + QLatin1Char('/') + KLoadingTipsSettings::kLastDate);
        if (lastDate.isValid())
            pluginKeyLastDates.insert(group, lastDate.toDateTime());
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { quitting = true; });
}

KOnlinePictureLoader::~KOnlinePictureLoader()
{
    // Aborting and cancelling may report the stopped downloads at once. With the kdownload slots
    // disconnected and the network manager taken out of its member first (onFinished ignores
    // what arrives without one), nothing runs on this half-destroyed loader, nothing is reported
    // as a failed download, and the tables are not changed while they are walked.
    for (KDownloadTask* task : qAsConst(downloadTasks)) {
        if (task)
            disconnect(task, nullptr, this, nullptr);
    }

    const std::unique_ptr<KNetworkBridge::Downloads> manager = std::move(networkDownloadManager);
    for (const quint64 serial : qAsConst(networkTasks)) {
        if (manager)
            manager->abort(serial);
    }
    networkTasks.clear();

    for (KDownloadTask* task : qAsConst(downloadTasks)) {
        if (task) {
            task->cancel();
            delete task;
        }
    }
    downloadTasks.clear();
}

QByteArray KOnlinePictureLoader::getPicture(const QString& url, const QString& suffix,
                                            QString* failReason)
{
    if (!failReason)
        return QByteArray();

    const bool enabled = isOnlinePictureEnabled();
    if (!enabled) {
        KLoadingTipsLog::info(
            QStringLiteral("is enable: %1, pic url: %2").arg(QString::number(int(enabled)), url));
        *failReason = QStringLiteral("disable");
        return QByteArray();
    }
    if (url.isEmpty()) {
        *failReason = QStringLiteral("none");
        return QByteArray();
    }

    const QString key = pictureKey(url);
    if (restrictKeys.contains(key)) {
        KLoadingTipsLog::info(QStringLiteral("pic url is restrict: %1").arg(url));
        *failReason = QStringLiteral("restrict");
        return QByteArray();
    }
    QByteArray cached = pictureDatas.value(key);
    if (!cached.isEmpty())
        return cached;

    const QString filePath = pictureFilePath(key, suffix);
    // While its download is under way the file is not taken: a downloaded file is checked on
    // a pool thread before the download ends, and until then its bytes may be refused.
    if (!networkTasks.contains(url) && !downloadTasks.contains(url)
        && QFileInfo::exists(filePath)) {
        // An empty or unreadable file counts as missing; it stays where it is, and a download
        // replaces it.
        QFile file(filePath);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        if (!bytes.isEmpty()) {
            pictureDatas.insert(key, bytes);
            return bytes;
        }
    }

    // Once the application has begun to quit nothing new starts: the download would be cut off,
    // its stamp would hold the picture back for a whole interval in the next run, and its writes
    // would lengthen the quit. The picture waits for the next run like one not yet due.
    if (quitting) {
        *failReason = QStringLiteral("intervallimit");
        return QByteArray();
    }

    const QVariant ownLastDate = KLoadingTipsSettings::pictureSubKeyLastDate(key);
    const QDateTime lastDate
        = ownLastDate.isValid() ? ownLastDate.toDateTime() : pluginKeyLastDates.value(key);

    if (isPictureDownloadDue(lastDate, QDateTime::currentDateTime(), requestInterval)) {
        *failReason = QStringLiteral("firstdownload");
        startDownload(key, url, filePath);
    } else {
        restrictPendingUrl(url, key);
        *failReason = QStringLiteral("intervallimit");
    }
    return QByteArray();
}

void KOnlinePictureLoader::onFinished(const KNetworkBridge::DownloadReply& reply)
{
    if (!networkDownloadManager)
        return;
    if (!reply.noError) {
        finishNetworkDownload(reply, QString());
        return;
    }
    // The serial stays in networkTasks until the check is done, so the picture is not asked for
    // again meanwhile.
    KPictureCheckTask::start(reply.savedFileName, [self = QPointer<KOnlinePictureLoader>(this),
                                                   reply](const QString& refusal) {
        if (self && self->networkDownloadManager)
            self->finishNetworkDownload(reply, refusal);
    });
}

void KOnlinePictureLoader::finishNetworkDownload(const KNetworkBridge::DownloadReply& reply,
                                                 const QString& refusal)
{
    // A saved file the strip cannot draw is a failed download, with the check's reason.
    KNetworkBridge::DownloadReply outcome = reply;
    if (!refusal.isEmpty()) {
        outcome.noError = false;
        outcome.error = KNetworkBridge::DownloadReply::kHttpError;
        outcome.detailError = kRefusedPictureStatus;
        outcome.detailErrorText = refusal;
    }
    postPictureDownloadEvent(outcome.noError, outcome);
    if (outcome.noError) {
        KLoadingTipsLog::info(
            QStringLiteral("onDownloaded,save path: %1").arg(outcome.savedFileName));
    } else {
        KLoadingTipsLog::error(
            QStringLiteral("onDownloadError errorCode: %1,httpStatusCode: %2,description: %3,"
                           "url: %4")
                .arg(QString::number(outcome.error), QString::number(outcome.detailError),
                     outcome.detailErrorText, outcome.url.toString()));
        restrictKeys.append(outcome.userParam);
    }

    for (auto it = networkTasks.begin(); it != networkTasks.end(); ++it) {
        if (it.value() == reply.serial) {
            networkTasks.erase(it);
            break;
        }
    }
}

void KOnlinePictureLoader::onDownloaded(TASKID id, const QString& savePath)
{
    KPictureCheckTask::start(savePath, [self = QPointer<KOnlinePictureLoader>(this), id,
                                        savePath](const QString& refusal) {
        if (self)
            self->finishDownload(id, savePath, refusal);
    });
}

void KOnlinePictureLoader::finishDownload(TASKID id, const QString& savePath,
                                          const QString& refusal)
{
    if (!refusal.isEmpty()) {
        KDownloadErrorInfo error;
        error.errorCode = kdownload::HttpError;
        error.httpStatusCode = kRefusedPictureStatus;
        error.description = refusal;
        error.url = downloadTaskUrl(id);
        onDownloadError(id, error);
        return;
    }
    KLoadingTipsLog::info(
        QStringLiteral("onDownloaded id: %1,save path: %2").arg(QString::number(id), savePath));
    postPictureDownloadEvent(true, KDownloadErrorInfo());
    // This may run inside the task's own notification: it may only be deleted later.
    if (KDownloadTask* task = takeDownloadTask(id))
        task->deleteLater();
}

void KOnlinePictureLoader::onDownloadError(TASKID id, KDownloadErrorInfo error)
{
    KLoadingTipsLog::error(
        QStringLiteral("onDownloadError id: %1,errorCode: %2,httpStatusCode: %3,description: %4,"
                       "url: %5")
            .arg(QString::number(id), QString::number(error.errorCode),
                 QString::number(error.httpStatusCode), error.description, error.url));
    postPictureDownloadEvent(false, error);
    if (KDownloadTask* task = takeDownloadTask(id)) {
        restrictKeys.append(task->property(kTaskKeyProperty).toString());
        task->deleteLater();
    }
}

QString KOnlinePictureLoader::pictureKey(const QString& url)
{
    auto it = pictureKeys.constFind(url);
    if (it == pictureKeys.constEnd())
        it = pictureKeys.insert(url, pictureKeyOf(url));
    return it.value();
}

QString KOnlinePictureLoader::pictureKeyOf(const QString& url)
{
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex());
}

QString KOnlinePictureLoader::pictureFolder()
{
    return pluginDataDirectory() + QDir::separator() + QLatin1String("onlinePicture");
}

QString KOnlinePictureLoader::pictureFilePath(const QString& key, const QString& suffix) const
{
    // One pass of arg(): a '%' in the folder cannot be taken for a placeholder.
    return QStringLiteral("%1%2%3.%4")
        .arg(pictureFolder(), QString(QDir::separator()), key, safePictureSuffix(suffix));
}

void KOnlinePictureLoader::startDownload(const QString& key, const QString& url,
                                         const QString& filePath)
{
    if (downloadTasks.contains(url)) {
        KLoadingTipsLog::info(QStringLiteral("is in pendingtask url: %1").arg(url));
        return;
    }

    // The picture's own sub-key: the write is of this one value, not of the whole plug-in key.
    std::unique_ptr<QSettings>& stamp = stampStores[key];
    if (!stamp) {
        stamp = std::make_unique<QSettings>(
            KLoadingTipsSettings::fileName(KLoadingTipsSettings::pictureKeyPath(key)),
            KLoadingTipsSettings::format());
    }
    stamp->setValue(KLoadingTipsSettings::kLastDate, QDateTime::currentDateTime());
    // The store would write itself from the event loop, on the GUI thread; this writes it on
    // the scheduler instead.
    KLoadingTipsSettings::flush(*stamp);

    bool started = false;
    downloadByKNetwork(key, url, filePath, &started);
    if (!started)
        downloadByKDownload(key, url, filePath);
}

void KOnlinePictureLoader::downloadByKNetwork(const QString& key, const QString& url,
                                              const QString& filePath, bool* started)
{
    // A failed load is tried again at the next download start.
    if (!knetworkLoaded)
        knetworkLoaded = KNetworkBridge::load();
    if (!knetworkLoaded)
        return;
    KNetworkBridge* bridge = KNetworkBridge::instance();
    if (!bridge->isSupported(QStringLiteral("download")))
        return;

    if (!networkDownloadManager) {
        // Called on the GUI thread from the manager's own signal; the loader owns the manager.
        networkDownloadManager = bridge->createDownloads(
            [this](const KNetworkBridge::DownloadReply& reply) { onFinished(reply); });
    }

    // The key comes back with the reply, so a failure can restrict the picture.
    networkTasks.insert(
        url, networkDownloadManager->request(QStringLiteral("kveskloadingtips"), pluginVersion(),
                                             QStringLiteral("downloadPicture"),
                                             QUrl(url, QUrl::TolerantMode), filePath, key));

    KLoadingTipsLog::info(
        QStringLiteral("run download task,url: %1,filepath: %2").arg(url, filePath));
    *started = true;
}

void KOnlinePictureLoader::downloadByKDownload(const QString& key, const QString& url,
                                               const QString& filePath)
{
    KDownloadTask* const task = *downloadTasks.insert(url, new KDownloadTask(nullptr));
    task->setProperty(kTaskKeyProperty, QVariant(key));
    connect(task, &KDownloadTask::onSuccess, this, &KOnlinePictureLoader::onDownloaded);
    connect(task, &KDownloadTask::onError, this, &KOnlinePictureLoader::onDownloadError);

    KDownloadParams params;
    params.setUrl(url)
        .setSavePath(filePath)
        .setOperation(KDownloadParams::OperationOverwrite)
        .setPriority(KDownloadParams::PriorityHigh);
    const TASKID id = KDownloadMgr::defaultInstance()->createTask(params);
    task->attach(id, nullptr);
    task->run();

    KLoadingTipsLog::info(QStringLiteral("run download task,id: %1,url: %2,filepath: %3")
                              .arg(QString::number(id), url, filePath));
}

void KOnlinePictureLoader::restrictPendingUrl(const QString& url, const QString& key)
{
    if (!downloadTasks.contains(url))
        return;
    restrictKeys.append(key);
    KLoadingTipsLog::info(QStringLiteral("push in restrict map.url=%1,key=%2").arg(url, key));
}

KDownloadTask* KOnlinePictureLoader::takeDownloadTask(TASKID id)
{
    for (auto it = downloadTasks.begin(); it != downloadTasks.end(); ++it) {
        KDownloadTask* const task = it.value();
        if (task && task->id() == id) {
            downloadTasks.erase(it);
            return task;
        }
    }
    return nullptr;
}

QString KOnlinePictureLoader::downloadTaskUrl(TASKID id) const
{
    for (auto it = downloadTasks.constBegin(); it != downloadTasks.constEnd(); ++it) {
        if (it.value() && it.value()->id() == id)
            return it.key();
    }
    return QString();
}

void KOnlinePictureLoader::postPictureDownloadEvent(bool succeeded, const KDownloadErrorInfo& error)
{
    QMap<QString, QString> fields;
    fields.insert(QStringLiteral("network_type"), QStringLiteral("kdownload"));
    fields.insert(QStringLiteral("succeed"), succeeded ? QStringLiteral("1") : QStringLiteral("0"));
    fields.insert(QStringLiteral("error_code"), QString::number(error.errorCode));
    fields.insert(QStringLiteral("http_status_code"), QString::number(error.httpStatusCode));
    fields.insert(QStringLiteral("description"), error.description);
    fields.insert(QStringLiteral("url"), error.url);
    postDownloadEvent(fields);
}

void KOnlinePictureLoader::postPictureDownloadEvent(bool succeeded,
                                                    const KNetworkBridge::DownloadReply& reply)
{
    QMap<QString, QString> fields;
    fields.insert(QStringLiteral("network_type"), QStringLiteral("knetwork"));
    fields.insert(QStringLiteral("succeed"), succeeded ? QStringLiteral("1") : QStringLiteral("0"));
    fields.insert(QStringLiteral("error_code"), QString::number(reply.error));
    fields.insert(QStringLiteral("http_status_code"), QString::number(reply.detailError));
    fields.insert(QStringLiteral("description"), reply.detailErrorText);
    fields.insert(QStringLiteral("url"), reply.url.toString());
    postDownloadEvent(fields);
}
