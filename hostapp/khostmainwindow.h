#pragma once

#include "kveskara/kveskmainwindow.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

class KLoadingPage;
class KTipsModule;

// A main window of the host: File › Open for the four application types and Quit, and a
// central area in which each opened document first shows a loading page with the tips, then
// its view. Owned by main(); it has to go before the module is unloaded, since the strips on
// its loading pages are the module's widgets.
class KHostMainWindow : public KVeskMainWindow
{
    Q_OBJECT
public:
    KHostMainWindow(KTipsModule* module, int loadingMs, QWidget* parent = nullptr);

    // A loading page for loadingMs, then the document's view.
    void openDocument(const QString& appType);
    // The loading page in front, or null.
    KLoadingPage* currentLoadingPage() const;
    // Ends the carousels of the open loading pages (before the module goes).
    void stopLoadingPages();

signals:
    void loadingPageShown(KLoadingPage* page);
    void documentLoaded();

private:
    void onLoadingFinished(KLoadingPage* page);
    void onTabCloseRequested(int index);
    void onBrowserPageAdded(const QString& url);

    QPointer<KTipsModule> m_module;
    int m_loadingMs;
    QMap<QString, int> m_opened; // per application type, for the document names
    QList<QPointer<KLoadingPage>> m_loadingPages;
};
