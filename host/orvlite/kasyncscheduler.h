#pragma once

#include "orvliteglobal.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <mutex>

namespace orvlite {

class KAsyncTask;

// Runs submitted tasks on its own thread pool and deletes each when it is finished. Lives on the
// GUI thread and is used from there: a task's completion and its deletion happen on this thread.
class ORVLITE_EXPORT KAsyncScheduler : public QObject
{
    Q_OBJECT
public:
    explicit KAsyncScheduler(QObject* parent = nullptr);
    ~KAsyncScheduler() override; // waits for the tasks under way

    // Takes over the task. Returns false (and deletes it) when the scheduler shuts down.
    bool addTask(KAsyncTask* task);

    // Waits until no task is queued or running; false on time-out.
    bool waitForDone(int msecs = -1);

signals:
    void taskFinished();
    // From a pool thread: finished work waits in m_finished for the GUI thread.
    void workDone(QPrivateSignal);

private:
    void start(KAsyncTask* task);
    void runQueued(); // on a pool thread
    void collectFinished();
    void finish(KAsyncTask* task);

    QThreadPool m_pool;
    QSet<KAsyncTask*> m_tasks; // submitted and not yet deleted
    bool m_shuttingDown = false;
    // Tasks cross between threads only through these two lists and their mutex, so the hand-over
    // is visible to thread checkers even where the pool's own locking is not.
    std::mutex m_handOverMutex;
    QList<KAsyncTask*> m_queued;
    QList<KAsyncTask*> m_finished;
};

} // namespace orvlite
