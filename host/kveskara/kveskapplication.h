#pragma once

#include "kveskaraglobal.h"

#include "orvlite/kcoreapplication.h"

#include <QPointer>

class KVeskMainWindow;
class KVeskSkin;

// The shell's application object: knows the current main window and the skin.
class KVESKARA_EXPORT KVeskApplication : public KCoreApplication
{
    Q_OBJECT
public:
    KVeskApplication(int& argc, char** argv);
    ~KVeskApplication() override;

    // The main window that was activated last and still exists, or null.
    virtual KVeskMainWindow* currentMainWindow() const;
    KVeskMainWindow* findRelativeVeskMainWindow(QObject* object) const;
    KVeskSkin* veskSkin() const;

    // Host side: make a window current without the window system (tests, scripted runs).
    void setCurrentMainWindow(KVeskMainWindow* window);

    static KVeskApplication* instance();

private:
    void onFocusWindowChanged();

    KVeskSkin* m_skin;
    QPointer<KVeskMainWindow> m_currentMainWindow;
};
