#pragma once

#include "khostoptions.h"

#include <QObject>
#include <QPointer>

class KHostMainWindow;
class KLoadingPage;

// Runs the command line's script against the main window: opens the documents one after
// another, and sends the F1 press, the tip click, the screenshot and the quit at their times.
// The input goes through the window as real key and mouse events, so the shortcut and the
// strip's own event handling decide what happens. Owned by main().
class KHostScript : public QObject
{
    Q_OBJECT
public:
    KHostScript(const KHostOptions& options, KHostMainWindow* window, QObject* parent = nullptr);

    void start();
    // Whether an action of the script could not be done (each one was logged as a warning).
    bool failed() const { return m_failed; }

    // How long before the end of the first loading page the default screenshot is taken.
    static constexpr int kScreenshotLeadMs = 250;

private:
    void onLoadingPageShown();
    void onDocumentLoaded();
    void pressF1();
    void clickTip();
    void takeScreenshot();
    void quit();
    void fail(const QString& message);

    KHostOptions m_options;
    QPointer<KHostMainWindow> m_window;
    int m_opened = 0;
    bool m_firstPageSeen = false;
    bool m_screenshotTaken = false;
    bool m_failed = false;
};
