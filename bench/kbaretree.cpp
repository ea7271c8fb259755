/*
 * Builds, from stock Qt widgets, a strip with a lamp button above a line of two overlapping pages,
 * each with a picture and a title, and turns SVG bytes into a pixmap of the kind those pages show.
 * The widgets, layouts and animations hang below the container passed in, so deleting it frees the
 * whole tree. The container must not have a layout yet, because the strip installs one.
 */
#include "kbaretree.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

QWidget* bareTree(QWidget* container, const QIcon& lamp, const QString& title,
                  const QPixmap& picture)
{
    auto* strip = new QWidget(container);
    auto* lampButton = new QPushButton(strip);
    lampButton->setIcon(lamp);
    lampButton->setIconSize(QSize(40, 40));
    lampButton->setFixedSize(40, 40);

    auto* line = new QWidget(strip);
    line->setFixedSize(500, 20);
    QFont font(QStringLiteral("Microsoft YaHei UI"));
    font.setPixelSize(14);
    QWidget* current = nullptr;
    for (int i = 0; i < 2; ++i) {
        // The pages belong to no layout of the line, so they can overlap, and their geometry has
        // to be set by hand.
        auto* page = new QWidget(line);
        auto* pictureLabel = new QLabel(page);
        pictureLabel->setPixmap(picture);
        auto* text = new QLabel(page);
        text->setFont(font);
        text->setText(title);
        auto* pageLayout = new QHBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->setSpacing(4);
        pageLayout->addStretch(0);
        pageLayout->addWidget(pictureLabel, 0, Qt::AlignCenter);
        pageLayout->addWidget(text, 0, Qt::AlignCenter);
        pageLayout->addStretch(0);
        page->hide();
        (new QPropertyAnimation(page, "geometry", line))->setDuration(800);
        // After the loop this is the second page, the only one given a geometry and shown.
        current = page;
    }
    current->setGeometry(0, 0, 500, 20);
    current->show();
    auto* timer = new QTimer(line);
    timer->setInterval(3000);
    timer->start();

    // Created without a parent; addLayout() below hands it to the strip's layout.
    auto* f1Row = new QHBoxLayout;
    f1Row->setContentsMargins(0, 0, 0, 0);
    f1Row->setSpacing(0);
    f1Row->addStretch(0);
    f1Row->addStretch(0);
    auto* layout = new QVBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(0);
    layout->addWidget(lampButton, 1, Qt::AlignHCenter);
    layout->addSpacing(15);
    layout->addWidget(line, 1, Qt::AlignHCenter);
    layout->addSpacing(10);
    layout->addLayout(f1Row, 0);
    layout->addStretch(0);

    auto* containerLayout = new QHBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->setSpacing(0);
    containerLayout->addWidget(strip, 0);
    strip->show();
    return strip;
}

QPixmap renderedPicture(const QByteArray& svg)
{
    QSvgRenderer renderer(svg);
    QPixmap pixmap(renderer.defaultSize());
    // A new pixmap has undefined contents, so it must be cleared before the SVG is drawn over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    // Painting has to end before the pixmap is returned, since the painter still refers to it.
    painter.end();
    return pixmap;
}
