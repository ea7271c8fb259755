// Picture bytes from the network rendered for the carousel line: sane pictures at their scaled
// size and the screen's pixel ratio, hostile ones refused or capped, and never a crash.

#include "kvesktestenv.h"

#include "ui/ksvgpixmaprenderer.h"

#include "orvlite/klitestyle.h"

#include <QImage>
#include <QtTest>

namespace {

enum class Outcome { Null, Rendered, Capped };

QByteArray svg(const QByteArray& rootAttributes, const QByteArray& content)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           + rootAttributes + ">" + content + "</svg>";
}

const QByteArray kSquare = R"(<rect width="16" height="16" fill="#417FF9"/>)";

// Groups nested so that the document is `depth` elements deep, the root included.
QByteArray nested(int depth)
{
    const int groups = depth - 1;
    return svg(R"(width="16" height="16")", QByteArray("<g>").repeated(groups - 1)
                                                + "<rect width=\"16\" height=\"16\"/>"
                                                + QByteArray("</g>").repeated(groups - 1));
}

QSize logicalSize(const QPixmap& pixmap)
{
    return (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
}

} // namespace

Q_DECLARE_METATYPE(Outcome)

class tst_SvgPixmapRenderer : public QObject
{
    Q_OBJECT
private slots:
    void pictures_data();
    void pictures();
    void rendersForDevicePixelRatio();
};

void tst_SvgPixmapRenderer::pictures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Outcome>("outcome");
    // For a capped picture: its logical size.
    QTest::addColumn<QSize>("cappedSize");

    const int cap = KSvgPixmapLimits::kMaxSide;
    QTest::newRow("plain square") << svg(R"(width="16" height="16")", kSquare) << Outcome::Rendered
                                  << QSize();
    QTest::newRow("size from the view box only")
        << svg(R"(viewBox="0 0 20 10")", kSquare) << Outcome::Rendered << QSize();
    QTest::newRow("declared 100000x100000")
        << svg(R"(width="100000" height="100000")", kSquare) << Outcome::Capped << QSize(cap, cap);
    QTest::newRow("wide banner keeps its aspect ratio")
        << svg(R"(width="100000" height="1000")", kSquare) << Outcome::Capped
        << QSize(cap, cap / 100);
    QTest::newRow("declared 1e30 wide")
        << svg(R"(width="1e30" height="16")", kSquare) << Outcome::Null << QSize();
    QTest::newRow("view box 1e30")
        << svg(R"(viewBox="0 0 1e30 1e30")", kSquare) << Outcome::Null << QSize();
    QTest::newRow("percentage of a huge view box")
        << svg(R"(width="100000%" height="100%" viewBox="0 0 100000 16")", kSquare) << Outcome::Null
        << QSize();
    QTest::newRow("negative width")
        << svg(R"(width="-16" height="16")", kSquare) << Outcome::Null << QSize();
    QTest::newRow("zero height") << svg(R"(width="16" height="0")", kSquare) << Outcome::Null
                                 << QSize();
    QTest::newRow("zero view box")
        << svg(R"(viewBox="0 0 0 0")", kSquare) << Outcome::Null << QSize();
    QTest::newRow("not a number") << svg(R"(width="nan" height="16")", kSquare) << Outcome::Null
                                  << QSize();
    QTest::newRow("infinite") << svg(R"(width="inf" height="16")", kSquare) << Outcome::Null
                              << QSize();
    QTest::newRow("no declared size, huge content")
        << svg(QByteArray(), R"(<rect width="1e30" height="1e30"/>)") << Outcome::Null << QSize();
    QTest::newRow("nesting at the limit")
        << nested(KSvgPixmapLimits::kMaxDepth) << Outcome::Rendered << QSize();
    QTest::newRow("nesting one beyond the limit")
        << nested(KSvgPixmapLimits::kMaxDepth + 1) << Outcome::Null << QSize();
    QTest::newRow("deep nesting") << nested(100000) << Outcome::Null << QSize();
    QTest::newRow("use of its own ancestor")
        << svg(R"(width="16" height="16")", R"(<g id="a"><g><use xlink:href="#a"/></g></g>)")
        << Outcome::Null << QSize();
    QTest::newRow("use cycle of two")
        << svg(R"(width="16" height="16")",
               R"(<defs><g id="a"><use xlink:href="#b"/></g><g id="b"><use xlink:href="#a"/></g>)"
               R"(</defs><use xlink:href="#a"/>)")
        << Outcome::Null << QSize();
    QTest::newRow("use cycle through a use with an id")
        << svg(R"(width="16" height="16")", R"(<use id="u" xlink:href="#u"/>)") << Outcome::Null
        << QSize();
    QTest::newRow("use chain without cycle")
        << svg(R"(width="16" height="16")",
               R"(<defs><rect id="r" width="16" height="16" fill="#417FF9"/>)"
               R"(<g id="g"><use xlink:href="#r"/></g></defs><use xlink:href="#g"/>)")
        << Outcome::Rendered << QSize();
    QTest::newRow("not SVG") << QByteArray("<html><body>tip</body></html>") << Outcome::Null
                             << QSize();
    QTest::newRow("PNG signature")
        << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << Outcome::Null << QSize();
    QTest::newRow("malformed XML")
        << QByteArray(R"(<svg width="16" height="16"><g></svg>)") << Outcome::Null << QSize();
    QTest::newRow("beyond the byte limit")
        << svg(R"(width="16" height="16")",
               kSquare + "<!--" + QByteArray(KSvgPixmapLimits::kMaxBytes, 'x') + "-->")
        << Outcome::Null << QSize();
    QTest::newRow("empty") << QByteArray("") << Outcome::Null << QSize();
    QTest::newRow("null") << QByteArray() << Outcome::Null << QSize();
}

void tst_SvgPixmapRenderer::pictures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Outcome, outcome);
    QFETCH(QSize, cappedSize);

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

void tst_SvgPixmapRenderer::rendersForDevicePixelRatio()
{
    const qreal dpr = qGuiApp->devicePixelRatio();
    // The high-DPI run of this program sets a scale factor: make sure it took effect.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        QCOMPARE(dpr, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());

    const QPixmap pixmap = renderSvgPixmap(svg(R"(width="16" height="16")", kSquare));
    QVERIFY(!pixmap.isNull());
    const QSize logical = KLiteStyle::dpiScaledSize(16, 16);
    QCOMPARE(pixmap.devicePixelRatio(), dpr);
    QCOMPARE(pixmap.size(), logical * dpr);
    const QImage image = pixmap.toImage();
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2),
             QColor(QStringLiteral("#417FF9")));
    QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 255);
}

KVESK_TEST_MAIN(tst_SvgPixmapRenderer)

#include "tst_svgpixmaprenderer.moc"
