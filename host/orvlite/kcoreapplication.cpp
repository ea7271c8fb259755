/*
 * Creates the translator, scheduler and usage-event services as children of the application and
 * lets the host replace each. They are held in QPointers, so a getter returns null once its
 * service is removed or deleted elsewhere. A setter deletes the old service before it adopts the
 * new one.
 */
#include "kcoreapplication.h"

#include "kapptranslators.h"
#include "kasyncscheduler.h"
#include "kdcinfoc.h"

KCoreApplication::KCoreApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_translator(new krt::KAppTranslators(this))
    , m_scheduler(new orvlite::KAsyncScheduler(this))
    , m_dcInfo(new KDcInfoC(this))
{
}

KCoreApplication::~KCoreApplication()
{
    // The scheduler goes first: its destructor lets running tasks finish while the rest of the
    // application is still whole.
    delete m_scheduler;
    // Left to the QObject parent, these would be deleted only after the QApplication destructor
    // had run.
    delete m_dcInfo;
    delete m_translator;
}

krt::KAppTranslators* KCoreApplication::translator() const
{
    return m_translator;
}

orvlite::KAsyncScheduler* KCoreApplication::asyncScheduler() const
{
    return m_scheduler;
}

KDcInfoC* KCoreApplication::getDcInfo() const
{
    return m_dcInfo;
}

void KCoreApplication::setTranslator(krt::KAppTranslators* translator)
{
    // Setting the same translator again must not delete it.
    if (translator == m_translator)
        return;
    delete m_translator;
    m_translator = translator;
    if (translator)
        translator->setParent(this);
}

void KCoreApplication::setAsyncScheduler(orvlite::KAsyncScheduler* scheduler)
{
    if (scheduler == m_scheduler)
        return;
    // Blocks until the old scheduler's pool work is done, as its destructor waits for that.
    delete m_scheduler;
    m_scheduler = scheduler;
    if (scheduler)
        scheduler->setParent(this);
}

void KCoreApplication::setDcInfo(KDcInfoC* dcInfo)
{
    if (dcInfo == m_dcInfo)
        return;
    delete m_dcInfo;
    m_dcInfo = dcInfo;
    if (dcInfo)
        dcInfo->setParent(this);
}

KCoreApplication* KCoreApplication::instance()
{
    // Null when no application object exists or it is of another class.
    return qobject_cast<KCoreApplication*>(QCoreApplication::instance());
}
