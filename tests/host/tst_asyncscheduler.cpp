// The asynchronous scheduler: where a task's work body and completion run, that each runs once,
// that the scheduler deletes the task, and that its destructor lets a running task finish.

#include "kvesktestenv.h"

#include "orvlite/kasyncscheduler.h"
#include "orvlite/kasynctask.h"
#include "orvlite/kcoreapplication.h"

#include <QAtomicInt>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// What a task saw, kept outside the task so it can be read after the task is deleted.
struct Probe
{
    // The members are atomic because tasks write them on worker threads while the test reads them
    // on its own.
    QAtomicInt workRuns;
    QAtomicInt completions;
    QAtomicInt deleted;
    // Holds the thread of the latest run only, so it is meaningful for a test with a single task.
    QAtomicPointer<QThread> workThread;
    QAtomicPointer<QThread> completionThread;
    QAtomicInt workFinished;
};

// Reports each step of its life to the probe, and its two flags choose the path the scheduler
// takes. The probe is not owned and must outlive the task, because even the destructor writes to
// it.
class ProbeTask : public orvlite::KAsyncTask
{
public:
    ProbeTask(Probe* probe, bool background, bool completion)
        : m_probe(probe)
        , m_background(background)
        , m_completion(completion)
    {
    }
    // The scheduler owns the task, so the test has no pointer it could check afterwards; this
    // count is its evidence that the task was deleted, and deleted once.
    ~ProbeTask() override { m_probe->deleted.ref(); }

    bool runInBackground() const override { return m_background; }
    bool wantsCompletion() const override { return m_completion; }
    void doWork() override
    {
        m_probe->workThread.storeRelease(QThread::currentThread());
        m_probe->workRuns.ref();
    }
    void onRunComplete() override
    {
        m_probe->completionThread.storeRelease(QThread::currentThread());
        m_probe->completions.ref();
    }

private:
    Probe* m_probe;
    bool m_background;
    bool m_completion;
};

// A task that is still busy when the scheduler is destroyed.
class SlowTask : public orvlite::KAsyncTask
{
public:
    // Long enough that the destructor normally starts while the body still runs; the test's
    // assertions hold whatever the timing.
    static constexpr unsigned long kWorkMs = 200;

    SlowTask(Probe* probe, QSemaphore* started)
        : m_probe(probe)
        , m_started(started)
    {
    }
    ~SlowTask() override { m_probe->deleted.ref(); }

    bool runInBackground() const override { return true; }
    bool wantsCompletion() const override { return false; }
    void doWork() override
    {
        // Released first, so the test can tell a running body from a task still waiting in the
        // queue and destroys the scheduler only in the former state.
        m_started->release();
        QThread::msleep(kWorkMs);
        // Set only after the sleep. A destructor that returned early would let the test read 0
        // here.
        m_probe->workFinished.ref();
    }

private:
    Probe* m_probe;
    QSemaphore* m_started;
};

} // namespace

class tst_AsyncScheduler : public QObject
{
    Q_OBJECT
private slots:
    void applicationHasScheduler();
    void runsOnceAndDeletes_data();
    void runsOnceAndDeletes();
    void manyTasksEachRunOnce();
    void destructorWaitsForRunningTask();
};

void tst_AsyncScheduler::applicationHasScheduler()
{
    QVERIFY2(KCoreApplication::instance(), "the test application is the host's");
    QVERIFY2(KCoreApplication::instance()->asyncScheduler(), "the application owns a scheduler");
}

void tst_AsyncScheduler::runsOnceAndDeletes_data()
{
    QTest::addColumn<bool>("background");
    QTest::addColumn<bool>("completion");

    QTest::newRow("background, no completion") << true << false;
    QTest::newRow("background, completion") << true << true;
    QTest::newRow("gui thread, completion") << false << true;
}

void tst_AsyncScheduler::runsOnceAndDeletes()
{
    QFETCH(bool, background);
    QFETCH(bool, completion);

    orvlite::KAsyncScheduler scheduler;
    // Connected before the task is added, so that a signal sent as early as addTask() is counted
    // too.
    QSignalSpy finished(&scheduler, &orvlite::KAsyncScheduler::taskFinished);
    Probe probe;
    QVERIFY(scheduler.addTask(new ProbeTask(&probe, background, completion)));
    // The test itself occupies the GUI thread, so work and completions meant for that thread have
    // to run inside addTask() or this wait. On return the task must be completed and deleted,
    // since the checks below do not wait again.
    QVERIFY2(scheduler.waitForDone(10000), "the task did not finish");

    QCOMPARE(probe.workRuns.loadAcquire(), 1);
    QCOMPARE(probe.deleted.loadAcquire(), 1);
    // One signal is expected for each task, whether or not it wants a completion.
    QCOMPARE(finished.count(), 1);
    QThread* gui = QCoreApplication::instance()->thread();
    if (background)
        QVERIFY2(probe.workThread.loadAcquire() != gui, "the work body ran on the GUI thread");
    else
        QCOMPARE(probe.workThread.loadAcquire(), gui);
    QCOMPARE(probe.completions.loadAcquire(), completion ? 1 : 0);
    // The completion belongs to the GUI thread even when the work body ran on another one.
    if (completion)
        QCOMPARE(probe.completionThread.loadAcquire(), gui);
}

void tst_AsyncScheduler::manyTasksEachRunOnce()
{
    constexpr int kTasks = 50;
    orvlite::KAsyncScheduler scheduler;
    Probe probe;
    for (int i = 0; i < kTasks; ++i)
        QVERIFY(scheduler.addTask(new ProbeTask(&probe, true, i % 2 == 0)));
    QVERIFY2(scheduler.waitForDone(10000), "the tasks did not finish");
    QCOMPARE(probe.workRuns.loadAcquire(), kTasks);
    // Even values of i ask for a completion, so 25 of the 50 tasks report one, while all 50 must
    // run and be deleted.
    QCOMPARE(probe.completions.loadAcquire(), kTasks / 2);
    QCOMPARE(probe.deleted.loadAcquire(), kTasks);
}

void tst_AsyncScheduler::destructorWaitsForRunningTask()
{
    // The probe and the semaphore are declared before the scheduler and so are destroyed after it.
    // If a check fails and the function returns early, the scheduler's destructor can still wait
    // for a task that uses both.
    Probe probe;
    QSemaphore started;
    auto scheduler = std::make_unique<orvlite::KAsyncScheduler>();
    QVERIFY(scheduler->addTask(new SlowTask(&probe, &started)));
    // Waits up to ten seconds for the body to begin. Without it the scheduler might be destroyed
    // before the task had started, which is not the case under test.
    QVERIFY2(started.tryAcquire(1, 10000), "the task never started");
    // Runs the destructor at this exact point. The two checks that follow read the probe at once,
    // so both the end of the body and the deletion must have happened before it returns.
    scheduler.reset();
    QVERIFY2(probe.workFinished.loadAcquire() == 1, "the destructor did not wait for the task");
    QVERIFY2(probe.deleted.loadAcquire() == 1, "the finished task was not deleted");
}

KVESK_TEST_MAIN(tst_AsyncScheduler)
#include "tst_asyncscheduler.moc"
