/*
 * Runs each document from a loading page to its view, both in the same tab of the central area.
 * openDocument() adds the page, has the module put tips into its container and starts the loading;
 * when the page reports the end, onLoadingFinished() stops the tips and swaps in a KDocumentView.
 * Closing the tab early takes the same steps without a view. The tips are stopped before a page is
 * given up for deletion, and m_loadingPages lists the pages still loading, for stopLoadingPages().
 */
#include "khostmainwindow.h"

#include "kdocumentview.h"
#include "khostlog.h"
#include "khostoptions.h"
#include "kloadingpage.h"
#include "ktipsmodule.h"

#include "kveskara/kveskcentralarea.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabBar>

namespace {

// Capitalizes the first letter, "spreadsheet" to "Spreadsheet"; "pdf" is handled apart because
// that rule would give "Pdf".
QString displayName(const QString& appType)
{
    if (appType == QLatin1String("pdf"))
        return QStringLiteral("PDF");
    return appType.left(1).toUpper() + appType.mid(1);
}

} // namespace

KHostMainWindow::KHostMainWindow(KTipsModule* module, int loadingMs, QWidget* parent)
    : KVeskMainWindow(parent)
    , m_module(module)
    , m_loadingMs(loadingMs)
{
    setWindowTitle(QStringLiteral("kvesk-host"));
    // Within the screen it opens on: on a small or scaled screen (1280x800 at a scale factor of
    // 2 is 640x400) a larger window would put the strip partly off the screen.
    QSize size(960, 640);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    QMenu* open = file->addMenu(tr("&Open"));
    for (const QString& appType : KHostOptions::kAppTypes) {
        QAction* action = open->addAction(displayName(appType));
        connect(action, &QAction::triggered, this, [this, appType] { openDocument(appType); });
    }
    file->addSeparator();
    QAction* quit = file->addAction(tr("&Quit"));
    quit->setShortcut(QKeySequence::Quit);
    // Queued, so the quit runs from the event loop after the menu has finished handling the click.
    connect(quit, &QAction::triggered, qApp, &QApplication::quit, Qt::QueuedConnection);

    KVeskCentralArea* area = centralArea();
    if (!area)
        return;
    area->setTabsClosable(true);
    area->setDocumentMode(true);
    auto* start = new QLabel(tr("Open a document with File › Open: while it loads, the loading "
                                "page shows the tips."),
                             area);
    start->setAlignment(Qt::AlignCenter);
    const int startIndex = area->addTab(start, tr("Start"));
    // Takes the close button off the Start tab. The buttons exist only after
    // setTabsClosable(true), so this has to follow it and the addTab().
    area->tabBar()->setTabButton(startIndex, QTabBar::RightSide, nullptr);
    connect(area, &KVeskCentralArea::tabCloseRequested, this,
            &KHostMainWindow::onTabCloseRequested);
    connect(area, &KVeskCentralArea::browserPageAdded, this, &KHostMainWindow::onBrowserPageAdded);
}

void KHostMainWindow::openDocument(const QString& appType)
{
    KVeskCentralArea* area = centralArea();
    if (!area)
        return;
    // A missing key in m_opened counts from 0, so the first spreadsheet is "Spreadsheet 1". The
    // count is not lowered when a tab closes, so a name does not come back within this window.
    const QString title
        = QStringLiteral("%1 %2").arg(displayName(appType)).arg(++m_opened[appType]);
    auto* page = new KLoadingPage(appType, title, m_loadingMs, area);
    area->setCurrentIndex(area->addTab(page, title));
    m_loadingPages.append(page);
    // Connected before startLoading() below, so even a very short loading time cannot end
    // unnoticed.
    connect(page, &KLoadingPage::loadingFinished, this, [this, page] { onLoadingFinished(page); });
    KHostLog::info(QStringLiteral("loading page shown: %1 (%2)").arg(title, appType));

    if (m_module)
        m_module->showTips(page->tipsContainer(), appType);
    page->startLoading();
    emit loadingPageShown(page);
}

// The cast gives null when the Start label or a finished document is in front, as well as when no
// tab is.
KLoadingPage* KHostMainWindow::currentLoadingPage() const
{
    KVeskCentralArea* area = centralArea();
    return area ? qobject_cast<KLoadingPage*>(area->currentWidget()) : nullptr;
}

void KHostMainWindow::stopLoadingPages()
{
    // The entries are QPointers: a page already deleted reads as null and is skipped. m_module is
    // one too, so it turns null if the module object goes first.
    for (const QPointer<KLoadingPage>& page : m_loadingPages) {
        if (page && m_module)
            m_module->stopTips(page->tipsContainer());
    }
}

void KHostMainWindow::onLoadingFinished(KLoadingPage* page)
{
    if (m_module)
        m_module->stopTips(page->tipsContainer());
    m_loadingPages.removeAll(page);

    KVeskCentralArea* area = centralArea();
    // -1 when the page is no longer in a tab; then no view is made, but the page is still deleted
    // and documentLoaded still sent.
    const int index = area ? area->indexOf(page) : -1;
    if (index >= 0) {
        // Read before removeTab(), which moves the selection to another tab when the current one
        // goes. Restoring it only in that case keeps a document that finishes in the background
        // from coming to the front.
        const bool current = area->currentIndex() == index;
        auto* view = new KDocumentView(page->appType(), page->title(), area);
        area->removeTab(index);
        area->insertTab(index, view, page->title());
        if (current)
            area->setCurrentIndex(index);
    }
    KHostLog::info(QStringLiteral("document loaded: %1").arg(page->title()));
    // Not a plain delete: this runs inside the page's own loadingFinished signal, and the title
    // was still needed above.
    page->deleteLater();
    emit documentLoaded();
}

void KHostMainWindow::onTabCloseRequested(int index)
{
    KVeskCentralArea* area = centralArea();
    QWidget* page = area ? area->widget(index) : nullptr;
    if (!page)
        return;
    if (auto* loading = qobject_cast<KLoadingPage*>(page)) {
        if (m_module)
            m_module->stopTips(loading->tipsContainer());
        m_loadingPages.removeAll(loading);
    }
    // removeTab() takes the page out of the tabs but does not delete it, hence the deleteLater().
    area->removeTab(index);
    page->deleteLater();
}

void KHostMainWindow::onBrowserPageAdded(const QString& url)
{
    KHostLog::info(QStringLiteral("browser page opened: %1").arg(url));
}
