/*
 * Builds two overlapping pages inside a fixed 500 by 20 line and slides them upwards in turn. The
 * constructor shows the first text on page 0; each step() then fills the other page, swaps the
 * roles of the two and starts both animations, which need a running event loop to move. Qt's
 * parent ownership ties pages, layouts and animations to the line, and the line to the container.
 */
#include "kcarouselbaseline.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>

namespace {

constexpr int kAnimationMs = 800;
const QSize kLineSize(500, 20);

} // namespace

KCarouselBaseline::KCarouselBaseline(QWidget* container, const QPixmap& picture,
                                     const QStringList& texts)
    : m_line(new QWidget(container))
    , m_texts(texts)
{
    m_line->setFixedSize(kLineSize);
    QFont font(QStringLiteral("Microsoft YaHei UI"));
    font.setPixelSize(14);
    for (Page& page : m_pages) {
        page.widget = new QWidget(m_line);
        auto* pictureLabel = new QLabel(page.widget);
        pictureLabel->setPixmap(picture);
        page.text = new QLabel(page.widget);
        page.text->setFont(font);
        auto* layout = new QHBoxLayout(page.widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        layout->addStretch(0);
        layout->addWidget(pictureLabel, 0, Qt::AlignCenter);
        layout->addWidget(page.text, 0, Qt::AlignCenter);
        layout->addStretch(0);
        page.animation = new QPropertyAnimation(page.widget, "geometry", m_line);
        page.animation->setDuration(kAnimationMs);
        page.widget->setGeometry(QRect(QPoint(0, 0), kLineSize));
        page.widget->hide();
    }
    // value() gives an empty string for an empty list, but step() needs at least one text, as it
    // divides by the list's size.
    m_pages[0].text->setText(m_texts.value(0));
    m_pages[0].widget->show();
    m_line->show();
}

void KCarouselBaseline::step()
{
    m_next = (m_next + 1) % m_texts.size();
    Page& out = m_pages[m_current];
    // The page index flips between 0 and 1 apart from the text index: with three texts, m_next
    // runs 1, 2, 0 while m_current runs 1, 0, 1.
    m_current = 1 - m_current;
    Page& in = m_pages[m_current];
    in.text->setText(m_texts.at(m_next));
    in.widget->show();
    const QRect shown(QPoint(0, 0), kLineSize);
    out.animation->setStartValue(shown);
    // The old page goes from y 0 to -20 and the new one from 20 to 0; the line clips whatever lies
    // outside it.
    out.animation->setEndValue(shown.translated(0, -kLineSize.height()));
    in.animation->setStartValue(shown.translated(0, kLineSize.height()));
    in.animation->setEndValue(shown);
    // start() does nothing on an animation still running, so steps have to be at least 800 ms
    // apart.
    out.animation->start();
    in.animation->start();
}
