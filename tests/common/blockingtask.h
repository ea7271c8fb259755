#pragma once

#include "orvlite/kasynctask.h"

#include <future>

// A scheduler task that holds one pool thread until its gate opens, so that a task submitted
// after it waits in the queue: "a cache write still to come" on demand. The scheduler owns it.
class BlockingTask : public orvlite::KAsyncTask
{
    Q_OBJECT
public:
    explicit BlockingTask(std::shared_future<void> gate);

    bool runInBackground() const override;
    bool wantsCompletion() const override;
    void doWork() override;

private:
    std::shared_future<void> m_gate;
};
