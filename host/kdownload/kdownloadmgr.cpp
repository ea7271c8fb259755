#include "kdownloadmgr.h"

#include "knetwork/knetworkdownloadengine.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

class KDownloadMgr::Private
{
public:
    explicit Private(KDownloadMgr* owner)
        : downloader(new KNetworkDownloadEngine(owner))
    {
    }

    KNetworkDownloadEngine* downloader;  // child of the manager
    mutable QMutex mutex;                // jobs may be created from any thread
    QHash<TASKID, KDownloadParams> jobs;
    TASKID lastId = 0;
};

KDownloadMgr::KDownloadMgr(QObject* parent)
    : QObject(parent)
    , d(new Private(this))
{
}

KDownloadMgr::~KDownloadMgr() = default;

KDownloadMgr* KDownloadMgr::defaultInstance()
{
    static QMutex mutex;
    static QPointer<KDownloadMgr> instance;
    const QMutexLocker locker(&mutex);
    if (!instance) {
        // Owned by the application object, so it goes while Qt is still whole. Asked for first
        // on another thread or without an application, it is left to the end of the process:
        // destroying network objects after the application object is not safe.
        QCoreApplication* app = QCoreApplication::instance();
        const bool owned = app && app->thread() == QThread::currentThread();
        instance = new KDownloadMgr(owned ? app : nullptr);
    }
    return instance;
}

TASKID KDownloadMgr::createTask(const KDownloadParams& params)
{
    const QMutexLocker locker(&d->mutex);
    const TASKID id = ++d->lastId;
    d->jobs.insert(id, params);
    return id;
}

void KDownloadMgr::setTransferTimeout(int msecs)
{
    d->downloader->setTransferTimeout(msecs);
}

void KDownloadMgr::setTransferDeadline(int msecs)
{
    d->downloader->setTransferDeadline(msecs);
}

void KDownloadMgr::setMaxBodySize(qint64 bytes)
{
    d->downloader->setMaxBodySize(bytes);
}

bool KDownloadMgr::findTask(TASKID id, KDownloadParams* params) const
{
    const QMutexLocker locker(&d->mutex);
    const auto it = d->jobs.constFind(id);
    if (it == d->jobs.constEnd())
        return false;
    *params = *it;
    return true;
}

void KDownloadMgr::removeTask(TASKID id)
{
    const QMutexLocker locker(&d->mutex);
    d->jobs.remove(id);
}

KNetworkDownloadEngine* KDownloadMgr::downloader() const
{
    return d->downloader;
}
