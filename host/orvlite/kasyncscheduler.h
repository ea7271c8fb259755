#pragma once

#include "orvliteglobal.h"

#include <QObject>
#include <QThreadPool>

namespace orvlite {

class KAsyncTask;

// Runs submitted tasks on its own thread pool and deletes each when it is finished.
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

private:
    void finish(KAsyncTask* task);

    QThreadPool m_pool;
};

} // namespace orvlite
