#include "ksvgpixmaprenderer.h"

#include "orvlite/klitestyle.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>
#include <QVector>
#include <QXmlStreamReader>

#include <cmath>

namespace {

using KSvgPixmapLimits::kMaxDeclaredLength;

bool isSaneLength(qreal value)
{
    return std::isfinite(value) && value > 0 && value <= kMaxDeclaredLength;
}

// A root length such as "16", "16px", "1.5in" or "50%". Only the number is bounded here; the
// unit decides how it combines with the view box.
bool parseLength(const QStringRef& text, qreal* value, bool* percent)
{
    static const QLatin1String units[]
        = {QLatin1String("px"), QLatin1String("pt"), QLatin1String("pc"), QLatin1String("mm"),
           QLatin1String("cm"), QLatin1String("in"), QLatin1String("em"), QLatin1String("ex")};
    // Generous pixel factors: only the bound matters, not the exact conversion.
    static const qreal factors[] = {1, 1.25, 15, 3.8, 38, 96, 16, 8};

    QStringRef number = text.trimmed();
    qreal factor = 1;
    bool isPercent = false;
    if (number.endsWith(QLatin1Char('%'))) {
        isPercent = true;
        number.chop(1);
    } else {
        for (size_t i = 0; i < sizeof(factors) / sizeof(factors[0]); ++i) {
            if (number.endsWith(units[i])) {
                number.chop(2);
                factor = factors[i];
                break;
            }
        }
    }
    bool ok = false;
    const qreal parsed = number.toDouble(&ok);
    if (!ok || !isSaneLength(parsed) || !isSaneLength(parsed * factor))
        return false;
    *value = parsed * factor;
    *percent = isPercent;
    return true;
}

bool parseViewBox(const QStringRef& text, QSizeF* size)
{
    QString separated = text.toString();
    separated.replace(QLatin1Char(','), QLatin1Char(' '));
    const QStringList parts = separated.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return false;
    qreal values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts.at(i).toDouble(&ok);
        if (!ok || !std::isfinite(values[i]) || std::abs(values[i]) > kMaxDeclaredLength)
            return false;
    }
    if (!isSaneLength(values[2]) || !isSaneLength(values[3]))
        return false;
    *size = QSizeF(values[2], values[3]);
    return true;
}

// One side of the picture as the renderer will size it: the declared length, a percentage of
// the view box, or the view box alone.
bool resolveSide(const QStringRef& declared, qreal viewBoxSide, bool hasViewBox)
{
    if (declared.isEmpty())
        return hasViewBox;
    qreal value = 0;
    bool percent = false;
    if (!parseLength(declared, &value, &percent))
        return false;
    if (!percent)
        return true;
    return hasViewBox && isSaneLength(value / 100 * viewBoxSide);
}

bool checkRoot(const QXmlStreamAttributes& attributes)
{
    QSizeF viewBox;
    const QStringRef viewBoxText = attributes.value(QLatin1String("viewBox"));
    const bool hasViewBox = !viewBoxText.isEmpty();
    if (hasViewBox && !parseViewBox(viewBoxText, &viewBox))
        return false;
    return resolveSide(attributes.value(QLatin1String("width")), viewBox.width(), hasViewBox)
           && resolveSide(attributes.value(QLatin1String("height")), viewBox.height(), hasViewBox);
}

// Whether following <use> references from any element can come back to where it started.
bool hasUseCycle(const QHash<QString, QSet<QString>>& references)
{
    enum Mark { Unvisited, OnPath, Done };
    QHash<QString, Mark> marks;
    for (auto start = references.constBegin(); start != references.constEnd(); ++start) {
        if (marks.value(start.key(), Unvisited) != Unvisited)
            continue;
        // Iterative depth-first search: a long chain of references must not deepen our stack.
        struct Frame
        {
            QString id;
            QList<QString> next;
        };
        QVector<Frame> path{{start.key(), start.value().values()}};
        marks.insert(start.key(), OnPath);
        while (!path.isEmpty()) {
            Frame& top = path.last();
            if (top.next.isEmpty()) {
                marks.insert(top.id, Done);
                path.removeLast();
                continue;
            }
            const QString target = top.next.takeLast();
            const Mark mark = marks.value(target, Unvisited);
            if (mark == OnPath)
                return true;
            if (mark == Done)
                continue;
            marks.insert(target, OnPath);
            path.append({target, references.value(target).values()});
        }
    }
    return false;
}

// The bytes are a well-formed SVG document within the limits, before Qt's renderer sees them.
bool isSaneSvg(const QByteArray& svg)
{
    if (svg.size() > KSvgPixmapLimits::kMaxBytes)
        return false;

    static const QString xlinkNamespace = QStringLiteral("http://www.w3.org/1999/xlink");
    QXmlStreamReader reader(svg);
    // Ids of the open elements (empty for none): a <use> inside an element refers from it.
    QVector<QString> openIds;
    QHash<QString, QSet<QString>> references;
    bool sawRoot = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (openIds.size() >= KSvgPixmapLimits::kMaxDepth)
                return false;
            const QXmlStreamAttributes attributes = reader.attributes();
            if (!sawRoot) {
                if (reader.name() != QLatin1String("svg") || !checkRoot(attributes))
                    return false;
                sawRoot = true;
            }
            openIds.append(attributes.value(QLatin1String("id")).toString());
            if (reader.name() == QLatin1String("use")) {
                QStringRef href = attributes.value(xlinkNamespace, QLatin1String("href"));
                if (href.isEmpty())
                    href = attributes.value(QLatin1String("href"));
                if (href.startsWith(QLatin1Char('#'))) {
                    const QString target = href.mid(1).toString();
                    for (const QString& id : qAsConst(openIds)) {
                        if (!id.isEmpty())
                            references[id].insert(target);
                    }
                }
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            openIds.removeLast();
            break;
        default:
            break;
        }
    }
    return sawRoot && !reader.hasError() && !hasUseCycle(references);
}

QSize cappedSize(const QSize& size)
{
    const int maxSide = KSvgPixmapLimits::kMaxSide;
    if (size.width() <= maxSide && size.height() <= maxSide)
        return size;
    return size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QPixmap render(const QByteArray& svg, qreal dpr)
{
    if (!isSaneSvg(svg))
        return QPixmap();
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return QPixmap();
    const QSize declared = KLiteStyle::dpiScaledSize(renderer.defaultSize());
    if (declared.width() <= 0 || declared.height() <= 0)
        return QPixmap();

    const QSize size = cappedSize(declared);
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    painter.end();
    return pixmap;
}

// A rendering depends on the bytes, the DPI scale and the device pixel ratio only.
QString cacheKey(const QByteArray& svg, qreal dpr)
{
    const QByteArray digest = QCryptographicHash::hash(svg, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("kveskloadingtips/svg/%1/%2/%3")
        .arg(QString::fromLatin1(digest))
        .arg(KLiteStyle::scaleFactor())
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
    const QString key = cacheKey(svg, dpr);
    QPixmap pixmap;
    if (rejected.contains(key) || QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = render(svg, dpr);
    if (!pixmap.isNull()) {
        QPixmapCache::insert(key, pixmap);
    } else {
        if (rejected.size() >= kMaxRejected)
            rejected.clear();
        rejected.insert(key);
    }
    return pixmap;
}
