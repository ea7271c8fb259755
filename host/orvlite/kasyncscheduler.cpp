#include "kasyncscheduler.h"

#include "kasynctask.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <utility>

namespace orvlite {

KAsyncScheduler::KAsyncScheduler(QObject* parent)
    : QObject(parent)
{
    connect(this, &KAsyncScheduler::workDone, this, &KAsyncScheduler::collectFinished,
            Qt::QueuedConnection);
}

KAsyncScheduler::~KAsyncScheduler()
{
    m_shuttingDown = true;
    // Work under way (a cache write at quit) finishes; its queued completion is dropped with this
    // object, so the tasks are deleted here instead.
    m_pool.waitForDone();
    {
        const std::lock_guard<std::mutex> lock(m_handOverMutex);
        m_finished.clear(); // all of them are in m_tasks too
    }
    const QSet<KAsyncTask*> tasks = std::exchange(m_tasks, {});
    qDeleteAll(tasks);
}

bool KAsyncScheduler::addTask(KAsyncTask* task)
{
    if (!task)
        return false;
    if (m_shuttingDown) {
        delete task;
        return false;
    }
    m_tasks.insert(task);
    start(task);
    return true;
}

bool KAsyncScheduler::waitForDone(int msecs)
{
    constexpr int kSliceMs = 10; // how often the deadline is looked at
    const QDeadlineTimer deadline
        = msecs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(msecs);
    // Completions arrive as queued calls on this thread, so the wait keeps delivering them.
    while (!m_tasks.isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        connect(this, &KAsyncScheduler::taskFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(kSliceMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void KAsyncScheduler::start(KAsyncTask* task)
{
    if (!task->runInBackground()) {
        QMetaObject::invokeMethod(
            this,
            [this, task] {
                task->run();
                finish(task);
            },
            Qt::QueuedConnection);
        return;
    }
    // The task object stays on this thread; only its work body runs on the pool.
    {
        const std::lock_guard<std::mutex> lock(m_handOverMutex);
        m_queued.append(task);
    }
    m_pool.start([this] { runQueued(); });
}

void KAsyncScheduler::runQueued()
{
    KAsyncTask* task = nullptr;
    {
        const std::lock_guard<std::mutex> lock(m_handOverMutex);
        task = m_queued.takeFirst(); // one runnable was started per queued task
    }
    task->run();
    // Emitted under the lock: once the destructor has taken it after the pool is done, no worker
    // touches this object any more.
    const std::lock_guard<std::mutex> lock(m_handOverMutex);
    m_finished.append(task);
    emit workDone(QPrivateSignal());
}

void KAsyncScheduler::collectFinished()
{
    QList<KAsyncTask*> finished;
    {
        const std::lock_guard<std::mutex> lock(m_handOverMutex);
        finished.swap(m_finished);
    }
    for (KAsyncTask* task : qAsConst(finished))
        finish(task);
}

void KAsyncScheduler::finish(KAsyncTask* task)
{
    int delayMs = 0;
    if (task->needRunAgain(delayMs)) {
        QTimer::singleShot(qMax(0, delayMs), this, [this, task] { start(task); });
        return;
    }
    if (task->wantsCompletion())
        task->onRunComplete();
    m_tasks.remove(task);
    delete task;
    emit taskFinished();
}

} // namespace orvlite
