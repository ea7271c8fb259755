#pragma once

#include "orvliteglobal.h"

#include <QApplication>
#include <QPointer>

namespace krt {
class KAppTranslators;
}
namespace orvlite {
class KAsyncScheduler;
}
class KDcInfoC;

// The host's application object. Owns the translator, the scheduler and the usage-event service;
// the host may remove any of them (set null) to run without it.
class ORVLITE_EXPORT KCoreApplication : public QApplication
{
    Q_OBJECT
public:
    KCoreApplication(int& argc, char** argv);
    ~KCoreApplication() override;

    krt::KAppTranslators* translator() const;
    orvlite::KAsyncScheduler* asyncScheduler() const;
    KDcInfoC* getDcInfo() const;

    void setTranslator(krt::KAppTranslators* translator);        // takes ownership; null removes
    void setAsyncScheduler(orvlite::KAsyncScheduler* scheduler); // takes ownership; null removes
    void setDcInfo(KDcInfoC* dcInfo);                            // takes ownership; null removes

    static KCoreApplication* instance();

signals:
    // The theme's colours changed (a new skin): themed host widgets apply them again.
    void themeChanged();

private:
    QPointer<krt::KAppTranslators> m_translator;
    QPointer<orvlite::KAsyncScheduler> m_scheduler;
    QPointer<KDcInfoC> m_dcInfo;
};
