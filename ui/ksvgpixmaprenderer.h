#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QtGlobal>

// Bounds on the tip pictures. The bytes come from the network and Qt's SVG renderer trusts the
// document: it allocates the size the document declares and recurses as deep as it nests.
namespace KSvgPixmapLimits {
constexpr int kMaxBytes = 512 * 1024;
constexpr int kMaxDepth = 64;
// Longest side of a rendered picture in logical pixels; larger ones are scaled down to fit.
constexpr int kMaxSide = 512;
// Largest length the root element may declare (width, height, viewBox), in user units.
constexpr qreal kMaxDeclaredLength = 1e6;
} // namespace KSvgPixmapLimits

// Renders tip picture bytes for the screen's device pixel ratio at the host-scaled default size
// of the document, capped to KSvgPixmapLimits::kMaxSide. A null pixmap for null bytes and for
// anything that is not an SVG document within the limits above.
QPixmap renderSvgPixmap(const QByteArray& svg);
