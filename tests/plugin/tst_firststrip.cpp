// The first strip of a process is made while the data init's first flush may be writing the
// store. A flush holds the store's in-process lock until the disk is done, and here it cannot
// finish: another writer holds the store's lock file, as the tips tool does while it writes.
// The strip's switches were read with the factory, so making the strip does not wait.
// A program of its own: the switches are read once per process.

#include "kvesktestenv.h"

#include "data/kloadingtipssettings.h"
#include "plugin/kloadingtipswidgetfactory.h"
#include "ui/kveskloadingtipswidget.h"

#include "kveskara/kveskmainwindow.h"
#include "orvlite/kasyncscheduler.h"
#include "orvlite/kcoreapplication.h"

#include <QLockFile>
#include <QSemaphore>
#include <QSettings>
#include <QtTest>

#include <thread>

using namespace KLoadingTipsSettings;

class tst_FirstStrip : public QObject
{
    Q_OBJECT

private slots:
    void madeWhileAFlushHoldsTheStore();
};

void tst_FirstStrip::madeWhileAFlushHoldsTheStore()
{
    {
        QSettings settings(fileName(kKeyPathUpper), format());
        // Never fetched, so the data init sends a request and flushes its date; nothing answers.
        settings.setValue(kRequestUrl, QStringLiteral("http://127.0.0.1:9/client/loading?ver_hash="));
        settings.sync();
    }
    KVeskMainWindow window;
    KVeskApplication::instance()->setCurrentMainWindow(&window);
    auto* factory = new KLoadingTipsWidgetFactory(QCoreApplication::instance());

    QSemaphore locked;
    QSemaphore made;
    bool holding = false;
    bool heldTooLong = false;
    std::thread otherWriter([&] {
        QLockFile lock(fileName(kKeyPathUpper) + QLatin1String(".lock"));
        holding = lock.lock();
        locked.release();
        if (holding)
            heldTooLong = !made.tryAcquire(1, 10000);
    });
    auto finish = qScopeGuard([&] {
        made.release();
        otherWriter.join();
    });
    locked.acquire();
    QVERIFY2(holding, "the store's lock file cannot be taken");
    factory->initConfigure();
    // Time for the scheduler's flush of the request's date to reach the held lock.
    QTest::qWait(300);

    QWidget container(&window);
    factory->createTipsWidget(&container, QStringLiteral("document"));
    made.release();
    finish.dismiss();
    otherWriter.join();
    QVERIFY2(!heldTooLong, "making the first strip waited for the settings flush");
    auto* strip = container.findChild<KVeskLoadingTipsWidget*>();
    QVERIFY(strip);
    QVERIFY(KCoreApplication::instance()->asyncScheduler()->waitForDone(10000));
    delete factory;
}

KVESK_TEST_MAIN(tst_FirstStrip)
#include "tst_firststrip.moc"
