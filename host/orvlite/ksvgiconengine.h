#pragma once

#include <QByteArray>
#include <QHash>
#include <QIconEngine>
#include <QPixmap>

#include <memory>

class QSvgRenderer;

// An icon drawn from the SVG bytes it holds: every size and pixel ratio is rendered from the
// vector source, and nothing is read from a file after construction, so the icon outlives the
// resource it came from. Owned by the QIcon that holds it.
class KSvgIconEngine : public QIconEngine
{
public:
    explicit KSvgIconEngine(const QByteArray& svg);
    ~KSvgIconEngine() override;

    // Renders at the pixel ratio of the painter's device, whatever Qt::AA_UseHighDpiPixmaps says.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;

    // Whether the bytes are an SVG document the renderer can draw.
    bool isValid() const;

private:
    QByteArray m_svg;
    std::unique_ptr<QSvgRenderer> m_renderer;
    // Rendered pixmaps by size and mode; an icon is asked for a handful of sizes only.
    QHash<QString, QPixmap> m_pixmaps;
};
