/*
 * Opens a requested URL in a new tab and starts its load. The URL is recorded first, whatever
 * becomes of the load, and browserPageAdded() goes out while the page may still be loading.
 */
#include "kveskcentralarea.h"

#include "kveskpage.h"

#include <QUrl>

KVeskCentralArea::KVeskCentralArea(QWidget* parent)
    : QTabWidget(parent)
{
    setDocumentMode(true);
}

KVeskPage* KVeskCentralArea::addBrowserPage(const QString& url, bool activate,
                                            KVeskPluginWidget::WidgetType type,
                                            KVeskSubPage* subPage,
                                            const QMap<QString, QVariant>& options)
{
    // Every page here is a plain browser page: no sub pages and no page options.
    Q_UNUSED(type)
    Q_UNUSED(subPage)
    Q_UNUSED(options)
    m_openedUrls.append(url);

    const QUrl target(url);
    QString title = target.host() + target.path();
    if (title.isEmpty())
        title = url;
    auto* page = new KVeskPage(this);
    const int index = addTab(page, title);
    setTabToolTip(index, url);
    if (activate)
        setCurrentIndex(index);
    // loadFinished() comes from the event loop, so the caller can still connect to the returned
    // page.
    page->load(target);
    emit browserPageAdded(url);
    return page;
}
