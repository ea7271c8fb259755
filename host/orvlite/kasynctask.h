#pragma once

#include "orvliteglobal.h"

#include <QObject>
#include <QRunnable>

namespace orvlite {

class ORVLITE_EXPORT KRunnable : public QObject, public QRunnable
{
    Q_OBJECT
public:
    KRunnable();
    ~KRunnable() override;
};

// A unit of work for the asynchronous scheduler, which owns it once submitted.
class ORVLITE_EXPORT KAsyncTask : public KRunnable
{
    Q_OBJECT
public:
    KAsyncTask();
    ~KAsyncTask() override;

    // True: the work body runs on a pool thread; false: on the GUI thread.
    virtual bool runInBackground() const = 0;
    // True: onRunComplete() is called on the GUI thread after the work body.
    virtual bool wantsCompletion() const = 0;
    virtual void doWork() = 0;

    virtual void onRunComplete();
    // True with a delay in milliseconds: run the task again after the delay.
    virtual bool needRunAgain(int& delayMs);

    void run() override;
};

} // namespace orvlite
