#pragma once

#include "data/knetworkbridge.h"

#include "kdownload/kdownloadglobal.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class KDownloadTask;

// Answers the carousel's picture requests at once, from memory or from the picture cache
// folder "onlinePicture", and starts background downloads under the download policy (on/off
// switch, restrict list, minimum interval per picture). Created by the tips coordinator as its
// child; owns its network download manager and its kdownload tasks.
class KOnlinePictureLoader : public QObject
{
    Q_OBJECT
public:
    explicit KOnlinePictureLoader(QObject* parent);
    ~KOnlinePictureLoader() override;

    // The picture bytes, or a null array with the reason in *failReason.
    QByteArray getPicture(const QString& url, const QString& suffix, QString* failReason);

    // The picture key of a URL: the MD5 of its UTF-8 bytes in lower-case hexadecimal digits. It
    // names the picture's cache files and its settings group.
    static QString pictureKeyOf(const QString& url);
    // The picture cache folder, "onlinePicture" in the module's data folder, native separators.
    static QString pictureFolder();

private slots:
    void onFinished(const KNetworkBridge::DownloadReply& reply);
    void onDownloaded(TASKID id, const QString& savePath);
    void onDownloadError(TASKID id, KDownloadErrorInfo error);

private:
    bool isOnlinePictureEnabled() const { return onlinePictureEnabled; }
    QString pictureKey(const QString& url);
    QString pictureFilePath(const QString& key, const QString& suffix) const;
    void startDownload(const QString& key, const QString& url, const QString& filePath);
    void downloadByKNetwork(const QString& key, const QString& url, const QString& filePath,
                            bool* started);
    void downloadByKDownload(const QString& key, const QString& url, const QString& filePath);
    void restrictPendingUrl(const QString& url, const QString& key);
    // Removes the task with this id from downloadTasks and hands it over; null when absent.
    KDownloadTask* takeDownloadTask(TASKID id);
    QString downloadTaskUrl(TASKID id) const;
    // Every completion that reports a saved file has it checked first (KPictureCheckTask): the
    // file is kept only when the strip can draw it. Otherwise it is removed, and the completion
    // takes the failure path with the refusal.
    void finishNetworkDownload(const KNetworkBridge::DownloadReply& reply, const QString& refusal);
    void finishDownload(TASKID id, const QString& savePath, const QString& refusal);
    void postPictureDownloadEvent(bool succeeded, const KDownloadErrorInfo& error);
    void postPictureDownloadEvent(bool succeeded, const KNetworkBridge::DownloadReply& reply);

    QStringList restrictKeys;
    QMap<QString, quint64> networkTasks;         // download serials
    QMap<QString, KDownloadTask*> downloadTasks; // owned; released with deleteLater on completion
    std::unique_ptr<KNetworkBridge::Downloads> networkDownloadManager;
    QMap<QString, QByteArray> pictureDatas;
    QMap<QString, QString> pictureKeys;
    // Read from the plug-in key when the loader is made, which its coordinator does before the
    // first flush of its data init: a read of the store while a flush writes it waits for the
    // disk, and getPicture must answer at once.
    bool onlinePictureEnabled = false;
    qint64 requestInterval = 0;
    QHash<QString, QDateTime> pluginKeyLastDates; // where earlier versions kept "last_date"
    // The sub-keys this loader stamped, by picture key: each lives until the loader goes, so its
    // write is made on the scheduler and not again by its destructor on the GUI thread.
    std::map<QString, std::unique_ptr<QSettings>> stampStores;
    bool knetworkLoaded = false;
    bool quitting = false; // the application's aboutToQuit has come
};
