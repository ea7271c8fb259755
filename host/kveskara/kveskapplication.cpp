/*
 * Tracks the current main window and creates the skin, whose changes it passes on as themeChanged.
 * Each focus change searches the active window and its parents for a main window.
 * setCurrentMainWindow() overrides the result until the next such hit.
 */
#include "kveskapplication.h"

#include "kveskmainwindow.h"
#include "kveskskin.h"

#include <QWindow>

KVeskApplication::KVeskApplication(int& argc, char** argv)
    : KCoreApplication(argc, argv)
    , m_skin(new KVeskSkin(this))
{
    connect(m_skin, &KVeskSkin::skinChanged, this, &KCoreApplication::themeChanged);
    connect(this, &QGuiApplication::focusWindowChanged, this,
            &KVeskApplication::onFocusWindowChanged);
}

KVeskApplication::~KVeskApplication() = default;

KVeskMainWindow* KVeskApplication::currentMainWindow() const
{
    return m_currentMainWindow.data();
}

KVeskMainWindow* KVeskApplication::findRelativeVeskMainWindow(QObject* object) const
{
    // Starts with the object itself, so a main window finds itself; null skips the loop.
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* window = qobject_cast<KVeskMainWindow*>(o))
            return window;
    }
    return nullptr;
}

KVeskSkin* KVeskApplication::veskSkin() const
{
    return m_skin;
}

void KVeskApplication::setCurrentMainWindow(KVeskMainWindow* window)
{
    m_currentMainWindow = window;
}

KVeskApplication* KVeskApplication::instance()
{
    // Null while no application object exists, or when it is of another class.
    return qobject_cast<KVeskApplication*>(QCoreApplication::instance());
}

void KVeskApplication::onFocusWindowChanged()
{
    // A dialog or a tool window taking the focus leaves the last main window current.
    if (auto* window = findRelativeVeskMainWindow(activeWindow()))
        m_currentMainWindow = window;
}
