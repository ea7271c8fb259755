/*
 * Builds and shows a 1024 by 768 main window with one tab page, makes it the application's current
 * one, and hands out containers parented to that page.
 */
#include "kbenchwindow.h"

#include "kveskara/kveskapplication.h"
#include "kveskara/kveskcentralarea.h"
#include "kveskara/kveskmainwindow.h"

#include <QCoreApplication>

KBenchWindow::KBenchWindow()
    : m_window(std::make_unique<KVeskMainWindow>())
    , m_page(new QWidget)
{
    m_window->resize(1024, 768);
    m_window->centralArea()->addTab(m_page, QStringLiteral("Loading"));
    m_window->show();
    if (KVeskApplication* app = KVeskApplication::instance())
        app->setCurrentMainWindow(m_window.get());
    QCoreApplication::processEvents();
}

// Defined here because unique_ptr needs the complete KVeskMainWindow, which the header only
// declares.
KBenchWindow::~KBenchWindow() = default;

QWidget* KBenchWindow::newContainer()
{
    auto* container = new QWidget(m_page);
    container->setGeometry(0, 0, 640, 240);
    // A child added to a parent already on screen stays hidden until shown.
    container->show();
    return container;
}
