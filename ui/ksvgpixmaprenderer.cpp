#include "ksvgpixmaprenderer.h"

#include "data/kloadingtipsutils.h"
#include "orvlite/klitestyle.h"
#include "pictures/ksvgcheckedpictures.h"

#include "krecentanswers.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>

namespace {

// Scaled down to fit a square of maxSide, keeping the aspect ratio; never empty.
QSize cappedSize(const QSizeF& size, int maxSide)
{
    if (size.width() <= maxSide && size.height() <= maxSide)
        return size.toSize().expandedTo(QSize(1, 1));
    return size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
}

// The picture's logical size: what the root declares, or else the extent of what it draws,
// which may be anything (its bounds are not checked beforehand).
QSize pictureSize(const QSvgRenderer& renderer, bool declared)
{
    if (declared)
        return cappedSize(KLiteStyle::dpiScaledSize(renderer.defaultSize()),
                          KSvgPixmapLimits::kMaxSide);
    const QSizeF drawn = renderer.viewBoxF().size();
    if (!std::isfinite(drawn.width()) || !std::isfinite(drawn.height()) || drawn.isEmpty())
        return QSize();
    const QSize natural = cappedSize(drawn, KSvgPixmapLimits::kMaxSide);
    return cappedSize(KLiteStyle::dpiScaledSize(natural), KSvgPixmapLimits::kMaxSide);
}

QPixmap render(const QByteArray& svg, const QByteArray& digest, qreal dpr)
{
    // Bytes checked already, where their download was committed or for an earlier rendering.
    QByteArray drawable = svg;
    bool declaredSize = false;
    if (!KSvgCheckedPictures::find(digest, &declaredSize)) {
        const KSvgPictureCheck check = KSvgPictureCheck::run(svg);
        const QString problems = check.describe();
        if (!problems.isEmpty())
            KLoadingTipsLog::info(QStringLiteral("svg picture %1").arg(problems));
        if (!check.isDrawable())
            return QPixmap();
        drawable = check.drawable;
        declaredSize = check.declaredSize;
        if (check.dropped.isEmpty())
            KSvgCheckedPictures::remember(digest, declaredSize);
    }
    QSvgRenderer renderer(drawable);
    if (!renderer.isValid())
        return QPixmap();
    const QSize size = pictureSize(renderer, declaredSize);
    if (size.isEmpty())
        return QPixmap();

    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    painter.end();
    return pixmap;
}

// The strips pass the picture loader's own array again and again; an array that shares its data
// with one kept here holds the same bytes, since a write to either copy detaches it first, so
// its digest is not made again.
QByteArray digestOf(const QByteArray& svg)
{
    struct Bytes
    {
        QByteArray bytes;
        bool operator==(const Bytes& other) const { return bytes.isSharedWith(other.bytes); }
    };
    static KRecentAnswers<Bytes, QByteArray, 8> kept;
    return kept.answer({svg}, [&] { return KSvgCheckedPictures::digest(svg); });
}

// A rendering depends on the bytes, the DPI scale and the device pixel ratio only.
QString cacheKey(const QByteArray& digest, qreal dpr)
{
    return QStringLiteral("kveskloadingtips/svg/%1/%2/%3")
        .arg(QString::fromLatin1(digest.toHex()))
        // The host style's scale: what one design pixel becomes.
        .arg(KLiteStyle::dpiScaled(1))
        .arg(dpr);
}

} // namespace

QPixmap renderSvgPixmap(const QByteArray& svg)
{
    // Too large to be sane: not even worth the digest.
    if (svg.isNull() || svg.size() > KSvgPixmapLimits::kMaxBytes)
        return QPixmap();
    // The carousels show the same few pictures again and again, on every strip; one rendering
    // costs more than all the rest of a step. The application's pixmap cache keeps renderings
    // within its bound and drops the oldest; rejected documents are remembered apart, so a bad
    // picture is not checked again at every step.
    static QSet<QString> rejected;
    constexpr int kMaxRejected = 256;
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const QByteArray digest = digestOf(svg);
    const QString key = cacheKey(digest, dpr);
    QPixmap pixmap;
    if (rejected.contains(key) || QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = render(svg, digest, dpr);
    if (!pixmap.isNull()) {
        QPixmapCache::insert(key, pixmap);
    } else {
        if (rejected.size() >= kMaxRejected)
            rejected.clear();
        rejected.insert(key);
    }
    return pixmap;
}
