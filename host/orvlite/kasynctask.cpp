#include "kasynctask.h"

namespace orvlite {

KRunnable::KRunnable() = default;

KRunnable::~KRunnable() = default;

KAsyncTask::KAsyncTask()
{
    // The scheduler owns and deletes the task, never a thread pool.
    setAutoDelete(false);
}

KAsyncTask::~KAsyncTask() = default;

void KAsyncTask::onRunComplete() {}

bool KAsyncTask::needRunAgain(int& delayMs)
{
    Q_UNUSED(delayMs)
    return false;
}

void KAsyncTask::run()
{
    doWork();
}

} // namespace orvlite
