/*
 * Builds a main window around one loading tips strip and gives tests access to the strip's inner
 * widgets. The constructor does all the setup, ending with the window exposed and made current;
 * the lookups then go from the strip to its scroll label and on to a child by object name, and
 * give null when a step finds nothing.
 */
#include "stripharness.h"

#include "ui/kveskloadingtipswidget.h"
#include "ui/kveskscrolllabel.h"

#include "kveskara/kveskapplication.h"
#include "kveskara/kveskcentralarea.h"
#include "kveskara/kveskmainwindow.h"
#include "orvlite/kliteclickablelabel.h"

#include <QHBoxLayout>
#include <QtTest>

StripHarness::StripHarness(KVeskLoadingTipsHelper* helper, const QString& strType)
    : m_window(new KVeskMainWindow)
{
    auto* container = new QWidget;
    m_window->centralArea()->addTab(container, QStringLiteral("Loading"));
    m_strip = new KVeskLoadingTipsWidget(helper, strType, container);
    // A child hidden explicitly stays hidden when its window is shown, so the show() below does
    // not reveal the strip.
    m_strip->hide();
    m_strip->initInfoProvider();
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_strip, 0);
    m_window->resize(800, 400);
    m_window->show();
    // On a timeout QVERIFY returns from the constructor here, and makeCurrent() is not reached.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    makeCurrent();
}

StripHarness::~StripHarness() = default;

KVeskScrollLabel* StripHarness::line() const
{
    // The QPointer turns null once the strip is destroyed.
    return m_strip ? m_strip->findChild<KVeskScrollLabel*>() : nullptr;
}

QWidget* StripHarness::page(const char* name) const
{
    KVeskScrollLabel* label = line();
    return label ? label->findChild<QWidget*>(QLatin1String(name)) : nullptr;
}

KLiteClickableLabel* StripHarness::text(const char* name) const
{
    KVeskScrollLabel* label = line();
    return label ? label->findChild<KLiteClickableLabel*>(QLatin1String(name)) : nullptr;
}

QLabel* StripHarness::picture(const char* name) const
{
    KVeskScrollLabel* label = line();
    return label ? label->findChild<QLabel*>(QLatin1String(name)) : nullptr;
}

void StripHarness::makeCurrent()
{
    m_window->activateWindow();
    KVeskApplication::instance()->setCurrentMainWindow(m_window.get());
}
