/*
 * Builds a window around its shortcut registry and tab area and passes two change events on. A
 * language change drops the registry's key readings; activation makes this the application's
 * current window.
 */
#include "kveskmainwindow.h"

#include "kveskapplication.h"
#include "kveskcentralarea.h"
#include "kveskshortcuts.h"

#include <QEvent>

KVeskMainWindow::KVeskMainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_shortcuts(new KVeskShortcuts(this))
    , m_centralArea(new KVeskCentralArea(this))
{
    setCentralWidget(m_centralArea);
}

KVeskMainWindow::~KVeskMainWindow() = default;

KVeskShortcuts* KVeskMainWindow::shortcuts() const
{
    return m_shortcuts;
}

KVeskCentralArea* KVeskMainWindow::centralArea() const
{
    return m_centralArea.data();
}

void KVeskMainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        m_shortcuts->forgetKeyReadings();
    // ActivationChange also arrives when the window loses activation, which must not make it
    // current.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    if (KVeskApplication* app = KVeskApplication::instance())
        app->setCurrentMainWindow(this);
}
