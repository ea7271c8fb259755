/*
 * Keeps registered threads in a mutex-guarded set until they are destroyed, and gives those left a
 * bounded wait when the application object goes.
 */
#include "ktransferthreads.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>

namespace {

// How long the application, when it goes, waits for transfers still finishing.
constexpr int kExitWaitMs = 5000;

QMutex g_threadsMutex;
QSet<QThread*> g_threads; // until deleted

void waitForThreads()
{
    // Copied so that the lock is free during the deletes: the destroyed handler takes the same
    // non-recursive mutex and would deadlock.
    QSet<QThread*> threads;
    {
        const QMutexLocker locker(&g_threadsMutex);
        threads = g_threads;
    }
    // One deadline for all: if the first thread takes 3000 ms, the rest share 2000.
    const QDeadlineTimer deadline(kExitWaitMs);
    for (QThread* thread : qAsConst(threads)) {
        if (thread->wait(deadline))
            delete thread;
    }
}

} // namespace

void keepTransferThreadUntilExit(QThread* thread)
{
    static const bool waited = [] {
        qAddPostRoutine(&waitForThreads);
        return true;
    }();
    Q_UNUSED(waited)
    const QMutexLocker locker(&g_threadsMutex);
    g_threads.insert(thread);
    QObject::connect(thread, &QObject::destroyed, [thread] {
        const QMutexLocker lock(&g_threadsMutex);
        g_threads.remove(thread);
    });
}
