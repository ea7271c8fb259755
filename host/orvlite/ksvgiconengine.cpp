/*
 * Draws an icon from SVG bytes. paint() converts the logical rectangle to device pixels and asks
 * pixmap() for that size; both fit the picture through actualSize(). Each combination of fitted
 * size, mode and state is rendered once and then served from m_pixmaps.
 */
#include "ksvgiconengine.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

KSvgIconEngine::KSvgIconEngine(const QByteArray& svg)
    : m_svg(svg)
    , m_renderer(std::make_unique<QSvgRenderer>(svg))
{
}

KSvgIconEngine::~KSvgIconEngine() = default;

bool KSvgIconEngine::isValid() const
{
    return m_renderer->isValid();
}

QSize KSvgIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    QSize natural = m_renderer->defaultSize();
    // A document without a usable size of its own fills the size asked for.
    if (natural.isEmpty())
        return size;
    // A 24x12 picture asked for at 16x16 becomes 16x8.
    natural.scale(size, Qt::KeepAspectRatio);
    return natural;
}

QPixmap KSvgIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    const QSize actual = actualSize(size, mode, state);
    if (actual.isEmpty() || !m_renderer->isValid())
        return QPixmap();
    // Built from the fitted size, so that picture shares one entry for requests of 16x16 and
    // 16x10.
    const QString key = QStringLiteral("%1x%2:%3:%4")
                            .arg(actual.width())
                            .arg(actual.height())
                            .arg(int(mode))
                            .arg(int(state));
    const auto cached = m_pixmaps.constFind(key);
    if (cached != m_pixmaps.constEnd())
        return *cached;

    QImage image(actual, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the SVG need not cover them all.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    m_renderer->render(&painter);
    // Painting must be finished before the image is converted.
    painter.end();
    QPixmap result = QPixmap::fromImage(image);
    // The style derives the other modes from the normal picture. That needs a QApplication;
    // without one, or if the style returns null, the normal picture is used.
    if (mode != QIcon::Normal && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QStyleOption option;
        option.palette = QApplication::palette();
        const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, result, &option);
        if (!generated.isNull())
            result = generated;
    }
    m_pixmaps.insert(key, result);
    return result;
}

void KSvgIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                           QIcon::State state)
{
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize logical = actualSize(rect.size(), mode, state);
    // With a ratio of 2, a logical 16x8 is rendered as 32x16 pixels.
    const QPixmap rendered = pixmap(logical * dpr, mode, state);
    if (rendered.isNull())
        return;
    // The whole pixmap into the logical rectangle: one rendered pixel per device pixel.
    const QRect target = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, logical, rect);
    painter->drawPixmap(QRectF(target), rendered, QRectF(rendered.rect()));
}

QIconEngine* KSvgIconEngine::clone() const
{
    // The copy parses the bytes into a renderer of its own and starts with no cached pixmaps.
    return new KSvgIconEngine(m_svg);
}

QString KSvgIconEngine::key() const
{
    return QStringLiteral("KSvgIconEngine");
}
