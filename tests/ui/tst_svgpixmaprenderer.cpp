// Picture bytes from the network rendered for the carousel line: sane pictures at their scaled
// size and the screen's pixel ratio, hostile ones refused, cut or capped, never a file read,
// and what plain QSvgRenderer draws of real icon themes still drawn.

#include "fileaccesswatch.h"
#include "kvesktestenv.h"

#include "ui/ksvgpixmaprenderer.h"

#include "orvlite/klitestyle.h"

#include <private/qhighdpiscaling_p.h>

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QSvgRenderer>
#include <QtTest>

#include <sys/stat.h>

namespace {

// What renderSvgPixmap() must return: a null pixmap, a pixmap of no fixed size, or one scaled down
// to an exact logical size.
enum class Outcome { Null, Rendered, Capped };

// Declares both namespaces, so content may use xlink:href freely. Attributes and content go in
// unescaped, which lets rows build broken documents too.
QByteArray svg(const QByteArray& rootAttributes, const QByteArray& content)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           + rootAttributes + ">" + content + "</svg>";
}

// Fills a 16x16 picture completely, but just the left half of the 32x16 one in hostilePictures().
const QByteArray kSquare = R"(<rect width="16" height="16" fill="#417FF9"/>)";
const QColor kBlue(QStringLiteral("#417FF9"));

QByteArray dataUrl(const QByteArray& mediaType, const QByteArray& bytes)
{
    return "data:" + mediaType + ";base64," + bytes.toBase64();
}

QByteArray pngOf(const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG whose header declares 20000x20000 (1.6 GB once decoded) in 70 bytes.
const QByteArray kHugePngHeader = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAATiAAAE4gCAYAAADjcEY5AAAADElEQVR4nGNgoD0AAABkAAGGZDw1AAAAAElFTkSuQmCC");

// An SVG to embed, red all over at the given size.
QByteArray redSvg(int side, const QByteArray& content = QByteArray())
{
    // replace() changes both places of "%1", so the picture is square. The rectangle is given in
    // percent and covers it at whatever size it is drawn, which makes an embedded picture that
    // slips through show up red.
    return svg(QByteArray("width=\"%1\" height=\"%1\"").replace("%1", QByteArray::number(side)),
               "<rect width=\"100%\" height=\"100%\" fill=\"red\"/>" + content);
}

// Placed at x = 16, the right half of the 32x16 picture, where hostilePictures() expects
// transparency. A placeholder such as @FILE@ stays in the text until that test replaces it.
QByteArray image(const QByteArray& href)
{
    return R"(<image x="16" width="16" height="16" xlink:href=")" + href + R"("/>)";
}

// <use> fan-out: each of `levels` groups uses the one below it `width` times.
QByteArray fanOut(int levels, int width)
{
    // The rectangle is drawn width^levels times: fanOut(2, 10) gives 10 * 10 = 100 copies, and
    // fanOut(8, 10) gives 10^8 from a text with 81 <use> elements. Each group refers to the level
    // below it, so there is no cycle.
    QByteArray defs = R"(<rect id="l0" width="16" height="16" fill="#417FF9"/>)";
    for (int level = 1; level <= levels; ++level) {
        defs += "<g id=\"l" + QByteArray::number(level) + "\">";
        for (int i = 0; i < width; ++i)
            defs += "<use xlink:href=\"#l" + QByteArray::number(level - 1) + "\"/>";
        defs += "</g>";
    }
    return svg(R"(width="16" height="16")", "<defs>" + defs + "</defs><use xlink:href=\"#l"
                                                + QByteArray::number(levels) + "\"/>");
}

// Groups nested so that the document is `depth` elements deep, the root included.
QByteArray nested(int depth)
{
    // The root and the rectangle count as levels too. For a depth of 5, groups is 4, which writes
    // three <g> elements; with the root and the rectangle that makes 5. The depth has to be at
    // least 2.
    const int groups = depth - 1;
    return svg(R"(width="16" height="16")", QByteArray("<g>").repeated(groups - 1)
                                                + "<rect width=\"16\" height=\"16\"/>"
                                                + QByteArray("</g>").repeated(groups - 1));
}

// Device pixels divided by the pixel ratio, rounded: 32x32 pixels at a ratio of 2 are 16x16. This
// keeps the size checks independent of the scale factor the program runs with.
QSize logicalSize(const QPixmap& pixmap)
{
    return (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
}

// x and y are fractions of the picture, from 0 up to but not including 1, as 1 would address the
// pixel after the last. Fractions hold at any DPI: 0.25 of a width of 32 is pixel 8, and of 64
// pixel 16.
QColor colourAt(const QPixmap& pixmap, qreal x, qreal y)
{
    const QImage picture = pixmap.toImage();
    return picture.pixelColor(int(x * picture.width()), int(y * picture.height()));
}

} // namespace

Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(KSvgRefusal)

class tst_SvgPixmapRenderer : public QObject
{
    Q_OBJECT
private slots:
    void pictures_data();
    void pictures();
    void hostilePictures_data();
    void hostilePictures();
    void rendersForDevicePixelRatio();
    void followsScreenChanges();
    void realWorldPictures();
};

void tst_SvgPixmapRenderer::pictures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Outcome>("outcome");
    // For a capped picture: its logical size.
    QTest::addColumn<QSize>("cappedSize");
    QTest::addColumn<KSvgRefusal>("refusal");

    using R = KSvgRefusal;
    const int cap = KSvgPixmapLimits::kMaxSide;
    // Rows made here leave the capped size empty, as pictures() reads it for Outcome::Capped
    // alone.
    const auto rendered = [](const char* name, const QByteArray& bytes) {
        QTest::newRow(name) << bytes << Outcome::Rendered << QSize() << R::None;
    };
    // A refusal by the check goes together with a null pixmap, so these rows test both the reason
    // and the result.
    const auto refused = [](const char* name, const QByteArray& bytes, R refusal) {
        QTest::newRow(name) << bytes << Outcome::Null << QSize() << refusal;
    };

    // Shapes of real pictures: unusual, never unsafe.
    rendered("plain square", svg(R"(width="16" height="16")", kSquare));
    // The size has to come from the view box here, since neither width nor height is given.
    rendered("size from the view box only", svg(R"(viewBox="0 0 20 10")", kSquare));
    rendered("no width, height or view box", svg(QByteArray(), kSquare));
    rendered("percentages without a view box", svg(R"(width="100%" height="100%")", kSquare));
    rendered("width only", svg(R"(width="16")", kSquare));
    rendered("nested svg", svg(R"(width="16" height="16")",
                               R"(<svg x="4" y="4" width="8" height="8" viewBox="0 0 16 16">)"
                                   + kSquare + "</svg>"));
    // The last raw string uses the delimiter x because its text contains a closing parenthesis
    // followed by a quote, which would end a plain raw string early.
    rendered("gradients and a gradient reference",
             svg(R"(width="16" height="16")",
                 R"(<defs><linearGradient id="a"><stop offset="0" stop-color="#417FF9"/>)"
                 R"(<stop offset="1" stop-color="#fff"/></linearGradient>)"
                 R"(<radialGradient id="b" xlink:href="#a"/></defs>)"
                 R"x(<rect width="16" height="16" fill="url(#b)"/>)x"));
    rendered("text",
             svg(R"(width="64" height="16")",
                 R"(<text x="0" y="12" font-family="sans-serif" font-size="12">Tip</text>)"));
    rendered("css style sheet and style attribute",
             svg(R"(width="16" height="16")",
                 R"(<style type="text/css">.a { fill: #417FF9; }</style>)"
                 R"(<rect class="a" width="8" height="16"/><rect x="8" width="8" height="16" )"
                 R"(style="fill:#417FF9;stroke:none"/>)"));
    rendered("small embedded PNG",
             svg(R"(width="16" height="16")",
                 R"(<image width="16" height="16" xlink:href=")"
                     + dataUrl("image/png", pngOf(QSize(16, 16), kBlue)) + R"("/>)"));
    rendered("small embedded SVG",
             svg(R"(width="16" height="16")",
                 R"(<image width="16" height="16" xlink:href=")"
                     + dataUrl("image/svg+xml", svg(R"(width="16" height="16")", kSquare))
                     + R"("/>)"));
    rendered("link around the drawing",
             svg(R"(width="16" height="16")",
                 R"(<a xlink:href="https://tips.invalid/">)" + kSquare + "</a>"));
    // Ten groups' worth of ten copies: the same construction as the refused fan-out further down,
    // but small enough to be drawn.
    rendered("use fan-out of 100", fanOut(2, 10));
    // A <use> that leads to another <use> is fine as long as the chain ends, here at the
    // rectangle. It guards against a cycle check that refuses any nested reference.
    rendered("use chain without cycle",
             svg(R"(width="16" height="16")",
                 R"(<defs><rect id="r" width="16" height="16" fill="#417FF9"/>)"
                 R"(<g id="g"><use xlink:href="#r"/></g></defs><use xlink:href="#g"/>)"));
    // Together with the row one level deeper below, this pins the limit from both sides.
    rendered("nesting at the limit", nested(KSvgPixmapLimits::kMaxDepth));

    // Scaled down rather than refused: a large but finite declared size is no reason to drop a
    // picture.
    QTest::newRow("declared 100000x100000") << svg(R"(width="100000" height="100000")", kSquare)
                                            << Outcome::Capped << QSize(cap, cap) << R::None;
    // 100000 to 1000 is 100 to 1, so when the width is cut to the cap the height becomes cap /
    // 100.
    QTest::newRow("wide banner keeps its aspect ratio")
        << svg(R"(width="100000" height="1000")", kSquare) << Outcome::Capped
        << QSize(cap, cap / 100) << R::None;
    // The extent of what it draws sizes it, capped like a declared size.
    QTest::newRow("no declared size, huge content")
        << svg(QByteArray(), R"(<rect width="1e6" height="1e6" fill="#417FF9"/>)")
        << Outcome::Capped << QSize(cap, cap) << R::None;
    // Qt's own parser gives up on such lengths.
    QTest::newRow("no declared size, content of 1e30")
        << svg(QByteArray(), R"(<rect width="1e30" height="1e30"/>)") << Outcome::Null << QSize()
        << R::None;

    refused("declared 1e30 wide", svg(R"(width="1e30" height="16")", kSquare), R::BadSize);
    refused("view box 1e30", svg(R"(viewBox="0 0 1e30 1e30")", kSquare), R::BadSize);
    // The percentage multiplies the view box: 100000% is a factor of 1000, and 1000 * 100000 gives
    // a width of 10^8. Neither number alone shows the size.
    refused("percentage of a huge view box",
            svg(R"(width="100000%" height="100%" viewBox="0 0 100000 16")", kSquare), R::BadSize);
    refused("negative width", svg(R"(width="-16" height="16")", kSquare), R::BadSize);
    refused("zero height", svg(R"(width="16" height="0")", kSquare), R::BadSize);
    refused("zero view box", svg(R"(viewBox="0 0 0 0")", kSquare), R::BadSize);
    // Number parsers commonly accept the words "nan" and "inf", and a comparison with NaN is
    // false, so a plain range test could let it through.
    refused("not a number", svg(R"(width="nan" height="16")", kSquare), R::BadSize);
    refused("infinite", svg(R"(width="inf" height="16")", kSquare), R::BadSize);
    refused("nesting one beyond the limit", nested(KSvgPixmapLimits::kMaxDepth + 1), R::TooDeep);
    // Expected as TooLarge, not TooDeep. Each level costs seven bytes, "<g></g>", so the text
    // comes to about 700 KB, and the byte limit is reported ahead of the nesting.
    refused("deep nesting", nested(100000), R::TooLarge);
    // The reference goes to the grandparent, so comparing a <use> with its direct parent would not
    // find the cycle.
    refused("use of its own ancestor",
            svg(R"(width="16" height="16")", R"(<g id="a"><g><use xlink:href="#a"/></g></g>)"),
            R::UseCycle);
    // Neither group refers to itself: a leads to b and b back to a. The cycle shows only when the
    // references are followed.
    refused("use cycle of two",
            svg(R"(width="16" height="16")",
                R"(<defs><g id="a"><use xlink:href="#b"/></g><g id="b"><use xlink:href="#a"/></g>)"
                R"(</defs><use xlink:href="#a"/>)"),
            R::UseCycle);
    // The shortest cycle: the element with the id is itself the <use>.
    refused("use cycle through a use with an id",
            svg(R"(width="16" height="16")", R"(<use id="u" xlink:href="#u"/>)"), R::UseCycle);
    // 10^8 rectangles from a short, shallow text. Neither the byte limit nor the depth limit
    // catches it, so the copies have to be counted without drawing them.
    refused("use fan-out of 10^8", fanOut(8, 10), R::TooManyElements);
    refused("not SVG", "<html><body>tip</body></html>", R::NotSvg);
    refused("JSON error body", R"({"code": 404, "msg": "not found"})", R::NotSvg);
    // The length is given because the data holds zero bytes; without it the array would end after
    // the first eight.
    refused("PNG signature", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), R::NotSvg);
    refused("malformed XML", R"(<svg width="16" height="16"><g></svg>)", R::Malformed);
    // The first 60 bytes end inside the second namespace declaration, so the root tag is not even
    // closed.
    refused("cut short in the root tag", svg(R"(width="16" height="16")", kSquare).left(60),
            R::Truncated);
    // Ten bytes are the six of the closing root tag and the last four of the square, so the text
    // ends within the fill attribute.
    refused("cut short in the content", svg(R"(width="16" height="16")", kSquare).chopped(10),
            R::Truncated);
    // The comment alone is as long as the limit, so the whole is surely over it, while what would
    // be drawn is still the plain square.
    refused("beyond the byte limit",
            svg(R"(width="16" height="16")",
                kSquare + "<!--" + QByteArray(KSvgPixmapLimits::kMaxBytes, 'x') + "-->"),
            R::TooLarge);
    refused("empty", "", R::Empty);
    // A null array and an empty one must give the same reason.
    refused("null", QByteArray(), R::Empty);
}

void tst_SvgPixmapRenderer::pictures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Outcome, outcome);
    QFETCH(QSize, cappedSize);
    QFETCH(KSvgRefusal, refusal);

    // Compared as texts, so that a failure prints the two reasons instead of bare enum numbers.
    QCOMPARE(svgRefusalText(KSvgPictureCheck::run(bytes).refusal), svgRefusalText(refusal));
    // Rendered from the same bytes regardless of the check's answer, so the renderer has to come
    // to the matching result on its own call.
    const QPixmap pixmap = renderSvgPixmap(bytes);
    switch (outcome) {
    case Outcome::Null:
        QVERIFY2(pixmap.isNull(), "a hostile or broken picture was rendered");
        break;
    case Outcome::Rendered:
        QVERIFY2(!pixmap.isNull(), "a sane picture was refused");
        QVERIFY(logicalSize(pixmap).width() <= KSvgPixmapLimits::kMaxSide);
        break;
    case Outcome::Capped:
        QVERIFY2(!pixmap.isNull(), "a large picture was refused instead of scaled down");
        QCOMPARE(logicalSize(pixmap), cappedSize);
        break;
    }
}

// Each row holds a harmless blue square on the left half and, on the right half, a part that
// would read a local file (@FILE@: a red PNG; @CSS@: a style sheet painting everything red;
// @FIFO@: a named pipe nobody writes) or cost more than the bounds. Nothing is read, the
// document's own accounting stays within the bounds, and the square still shows.
void tst_SvgPixmapRenderer::hostilePictures_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<KSvgRefusal>("dropped");
    QTest::addColumn<QByteArray>("prologue");

    using R = KSvgRefusal;
    const QByteArray none;
    // 16000 * 16000 is 256 million pixels, declared by a text of a few hundred bytes.
    const QByteArray hugeSvg = dataUrl("image/svg+xml", redSvg(16000));
    QTest::newRow("image at an absolute path") << image("@FILE@") << R::ExternalReference << none;
    QTest::newRow("image at a file URL") << image("file://@FILE@") << R::ExternalReference << none;
    QTest::newRow("image at a relative path") << image("local.png") << R::ExternalReference << none;
    QTest::newRow("image in plain href")
        << QByteArray(R"(<image x="16" width="16" height="16" href="@FILE@"/>)")
        << R::ExternalReference << none;
    QTest::newRow("image under another prefix") << QByteArray(
        R"(<image x="16" width="16" height="16" xmlns:l="http://www.w3.org/1999/xlink" )"
        R"(l:href="@FILE@"/>)") << R::ExternalReference
                                                << none;
    // Resembles a data URL but names a file: hostilePictures() puts a red picture called
    // "DATA:local.png" into the current directory, where Qt would look for it.
    QTest::newRow("image at a path after a data-like prefix")
        << image("DATA:local.png") << R::ExternalReference << none;
    // Opening a pipe for reading blocks until somebody writes to it, so following this reference
    // would hang the program rather than just show red.
    QTest::newRow("image at a named pipe") << image("@FIFO@") << R::ExternalReference << none;
    QTest::newRow("image at an http URL")
        << image("http://127.0.0.1:9/local.png") << R::ExternalReference << none;
    QTest::newRow("image at a UNC path")
        << image("//127.0.0.1/share/local.png") << R::ExternalReference << none;
    QTest::newRow("use of another document")
        << QByteArray(R"(<use x="16" xlink:href="@FILE@#a"/>)") << R::ExternalReference << none;
    // The instruction has to stand before the root element, hence the prologue column and the
    // empty content.
    QTest::newRow("style sheet instruction")
        << QByteArray() << R::ExternalReference
        << QByteArray(R"(<?xml-stylesheet type="text/css" href="@CSS@"?>)");
    // Qt's style sheets never load what they name: nothing needs cutting.
    QTest::newRow("style sheet importing a file")
        << QByteArray(R"(<style type="text/css">@import url("@CSS@");</style>)") << R::None << none;
    // Nothing counts as dropped, yet the rectangle must not appear: a fill reference that leads
    // nowhere leaves the right half transparent.
    QTest::newRow("fill from a file")
        << QByteArray(R"x(<rect x="16" width="16" height="16" style="fill:url(@FILE@)"/>)x")
        << R::None << none;
    // The byte 0xE9 is an accented e in Latin-1 but invalid as UTF-8 at this place. The text must
    // be read in its declared encoding for the image to be found and cut out.
    QTest::newRow("declared Latin-1 with an image at a path")
        << image("@FILE@") + "<desc>\xe9t\xe9</desc>" << R::ExternalReference
        << QByteArray(R"(<?xml version="1.0" encoding="ISO-8859-1"?>)");
    QTest::newRow("inner SVG with an image at a path")
        << image(dataUrl("image/svg+xml", redSvg(16, image("@FILE@")))) << R::ExternalReference
        << none;
    QTest::newRow("inner SVG of 16000x16000") << image(hugeSvg) << R::ImageTooLarge << none;
    // Repeats the oversized picture, so that the pixel total is tested with several images in one
    // document.
    QTest::newRow("four inner SVGs of 16000x16000")
        << image(hugeSvg) + image(hugeSvg) + image(hugeSvg) + image(hugeSvg) << R::ImageTooLarge
        << none;
    // The outer of the two embedded pictures is a modest 16x16, so the size is discovered only by
    // looking inside it.
    QTest::newRow("inner SVG of 16000x16000 inside an inner SVG")
        << image(dataUrl("image/svg+xml", redSvg(16, image(hugeSvg)))) << R::ImageTooLarge << none;
    QTest::newRow("PNG declaring 20000x20000")
        << image(dataUrl("image/png", kHugePngHeader)) << R::ImageTooLarge << none;
    // qCompress() puts four bytes of length before the zlib stream; mid(4) removes them and leaves
    // the plain stream.
    QTest::newRow("compressed inner SVG")
        << image(dataUrl("image/svg+xml", qCompress(redSvg(16)).mid(4))) << R::UnreadableImage
        << none;
    // A valid data URL with percent encoding. It is dropped as unreadable because base64 is not
    // declared.
    QTest::newRow("data without base64")
        << image("data:image/svg+xml,%3Csvg%3E") << R::UnreadableImage << none;
    QTest::newRow("data that is no image")
        << image(dataUrl("image/png", "not a picture")) << R::UnreadableImage << none;
}

// Creates the files the rows point at, replaces the placeholders with their paths, then runs the
// check and the renderer on the same bytes. The result has to pass three tests: no file touched,
// the expected reason recorded, and the blue half drawn with the right half empty.
void tst_SvgPixmapRenderer::hostilePictures()
{
    QFETCH(QByteArray, content);
    QFETCH(KSvgRefusal, dropped);
    QFETCH(QByteArray, prologue);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("local.png"));
    const QString css = dir.filePath(QStringLiteral("style.css"));
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    QFile png(file);
    QVERIFY(png.open(QIODevice::WriteOnly));
    png.write(pngOf(QSize(16, 16), Qt::red));
    // Closed before the copy below, so that the copy sees the whole picture.
    png.close();
    QFile::copy(file, dir.filePath(QStringLiteral("DATA:local.png")));
    QFile sheet(css);
    QVERIFY(sheet.open(QIODevice::WriteOnly));
    sheet.write("rect { fill: red; }");
    sheet.close();
    // Made with mkfifo() since Qt has no call for it. The mode 0600 lets this user open it, so a
    // missing permission cannot hide an attempt to read.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path())); // where a relative path would be looked up
    // Started after the files have been written, closed and copied, so that the test's own
    // accesses are not counted.
    FileAccessWatch watch;
    for (const QString& path : {file, css, fifo, dir.filePath(QStringLiteral("DATA:local.png"))})
        QVERIFY(watch.add(path));

    // The prologue stands first, where XML wants it. At 32x16 the square covers x from 0 to 16 and
    // the row's content has the rest.
    QByteArray bytes = prologue + svg(R"(width="32" height="16")", kSquare + content);
    // The replacements run on the finished document, so placeholders are found in the prologue as
    // well as in the content.
    bytes.replace("@FILE@", QFile::encodeName(file));
    bytes.replace("@CSS@", QFile::encodeName(css));
    bytes.replace("@FIFO@", QFile::encodeName(fifo));
    const KSvgPictureCheck check = KSvgPictureCheck::run(bytes);
    const QPixmap pixmap = renderSvgPixmap(bytes);
    // Put back before the results are checked: a failing QVERIFY returns at once and would leave
    // the process in a directory that is about to be removed.
    QDir::setCurrent(previous);

    // Asked after both the check and the renderer have run, so it covers either of them opening a
    // file.
    QVERIFY2(!watch.touched(), "a local file was opened");
    // Losing a part must not make the whole picture count as refused.
    QVERIFY2(check.isDrawable(), qPrintable(check.describe()));
    if (dropped == KSvgRefusal::None)
        QVERIFY2(check.dropped.isEmpty(), qPrintable(check.describe()));
    else
        QVERIFY2(check.dropped.contains(dropped), qPrintable(check.describe()));
    // The totals must respect the bounds after the costly parts have been dropped, not merely be
    // reported with a reason.
    QVERIFY(check.imagePixels <= KSvgPixmapLimits::kMaxImagePixels);
    QVERIFY(check.drawnElements <= KSvgPixmapLimits::kMaxDrawnElements);
    QVERIFY2(!pixmap.isNull(), "the harmless part was not drawn");
    // On a 32x16 picture this is pixel (8, 8), the middle of the square. The next check looks at
    // (24, 8), the middle of the right half, where alpha 0 rules out red as well as any other
    // colour.
    QCOMPARE(colourAt(pixmap, 0.25, 0.5), kBlue);
    QCOMPARE(colourAt(pixmap, 0.75, 0.5).alpha(), 0);
}

void tst_SvgPixmapRenderer::rendersForDevicePixelRatio()
{
    const qreal dpr = qGuiApp->devicePixelRatio();
    // The high-DPI run of this program sets a scale factor: make sure it took effect.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        QCOMPARE(dpr, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());

    const QPixmap pixmap = renderSvgPixmap(svg(R"(width="16" height="16")", kSquare));
    QVERIFY(!pixmap.isNull());
    // The expected size comes from the host style, not from a fixed 16, so the test holds at
    // whatever DPI the screen reports.
    const QSize logical = KLiteStyle::dpiScaledSize(16, 16);
    QCOMPARE(pixmap.devicePixelRatio(), dpr);
    // The pixmap has to hold real device pixels: a logical 16x16 at a ratio of 2 means 32x32
    // pixels, not 16x16 enlarged on screen.
    QCOMPARE(pixmap.size(), logical * dpr);
    const QImage image = pixmap.toImage();
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2),
             QColor(QStringLiteral("#417FF9")));
    // The corner pixel shows that the drawing reaches the edge. A picture drawn at its logical
    // size in a larger pixmap would leave it transparent.
    QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 255);
}

// The same bytes, asked for again after the screen's DPI changed, are drawn at the size the host
// style now gives them, not taken from what was drawn before.
void tst_SvgPixmapRenderer::followsScreenChanges()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QByteArray bytes = svg(R"(width="16" height="16")", kSquare);
    auto logicalSize = [](const QPixmap& pixmap) {
        return (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
    };
    const QSize before = KLiteStyle::dpiScaledSize(16, 16);
    // Drawn once before the change, so that a stored result would exist if the renderer kept one
    // without regard to the DPI.
    QCOMPARE(logicalSize(renderSvgPixmap(bytes)), before);

    // A screen factor scales Qt's coordinates (on top of QT_SCALE_FACTOR), so the DPI the style
    // reads falls with it.
    QHighDpiScaling::setScreenFactor(screen, 2);
    // Read while the factor is in force, like the pixmap on the next line. After the reset the
    // style gives the old size again.
    const QSize after = KLiteStyle::dpiScaledSize(16, 16);
    const QPixmap scaled = renderSvgPixmap(bytes);
    // Reset before the checks, since a failing one leaves the function and the factor would carry
    // over into later tests.
    QHighDpiScaling::setScreenFactor(screen, 1);

    // Without a real change of size, the comparison that follows would pass even for a stale
    // picture.
    QVERIFY2(after != before, "the screen's DPI did not change");
    QCOMPARE(logicalSize(scaled), after);
    // The way back is tested too: the larger or smaller picture just drawn must not be returned
    // for the restored DPI.
    QCOMPARE(logicalSize(renderSvgPixmap(bytes)), before);
}

// Icon themes and other SVG files shipped on this machine: what plain QSvgRenderer draws is
// drawn here too, unless the check names a reason. The reasons are printed with their counts.
void tst_SvgPixmapRenderer::realWorldPictures()
{
    const QStringList roots{QStringLiteral("/usr/share/icons"),
                            QStringLiteral("/usr/share/libwacom"),
                            QStringLiteral("/usr/share/pixmaps")};
    // Counts files per description given by the check. Being a QMap, it prints them in a steady
    // order.
    QMap<QString, int> reasons;
    int drawnByQt = 0;
    int unreasoned = 0;
    for (const QString& root : roots) {
        QDirIterator files(root, {QStringLiteral("*.svg")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            const QSvgRenderer plain(bytes);
            // Files that Qt itself cannot draw, or that have no size, say nothing about this
            // renderer and are left out of the count.
            if (!plain.isValid() || plain.defaultSize().isEmpty())
                continue;
            ++drawnByQt;
            const KSvgPictureCheck check = KSvgPictureCheck::run(bytes);
            if (!check.describe().isEmpty())
                ++reasons[check.describe()];
            // A failure is a null pixmap for a picture the check calls drawable. A null pixmap
            // with a refusal is accepted here and shows up among the printed reasons.
            if (renderSvgPixmap(bytes).isNull() && check.isDrawable()) {
                ++unreasoned;
                // Warns and goes on, so that one run names each such file; the count is checked
                // after the loop.
                qWarning("drawn by Qt, not here, without a reason: %s",
                         qPrintable(file.fileName()));
            }
        }
    }
    // With no file to compare, the checks below would pass without having tested anything, so the
    // test reports itself as skipped.
    if (drawnByQt == 0)
        QSKIP("no SVG files on this machine (the adwaita-icon-theme package ships some)");
    qInfo("%d real SVG files that plain QSvgRenderer draws", drawnByQt);
    for (auto it = reasons.constBegin(); it != reasons.constEnd(); ++it)
        qInfo("%d: %s", it.value(), qPrintable(it.key()));
    QCOMPARE(unreasoned, 0);
    // No real file may be refused for its size. The key has to equal the text that describe()
    // gives for such a refusal, because value() returns 0 for a key it does not hold.
    QCOMPARE(reasons.value(QStringLiteral("refused: %1").arg(svgRefusalText(KSvgRefusal::BadSize))),
             0);
}

KVESK_TEST_MAIN(tst_SvgPixmapRenderer)

#include "tst_svgpixmaprenderer.moc"
