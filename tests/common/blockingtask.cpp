/*
 * Blocks a pool thread on a shared future, so one promise can release several tasks together.
 */
#include "blockingtask.h"

#include <utility>

BlockingTask::BlockingTask(std::shared_future<void> gate)
    : m_gate(std::move(gate))
{
}

bool BlockingTask::runInBackground() const
{
    return true;
}

bool BlockingTask::wantsCompletion() const
{
    return false;
}

void BlockingTask::doWork()
{
    m_gate.wait();
}
