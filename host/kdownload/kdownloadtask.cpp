/*
 * Runs a job of a KDownloadMgr on the manager's engine and turns the engine's report into
 * onSuccess or onError. run() looks up the parameters, then either queues a failure through
 * failLater() or has start() issue the request, whose report comes back in onFinished(). Two
 * numbers keep stale reports out: serial names the engine's download, dueRun the run whose signal
 * is still owed. attach() has to come before run(), since a task without a manager is refused.
 */
#include "kdownloadtask.h"

#include "kdownloadmgr.h"
#include "knetwork/knetworkdownloadengine.h"

#include <QFileInfo>
#include <QThread>

namespace {

int errorCodeOf(KNetworkDownloadError::Error error)
{
    switch (error) {
    case KNetworkDownloadError::NoError:
        return kdownload::NoError;
    case KNetworkDownloadError::HttpError:
        return kdownload::HttpError;
    case KNetworkDownloadError::FileError:
        return kdownload::FileError;
    case KNetworkDownloadError::TimeoutError:
        return kdownload::TimeoutError;
    case KNetworkDownloadError::TooLargeError:
        return kdownload::TooLargeError;
    case KNetworkDownloadError::NetworkError:
    case KNetworkDownloadError::AbortedError: // only cancel() aborts, and it stops listening first
        break;
    }
    return kdownload::NetworkError;
}

} // namespace

class KDownloadTask::Private
{
public:
    explicit Private(KDownloadTask* owner)
        : q(owner)
    {
    }

    QString refusal(const KDownloadParams& params, bool found) const;
    void start(const KDownloadParams& params);
    void onFinished(quint64 finishedSerial, const KNetworkDownloadError& error,
                    const QString& savedFileName);
    void failLater(quint64 run, const KDownloadErrorInfo& error);

    KDownloadTask* q;
    // Turns null by itself when the manager is destroyed, so it is tested before use in cancel()
    // and the destructor.
    QPointer<KDownloadMgr> manager;
    QMetaObject::Connection connection;
    quint64 serial = 0; // of the download under way; 0 when none
    QString url;
    quint64 lastRun = 0;
    quint64 dueRun = 0; // the run whose signal is still to come; 0 when none
};

// Returns the first reason against running, or an empty string when the job may start. The order
// matters: the thread test dereferences manager, so the null test precedes it, and the id is
// tested before the URL so that an unknown id is not reported as a missing URL.
QString KDownloadTask::Private::refusal(const KDownloadParams& params, bool found) const
{
    if (!manager)
        return QStringLiteral("the task is not attached to a download manager");
    if (manager->thread() != QThread::currentThread())
        return QStringLiteral("run off the download manager's thread");
    if (!found)
        return QStringLiteral("unknown task id %1").arg(q->id());
    if (params.url().isEmpty())
        return QStringLiteral("no URL");
    if (params.savePath().isEmpty())
        return QStringLiteral("no save path");
    if (params.operation() == KDownloadParams::OperationNone)
        return QStringLiteral("no operation");
    return QString();
}

void KDownloadTask::Private::start(const KDownloadParams& params)
{
    KNetworkDownloadEngine* downloader = manager->downloader();
    // finished() is always queued, so connecting before the request misses nothing.
    connection = QObject::connect(
        downloader, &KNetworkDownloadEngine::finished, q,
        [this](quint64 finishedSerial, const KNetworkDownloadError& error,
               const QString& savedFileName) { onFinished(finishedSerial, error, savedFileName); });
    serial = downloader->request(QUrl(params.url()), params.savePath());
}

void KDownloadTask::Private::onFinished(quint64 finishedSerial, const KNetworkDownloadError& error,
                                        const QString& savedFileName)
{
    // The engine's signal reaches all tasks connected to it, so reports about other downloads
    // arrive here too.
    if (finishedSerial != serial)
        return;
    QObject::disconnect(connection);
    // Both numbers are cleared before the signal goes out, so a slot may call run() again at once;
    // with dueRun still set, that call would return false.
    serial = 0;
    dueRun = 0;
    if (error.getError() == KNetworkDownloadError::NoError) {
        emit q->onSuccess(q->id(), savedFileName);
        return;
    }
    KDownloadErrorInfo info;
    // An HttpError with detail 404 gives errorCode HttpError and httpStatusCode 404.
    info.errorCode = errorCodeOf(error.getError());
    // The detail of a transport error is Qt's error code, not a status.
    if (error.getError() != KNetworkDownloadError::NetworkError)
        info.httpStatusCode = static_cast<int>(error.getDetailError());
    info.description = error.getDetailErrorText();
    info.url = url;
    emit q->onError(q->id(), info);
}

// Queued, so that onError never comes from inside run(). The report carries its run number: if run
// 3 is cancelled and run 4 begins before delivery, dueRun is 4 and the report of run 3 is dropped.
// With the task as context object, destroying it drops the call as well.
void KDownloadTask::Private::failLater(quint64 run, const KDownloadErrorInfo& error)
{
    KDownloadTask* task = q;
    QMetaObject::invokeMethod(
        task,
        [task, run, error] {
            if (task->d->dueRun != run) // cancelled, or attached elsewhere, meanwhile
                return;
            task->d->dueRun = 0;
            emit task->onError(task->id(), error);
        },
        Qt::QueuedConnection);
}

KDownloadTask::KDownloadTask(QObject* parent)
    : QObject(parent)
    , d(new Private(this))
{
    // Queued connections can carry these argument types only once they are registered; the static
    // makes that happen once per process.
    static const bool registered = [] {
        qRegisterMetaType<TASKID>("TASKID");
        qRegisterMetaType<KDownloadErrorInfo>("KDownloadErrorInfo");
        return true;
    }();
    Q_UNUSED(registered)
}

KDownloadTask::~KDownloadTask()
{
    cancel();
    if (d->manager)
        d->manager->removeTask(m_id);
}

void KDownloadTask::attach(TASKID id, KDownloadMgr* manager)
{
    // Has to precede the new manager: serial belongs to the old manager's engine, and abort() must
    // go there.
    cancel();
    m_id = id;
    d->manager = manager ? manager : KDownloadMgr::defaultInstance();
}

bool KDownloadTask::run()
{
    if (d->dueRun != 0)
        return false;
    // Counts from 1, which leaves 0 free to mean that no signal is due.
    const quint64 run = ++d->lastRun;
    d->dueRun = run;
    KDownloadParams params;
    const bool found = d->manager && d->manager->findTask(m_id, &params);
    d->url = params.url();
    const QString refusal = d->refusal(params, found);
    if (!refusal.isEmpty()) {
        d->failLater(run, {kdownload::InvalidTaskError, 0, refusal, d->url});
        return false;
    }
    if (params.operation() != KDownloadParams::OperationOverwrite
        && QFileInfo::exists(params.savePath())) {
        d->failLater(
            run, {kdownload::FileError, 0,
                  QStringLiteral("%1 exists and is not to be overwritten").arg(params.savePath()),
                  d->url});
        // True although the run fails: the job itself was valid, and onError(FileError) follows.
        return true;
    }
    d->start(params);
    return true;
}

void KDownloadTask::cancel()
{
    // Cleared before the early return, because a failure queued by failLater() has no serial and
    // is silenced only through dueRun.
    d->dueRun = 0;
    if (d->serial == 0)
        return;
    QObject::disconnect(d->connection);
    // The manager's AbortedError report reaches nobody: this task no longer listens.
    if (d->manager)
        d->manager->downloader()->abort(d->serial);
    d->serial = 0;
}
