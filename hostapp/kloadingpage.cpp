/*
 * Builds a page from a heading, a busy bar and an empty container, with a single-shot timer
 * standing for the loading time. The constructor only prepares the timer; the time runs from
 * startLoading(), and loadingFinished() is emitted when it expires.
 */
#include "kloadingpage.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

KLoadingPage::KLoadingPage(const QString& appType, const QString& title, int loadingMs,
                           QWidget* parent)
    : QWidget(parent)
    , m_appType(appType)
    , m_title(title)
    , m_container(new QWidget(this))
    , m_timer(new QTimer(this))
{
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0xF7, 0xF8, 0xFA));
    setPalette(background);

    auto* heading = new QLabel(tr("Opening %1").arg(title), this);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(20);
    heading->setFont(headingFont);
    heading->setAlignment(Qt::AlignHCenter);

    auto* progress = new QProgressBar(this);
    progress->setRange(0, 0); // busy: the host cannot know how long a file takes
    progress->setTextVisible(false);
    progress->setFixedSize(360, 6);

    auto* layout = new QVBoxLayout(this);
    // The stretches share the spare height 2 to 3, so 500 spare pixels put 200 above the content
    // and 300 below it.
    layout->addStretch(2);
    layout->addWidget(heading);
    layout->addSpacing(16);
    layout->addWidget(progress, 0, Qt::AlignHCenter);
    layout->addSpacing(32);
    // The module lays its strip out inside; until then the container stays empty.
    layout->addWidget(m_container, 0, Qt::AlignHCenter);
    layout->addStretch(3);

    m_timer->setSingleShot(true);
    m_timer->setInterval(loadingMs);
    connect(m_timer, &QTimer::timeout, this, &KLoadingPage::loadingFinished);
}

void KLoadingPage::startLoading()
{
    // Starting a running timer begins its interval again, so a second call postpones
    // loadingFinished() instead of causing a second one.
    m_timer->start();
}
