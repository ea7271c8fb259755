#pragma once

#include <QPixmap>
#include <QStringList>

class QLabel;
class QPropertyAnimation;
class QWidget;

// The carousel step as plain Qt does it: a line with two pages (picture and text side by side),
// the next tip's text put on the hidden page, and two 800 ms geometry animations that move the
// current page out and the next one in. The picture is drawn once and kept, as a host's pixmap
// cache would. It is the fair floor of a step: what the user sees move, frame by frame, without
// anything the module decides (which tip comes next, its picture, its log line and event).
class KCarouselBaseline
{
public:
    KCarouselBaseline(QWidget* container, const QPixmap& picture, const QStringList& texts);

    // Starts the next step; the animations then run in the event loop.
    void step();
    // The object the animations belong to.
    QWidget* line() const { return m_line; }

private:
    struct Page
    {
        QWidget* widget = nullptr;
        QLabel* text = nullptr;
        QPropertyAnimation* animation = nullptr;
    };

    QWidget* m_line = nullptr;
    Page m_pages[2];
    QStringList m_texts;
    int m_current = 0;
    int m_next = 0;
};
