#include "ksvgpicturecheck.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPair>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace {

using namespace KSvgPixmapLimits;

// What the embedded documents of one picture may still spend, shared by all of them.
struct Budget
{
    qint64 pixels = kMaxImagePixels;
    qint64 elements = kMaxDrawnElements;
};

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

enum class Side { Declared, Undeclared, Bad };

// One side of the picture as the renderer will size it: the declared length, a percentage of
// the view box, or the view box alone. Without either the renderer measures what it draws.
Side resolveSide(const QStringRef& declared, qreal viewBoxSide, bool hasViewBox)
{
    if (declared.isEmpty())
        return hasViewBox ? Side::Declared : Side::Undeclared;
    qreal value = 0;
    bool percent = false;
    if (!parseLength(declared, &value, &percent))
        return Side::Bad;
    if (!percent)
        return Side::Declared;
    if (!hasViewBox)
        return Side::Undeclared;
    return isSaneLength(value / 100 * viewBoxSide) ? Side::Declared : Side::Bad;
}

KSvgRefusal checkRoot(const QXmlStreamAttributes& attributes, bool* declared)
{
    QSizeF viewBox;
    const QStringRef viewBoxText = attributes.value(QLatin1String("viewBox"));
    const bool hasViewBox = !viewBoxText.isEmpty();
    if (hasViewBox && !parseViewBox(viewBoxText, &viewBox))
        return KSvgRefusal::BadSize;
    const Side width
        = resolveSide(attributes.value(QLatin1String("width")), viewBox.width(), hasViewBox);
    const Side height
        = resolveSide(attributes.value(QLatin1String("height")), viewBox.height(), hasViewBox);
    if (width == Side::Bad || height == Side::Bad)
        return KSvgRefusal::BadSize;
    *declared = width == Side::Declared && height == Side::Declared;
    return KSvgRefusal::None;
}

// The element tree with its <use> references, to count what the renderer draws.
struct Node
{
    QVector<int> children;
    QString useTarget;
};

qint64 cappedSum(qint64 a, qint64 b, qint64 cap)
{
    return std::min(cap, a + b);
}

// Elements drawn from node 0 with every <use> expanded, up to limit + 1; -1 on a cycle.
// Iterative: a long chain of references must not deepen our stack.
qint64 drawnElements(const QVector<Node>& nodes, const QHash<QString, QVector<int>>& ids,
                     qint64 limit)
{
    if (nodes.isEmpty())
        return 0;
    enum Mark : char { Unvisited, OnPath, Done };
    QVector<Mark> marks(nodes.size(), Unvisited);
    QVector<qint64> weights(nodes.size(), 0);
    struct Frame
    {
        int node;
        QVector<int> next;
        qint64 sum;
    };
    auto frameOf = [&nodes, &ids](int node) {
        QVector<int> next = nodes.at(node).children;
        if (!nodes.at(node).useTarget.isEmpty())
            next += ids.value(nodes.at(node).useTarget);
        return Frame{node, next, 1};
    };
    const qint64 cap = limit + 1;
    QVector<Frame> path{frameOf(0)};
    marks[0] = OnPath;
    while (!path.isEmpty()) {
        Frame& top = path.last();
        if (top.next.isEmpty()) {
            marks[top.node] = Done;
            weights[top.node] = top.sum;
            path.removeLast();
            if (!path.isEmpty())
                path.last().sum = cappedSum(path.last().sum, weights.at(top.node), cap);
            continue;
        }
        const int target = top.next.takeLast();
        if (marks.at(target) == OnPath)
            return -1;
        if (marks.at(target) == Done) {
            top.sum = cappedSum(top.sum, weights.at(target), cap);
            continue;
        }
        marks[target] = OnPath;
        path.append(frameOf(target));
    }
    return weights.at(0);
}

bool decode(const QByteArray& bytes, QString* text)
{
    QXmlStreamReader probe(bytes);
    QString encoding;
    if (probe.readNext() == QXmlStreamReader::StartDocument)
        encoding = probe.documentEncoding().toString();
    QTextCodec* const codec
        = encoding.isEmpty() ? QTextCodec::codecForUtfText(bytes, QTextCodec::codecForName("UTF-8"))
                             : QTextCodec::codecForName(encoding.toLatin1());
    if (!codec)
        return false;
    *text = codec->toUnicode(bytes);
    if (text->startsWith(QChar(0xFEFF)))
        text->remove(0, 1);
    return true;
}

// recheck: whether a copy without the dropped parts is checked once more.
KSvgPictureCheck checkDocument(const QByteArray& bytes, Budget* budget, int embedding,
                               bool recheck = true);

// An <image> with a data: URL, decoded as Qt's SVG handler decodes it: the base64 text after
// the last "base64,", whatever the media type says, read by the image readers by content.
KSvgRefusal checkEmbeddedImage(const QStringRef& href, Budget* budget, int embedding)
{
    const QLatin1String marker("base64,");
    const int start = href.lastIndexOf(marker);
    if (start < 0)
        return KSvgRefusal::UnreadableImage;
    QByteArray data = QByteArray::fromBase64(href.mid(start + marker.size()).toLatin1());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    // A compressed inner document tells its size only once inflated.
    if (format.isEmpty() || format == "svgz")
        return KSvgRefusal::UnreadableImage;
    Budget left = *budget;
    if (format == "svg") {
        if (embedding >= kMaxEmbedding)
            return KSvgRefusal::UnreadableImage;
        // Qt renders the inner bytes as they are: nothing can be cut out of them.
        const KSvgPictureCheck inner = checkDocument(data, &left, embedding + 1);
        if (!inner.isDrawable())
            return inner.refusal;
        if (!inner.dropped.isEmpty())
            return inner.dropped.first();
        // Without a declared size Qt would size its raster from whatever the content spans.
        if (!inner.declaredSize)
            return KSvgRefusal::UnreadableImage;
    }
    // Read from the header; for an inner document now known to be safe to parse.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return KSvgRefusal::UnreadableImage;
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > left.pixels)
        return KSvgRefusal::ImageTooLarge;
    left.pixels -= pixels;
    *budget = left;
    return KSvgRefusal::None;
}

// Why an element must not reach the renderer, or None. Qt follows a reference of an <image>
// and of an "xml-stylesheet" instruction; any other outside reference is cut as well, except a
// link, which only a click would follow.
KSvgRefusal checkReferences(const QStringRef& element, const QXmlStreamAttributes& attributes,
                            Budget* budget, int embedding, QString* useTarget)
{
    const bool image = element == QLatin1String("image");
    for (const QXmlStreamAttribute& attribute : attributes) {
        if (attribute.name() != QLatin1String("href"))
            continue;
        const QStringRef value = attribute.value();
        if (value.startsWith(QLatin1Char('#'))) {
            if (element == QLatin1String("use"))
                *useTarget = value.mid(1).toString();
            continue;
        }
        if ((value.isEmpty() && !image) || element == QLatin1String("a"))
            continue;
        if (image && value.startsWith(QLatin1String("data:"))) {
            const KSvgRefusal refusal = checkEmbeddedImage(value, budget, embedding);
            if (refusal != KSvgRefusal::None)
                return refusal;
            continue;
        }
        return KSvgRefusal::ExternalReference;
    }
    return KSvgRefusal::None;
}

KSvgPictureCheck refused(KSvgRefusal refusal)
{
    KSvgPictureCheck check;
    check.refusal = refusal;
    return check;
}

KSvgPictureCheck checkDocument(const QByteArray& bytes, Budget* budget, int embedding, bool recheck)
{
    if (bytes.isEmpty())
        return refused(KSvgRefusal::Empty);
    if (bytes.size() > kMaxBytes)
        return refused(KSvgRefusal::TooLarge);
    QString text;
    if (!decode(bytes, &text))
        return refused(KSvgRefusal::Malformed);

    const Budget start = *budget;
    KSvgPictureCheck result;
    using Range = QPair<qint64, qint64>;
    QVector<Range> cuts;
    Range declaration;
    QVector<Node> nodes;
    QHash<QString, QVector<int>> ids;
    QVector<int> open;
    bool sawRoot = false;
    int skipped = 0; // depth inside an element being cut
    qint64 previousEnd = 0;
    QXmlStreamReader reader(text);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        const qint64 tokenEnd = reader.characterOffset();
        // The reader looks one character ahead after text: a tag starts at the first '<' from
        // just before where the previous token was said to end.
        const qint64 tokenStart
            = text.indexOf(QLatin1Char('<'), int(std::max<qint64>(0, previousEnd - 1)));
        previousEnd = tokenEnd;
        if (skipped > 0) {
            if (token == QXmlStreamReader::StartElement)
                ++skipped;
            else if (token == QXmlStreamReader::EndElement && --skipped == 0)
                cuts.last().second = tokenEnd;
        } else if (token == QXmlStreamReader::StartDocument) {
            if (reader.documentVersion().isEmpty())
                previousEnd = 0; // read ahead into the first tag: no declaration to cut
            else
                declaration = {0, tokenEnd};
        } else if (token == QXmlStreamReader::ProcessingInstruction) {
            // Qt opens the style sheet such an instruction names.
            if (reader.processingInstructionTarget() == QLatin1String("xml-stylesheet")) {
                result.dropped.append(KSvgRefusal::ExternalReference);
                cuts.append({tokenStart, tokenEnd});
            }
        } else if (token == QXmlStreamReader::StartElement) {
            if (open.size() >= kMaxDepth)
                return refused(KSvgRefusal::TooDeep);
            const QXmlStreamAttributes attributes = reader.attributes();
            QString useTarget;
            if (!sawRoot) {
                if (reader.name() != QLatin1String("svg"))
                    return refused(KSvgRefusal::NotSvg);
                const KSvgRefusal root = checkRoot(attributes, &result.declaredSize);
                if (root != KSvgRefusal::None)
                    return refused(root);
                sawRoot = true;
            } else {
                const KSvgRefusal part
                    = checkReferences(reader.name(), attributes, budget, embedding, &useTarget);
                if (part != KSvgRefusal::None) {
                    result.dropped.append(part);
                    cuts.append({tokenStart, tokenEnd});
                    skipped = 1;
                    continue;
                }
            }
            const int index = nodes.size();
            nodes.append(Node{{}, useTarget});
            if (!open.isEmpty())
                nodes[open.last()].children.append(index);
            const QString id = attributes.value(QLatin1String("id")).toString();
            if (!id.isEmpty())
                ids[id].append(index);
            open.append(index);
        } else if (token == QXmlStreamReader::EndElement) {
            open.removeLast();
        }
    }
    if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        return refused(KSvgRefusal::Truncated);
    if (!sawRoot)
        return refused(KSvgRefusal::NotSvg);
    if (reader.hasError())
        return refused(KSvgRefusal::Malformed);

    const qint64 drawn = drawnElements(nodes, ids, budget->elements);
    if (drawn < 0)
        return refused(KSvgRefusal::UseCycle);
    if (drawn > budget->elements)
        return refused(KSvgRefusal::TooManyElements);
    budget->elements -= drawn;

    result.imagePixels = start.pixels - budget->pixels;
    result.drawnElements = start.elements - budget->elements;
    if (cuts.isEmpty()) {
        result.drawable = bytes;
        return result;
    }
    if (!recheck)
        return refused(KSvgRefusal::Malformed);
    // The copy is UTF-8: the declaration, which may name another encoding, goes as well.
    cuts.prepend(declaration);
    QString kept;
    kept.reserve(text.size());
    qint64 from = 0;
    for (const Range& cut : qAsConst(cuts)) {
        kept += text.midRef(int(from), int(cut.first - from));
        from = cut.second;
    }
    kept += text.midRef(int(from));
    result.drawable = kept.toUtf8();
    // What is left must be a document with nothing more to cut, or the cut went wrong.
    Budget again;
    const KSvgPictureCheck copy = checkDocument(result.drawable, &again, embedding, false);
    if (!copy.isDrawable() || !copy.dropped.isEmpty())
        return refused(KSvgRefusal::Malformed);
    return result;
}

} // namespace

QString svgRefusalText(KSvgRefusal refusal)
{
    switch (refusal) {
    case KSvgRefusal::None:
        return QString();
    case KSvgRefusal::Empty:
        return QStringLiteral("empty");
    case KSvgRefusal::TooLarge:
        return QStringLiteral("too many bytes");
    case KSvgRefusal::NotSvg:
        return QStringLiteral("not an SVG document");
    case KSvgRefusal::Truncated:
        return QStringLiteral("cut short");
    case KSvgRefusal::Malformed:
        return QStringLiteral("malformed XML");
    case KSvgRefusal::TooDeep:
        return QStringLiteral("nested too deep");
    case KSvgRefusal::BadSize:
        return QStringLiteral("declared size out of bounds");
    case KSvgRefusal::UseCycle:
        return QStringLiteral("use cycle");
    case KSvgRefusal::TooManyElements:
        return QStringLiteral("use fan-out beyond the element bound");
    case KSvgRefusal::ExternalReference:
        return QStringLiteral("external reference");
    case KSvgRefusal::ImageTooLarge:
        return QStringLiteral("embedded images beyond the pixel bound");
    case KSvgRefusal::UnreadableImage:
        return QStringLiteral("unreadable embedded image");
    }
    return QString();
}

KSvgPictureCheck KSvgPictureCheck::run(const QByteArray& svg)
{
    Budget budget;
    return checkDocument(svg, &budget, 0);
}

QString KSvgPictureCheck::describe() const
{
    if (!isDrawable())
        return QStringLiteral("refused: %1").arg(svgRefusalText(refusal));
    QStringList parts;
    for (KSvgRefusal part : dropped)
        parts.append(svgRefusalText(part));
    return parts.isEmpty()
               ? QString()
               : QStringLiteral("parts dropped: %1").arg(parts.join(QStringLiteral(", ")));
}
