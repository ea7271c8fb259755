/*
 * Drives the main window from timers and from the window's own signals. start() arms the quit
 * timer and opens the first document; the first loading page then arms the F1 press, the tip click
 * and the screenshot, so those times count from that page while the quit time counts from start().
 * A loaded document opens the next one until the requested number is reached. An action that
 * cannot be done goes through fail(), which logs it and sets a flag that stays set, and the script
 * carries on.
 */
#include "khostscript.h"

#include "khostlog.h"
#include "khostmainwindow.h"
#include "kloadingpage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

// The strip's current tip text: the visible label with text inside the strip's carousel line
// that shows most of itself there (during a scroll the outgoing text is half out of view).
// Only class names are used: the host shares no code with the module.
QLabel* findTipLabel(QWidget* container)
{
    // Starting from area 0 with a strict comparison, a label scrolled wholly out of the line is
    // not chosen, and the first of two equal ones wins. With no text in view the result is null.
    QLabel* best = nullptr;
    int bestArea = 0;
    for (QWidget* line : container->findChildren<QWidget*>()) {
        if (!line->inherits("KVeskScrollLabel") || !line->isVisible())
            continue;
        for (QLabel* label : line->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            const QRect shown
                = QRect(label->mapTo(line, QPoint(0, 0)), label->size()).intersected(line->rect());
            const int area = shown.isEmpty() ? 0 : shown.width() * shown.height();
            if (area > bestArea) {
                best = label;
                bestArea = area;
            }
        }
    }
    return best;
}

} // namespace

KHostScript::KHostScript(const KHostOptions& options, KHostMainWindow* window, QObject* parent)
    : QObject(parent)
    , m_options(options)
    , m_window(window)
{
    // Without a window no signal is connected, so start() can still arm the quit, but the other
    // actions are not scheduled.
    if (!m_window)
        return;
    connect(m_window, &KHostMainWindow::loadingPageShown, this, &KHostScript::onLoadingPageShown);
    connect(m_window, &KHostMainWindow::documentLoaded, this, &KHostScript::onDocumentLoaded);
}

void KHostScript::start()
{
    // A negative time means the action was not asked for; 0 is a valid time and fires as soon as
    // the event loop runs.
    if (m_options.quitAfter >= 0)
        QTimer::singleShot(m_options.quitAfter, this, &KHostScript::quit);
    if (m_window) {
        // Counted before the call, so that a signal emitted from inside openDocument() already
        // finds this document included.
        ++m_opened;
        m_window->openDocument(m_options.app);
    }
}

void KHostScript::onLoadingPageShown()
{
    // Later documents show loading pages too; without this guard each of them would arm the timers
    // again.
    if (m_firstPageSeen)
        return;
    m_firstPageSeen = true;
    if (m_options.pressF1At >= 0)
        QTimer::singleShot(m_options.pressF1At, this, &KHostScript::pressF1);
    if (m_options.clickTipAt >= 0)
        QTimer::singleShot(m_options.clickTipAt, this, &KHostScript::clickTip);
    if (!m_options.screenshot.isEmpty()) {
        // With loadingMs 3000 the default is 3000 - 250 = 2750 ms. A loading time of 100 would
        // give -150, which is raised to 0.
        const int at = m_options.screenshotAt >= 0
                           ? m_options.screenshotAt
                           : std::max(0, m_options.loadingMs - kScreenshotLeadMs);
        QTimer::singleShot(at, this, &KHostScript::takeScreenshot);
    }
}

void KHostScript::onDocumentLoaded()
{
    // With documents at 3, start() opens the first and the first two calls here open the others;
    // the third finds m_opened at 3 and stops.
    if (m_window && m_opened < m_options.documents) {
        ++m_opened;
        m_window->openDocument(m_options.app);
    }
}

void KHostScript::pressF1()
{
    // A widget has no window handle until its native window is created, so a window that exists
    // but was not yet shown can end here too.
    QWindow* window = m_window ? m_window->windowHandle() : nullptr;
    if (!window) {
        fail(QStringLiteral("script: no window for the F1 press"));
        return;
    }
    KHostLog::info(QStringLiteral("script: pressing F1"));
    m_window->activateWindow();
    // Sent to the window as the window system would, so the shortcut map sees the key.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
}

void KHostScript::clickTip()
{
    KLoadingPage* page = m_window ? m_window->currentLoadingPage() : nullptr;
    QLabel* label = page ? findTipLabel(page->tipsContainer()) : nullptr;
    QWindow* window = m_window ? m_window->windowHandle() : nullptr;
    if (!label || !window) {
        fail(QStringLiteral("script: no tip shown to click"));
        return;
    }
    KHostLog::info(QStringLiteral("script: clicking the tip \"%1\"").arg(label->text()));
    // Into the window at the text's centre: the window picks the widget under the point, as it
    // does for a real press.
    const QPoint local = label->mapTo(m_window, label->rect().center());
    const QPointF screen = m_window->mapToGlobal(local);
    // The event goes to the QWindow, so the position is in the main window's coordinates, not the
    // label's. The pressed-buttons argument gives the state after the event: left for the press,
    // none for the release.
    QMouseEvent press(QEvent::MouseButtonPress, local, local, screen, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, screen, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
}

void KHostScript::takeScreenshot()
{
    if (m_screenshotTaken || !m_window)
        return;
    // Set before the save, so that quit() does not repeat a screenshot that was already tried,
    // even if writing it failed.
    m_screenshotTaken = true;
    if (m_window->grab().save(m_options.screenshot, "PNG"))
        KHostLog::info(
            QStringLiteral("script: screenshot written to %1").arg(m_options.screenshot));
    else
        fail(QStringLiteral("script: cannot write the screenshot %1").arg(m_options.screenshot));
}

void KHostScript::quit()
{
    // A quit time earlier than the screenshot time would otherwise end the run without the
    // picture.
    if (!m_options.screenshot.isEmpty())
        takeScreenshot();
    KHostLog::info(QStringLiteral("script: quitting"));
    QCoreApplication::quit();
}

void KHostScript::fail(const QString& message)
{
    m_failed = true;
    KHostLog::warning(message);
}
