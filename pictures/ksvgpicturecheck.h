#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

// Bounds on the tip pictures. The bytes come from the network and Qt's SVG renderer trusts the
// document: it allocates the size the document declares, recurses as deep as it nests, draws a
// <use> as often as it is referenced and loads whatever an <image> names.
namespace KSvgPixmapLimits {
constexpr int kMaxBytes = 512 * 1024;
constexpr int kMaxDepth = 64;
// Longest side of a rendered picture in logical pixels; larger ones are scaled down to fit.
constexpr int kMaxSide = 512;
// Largest length the root element may declare (width, height, viewBox), in user units.
constexpr qreal kMaxDeclaredLength = 1e6;
// Pixels of all embedded images together, inner SVG documents and their own images included:
// Qt decodes each at four bytes a pixel while the document is parsed, so 32 MiB at most. Real
// icons hold up to nine 1024x800 screenshots (7.4 million pixels).
constexpr qint64 kMaxImagePixels = qint64(8) * 1024 * 1024;
// Elements drawn once every <use> is expanded, in the document and its embedded SVG documents.
// Above what 512 KiB of literal elements can hold, so only fan-out reaches it.
constexpr qint64 kMaxDrawnElements = 200000;
// SVG documents embedded in embedded SVG documents.
constexpr int kMaxEmbedding = 4;
} // namespace KSvgPixmapLimits

// Why a picture, or a part of it, is not drawn.
enum class KSvgRefusal {
    None,
    Empty,
    TooLarge,          // more than kMaxBytes
    NotSvg,            // no XML document with an <svg> root
    Truncated,         // the document ends before its root is closed
    Malformed,         // not well-formed XML, or an encoding nobody can read
    TooDeep,           // nested deeper than kMaxDepth
    BadSize,           // a declared size that is not finite, not positive or beyond the bound
    UseCycle,          // a <use> that comes back to itself
    TooManyElements,   // <use> fan-out beyond kMaxDrawnElements
    ExternalReference, // a part that names a file, a URL or a style sheet outside the bytes
    ImageTooLarge,     // embedded images beyond kMaxImagePixels
    UnreadableImage,   // embedded data no image reader can size, or an inner SVG not drawable
};

// Short English text of a refusal, for the log, the usage events and kvesk-tips.
QString svgRefusalText(KSvgRefusal refusal);

// The check over picture bytes that every use of a tip picture goes through before Qt's SVG
// renderer sees them: the picture loader when a download completes, the strip's renderer and
// kvesk-tips. A document is refused whole when it is unsafe as a whole; a part that would make
// Qt read outside the bytes or exceed the bounds is cut out and the rest is drawn.
struct KSvgPictureCheck
{
    static KSvgPictureCheck run(const QByteArray& svg);

    bool isDrawable() const { return refusal == KSvgRefusal::None; }
    // "" when drawn whole; else the refusal, or the reasons of the parts dropped.
    QString describe() const;

    KSvgRefusal refusal = KSvgRefusal::None;
    // What to hand to the renderer: the bytes themselves, or a UTF-8 copy without the dropped
    // parts. Empty when refused.
    QByteArray drawable;
    QVector<KSvgRefusal> dropped;
    // The document's own accounting of the kept parts.
    qint64 imagePixels = 0;
    qint64 drawnElements = 0;
    // Width and height come from the root's width, height and viewBox; otherwise the renderer
    // sizes the picture from what it draws.
    bool declaredSize = false;
};
