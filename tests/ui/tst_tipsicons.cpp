// The strip's icons on a screen of pixel ratio 2 (the test runs with QT_SCALE_FACTOR=2), with and
// without Qt::AA_UseHighDpiPixmaps: drawn from their vector source, not as 1x pixmaps scaled up;
// crisp at 1x; and pictures that do not look pressed.

#include "kvesktestenv.h"
#include "tipsfixture.h"

#include "data/kloadingtipssettings.h"
#include "ui/kveskloadingtipswidget.h"

#include "orvlite/kdrawhelper.h"
#include "orvlite/klitebutton.h"
#include "orvlite/klitestyle.h"

#include <QImage>
#include <QPainter>
#include <QResource>
#include <QtTest>

namespace {

// Registration and unregistration must both name this path and the same empty root, because Qt
// looks up a registered resource by that pair.
const QString kIconResource
    = QStringLiteral(KVESK_STAGE_DIR "/plugins/kveskloadingtips/mui/default/icons_svg.data");

// The button drawn into an image of the given pixel ratio, on transparent ground.
QImage drawn(QWidget* button, qreal ratio)
{
    // The image holds device pixels: a 40 by 40 button at ratio 2 gets 80 by 80. The ratio is set
    // before rendering, so the button's logical size fills the image, and goes back to 1
    // afterwards, so that callers scale and compare plain pixels.
    QImage image(button->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    button->render(&image);
    image.setDevicePixelRatio(1.0);
    return image;
}

// Neighbouring pixel pairs (2x, 2x + 1) of a row that differ: none in a 1x picture scaled up.
int differingPairs(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Pairs must start at even columns. Nearest-neighbour doubling copies source pixel x to
        // columns 2x and 2x + 1, so pairs starting at column 1 would straddle two source pixels
        // and differ even in a doubled picture. With an odd width the last column has no partner
        // and is left out.
        for (int x = 0; x + 1 < image.width(); x += 2)
            count += image.pixel(x, y) != image.pixel(x + 1, y) ? 1 : 0;
    }
    return count;
}

// The strip's button of the given design size, or null.
KLiteButton* buttonOfSize(QWidget* strip, const QSize& designSize)
{
    // The size is the only key and the first match wins, so the lookup relies on the strip's
    // buttons having distinct design sizes. The tests use 40 by 40 for the lamp and 30 by 22 for
    // the F1 key.
    for (KLiteButton* candidate : strip->findChildren<KLiteButton*>()) {
        if (candidate->size() == KLiteStyle::dpiScaledSize(designSize))
            return candidate;
    }
    return nullptr;
}

} // namespace

// The sharpness and press tests build a strip per data row, while crispAtOnce paints the icons
// without a widget. The setting, the icon resource and the pixmap attribute belong to the process:
// the value set by the last row of sharpAtTwice stays in force for the tests after it.
class tst_TipsIcons : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void sharpAtTwice_data();
    void sharpAtTwice();
    void crispAtOnce_data();
    void crispAtOnce();
    void pressedLooksIdle_data();
    void pressedLooksIdle();
};

// The setting has to be stored before the first strip exists. With the default the hint row is
// empty, and buttonOfSize would return null for the F1 key rows.
void tst_TipsIcons::initTestCase()
{
    // Read once per process: the F1 row with its key icon.
    TipsFixture::setSetting(KLoadingTipsSettings::kSloganType, 2);
    // A failure here makes QtTest skip the test functions, so a missing icon file shows up once,
    // with its path, and not as a null icon in row after row.
    QVERIFY2(QResource::registerResource(kIconResource, QString()), qPrintable(kIconResource));
}

void tst_TipsIcons::cleanupTestCase()
{
    QResource::unregisterResource(kIconResource, QString());
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, false);
}

// Two icons times two attribute values give four rows, named for instance "lamp, plain pixmaps".
void tst_TipsIcons::sharpAtTwice_data()
{
    QTest::addColumn<QSize>("designSize");
    QTest::addColumn<bool>("highDpiPixmaps");
    for (bool highDpiPixmaps : {false, true}) {
        const char* attribute = highDpiPixmaps ? "high-DPI pixmaps" : "plain pixmaps";
        QTest::addRow("lamp, %s", attribute) << QSize(40, 40) << highDpiPixmaps;
        QTest::addRow("F1 key, %s", attribute) << QSize(30, 22) << highDpiPixmaps;
    }
}

void tst_TipsIcons::sharpAtTwice()
{
    QFETCH(QSize, designSize);
    QFETCH(bool, highDpiPixmaps);
    // Set before the strip is built, so that whatever the strip does with its icons while being
    // constructed already sees this row's value.
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, highDpiPixmaps);
    KVeskLoadingTipsWidget strip(nullptr, QStringLiteral("document"), nullptr);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    // A precondition for the rest: on a screen of ratio 1 the grabbed image compared at the end
    // would have half the width and height of the 2x rendering.
    QCOMPARE(strip.devicePixelRatioF(), 2.0);

    KLiteButton* button = buttonOfSize(&strip, designSize);
    QVERIFY(button);
    QVERIFY(!button->icon().isNull());

    // Nearest-neighbour scaling turns each 1x pixel into a 2 by 2 block, which is what a button
    // drawing a 1x pixmap on a 2x screen would show. Equality with that image is therefore the
    // failure.
    const QImage twice = drawn(button, 2.0);
    const QImage scaledUp
        = drawn(button, 1.0).scaled(twice.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QVERIFY2(twice != scaledUp, "the 2x rendering is the 1x one scaled up");
    // Edges of a vector rendering fall between the pixels of a 1x one.
    const int pairs = differingPairs(twice);
    // One stray pixel would already make the two images unequal, so more than 20 differing pairs
    // are demanded as proof of real detail.
    QVERIFY2(pairs > 20, qPrintable(QStringLiteral("%1 differing pixel pairs").arg(pairs)));
    // What the screen shows is that rendering.
    QImage grabbed = button->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    grabbed.setDevicePixelRatio(1.0);
    QCOMPARE(grabbed, twice);
}

// A row names one pixel, counted from 0, of the icon painted at its design size, and the exact
// colour expected there. Neighbouring rows pin down an edge: the F stem must fill columns 9 and 10
// while columns 8 and 11 stay pure face colour. Moving a stroke in the icon means moving its rows
// too.
void tst_TipsIcons::crispAtOnce_data()
{
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("expected");
    const QString f1 = QStringLiteral("loadingtips_f1");
    const QString lamp = QStringLiteral("loadingtips_lamp");
    const QSize key(30, 22);
    const QSize bulb(40, 40);
    // A stroke between pixels gives two half-tone pixels where one full one is drawn.
    const QColor ink(QStringLiteral("#4F5D79"));
    const QColor face(Qt::white);
    const QColor ray(QStringLiteral("#FFC107"));
    const QColor none(Qt::transparent);
    QTest::newRow("F1 key, frame at the left") << f1 << key << QPoint(0, 11) << ink;
    QTest::newRow("F1 key, face inside the left frame") << f1 << key << QPoint(1, 11) << face;
    QTest::newRow("F1 key, frame at the top") << f1 << key << QPoint(15, 0) << ink;
    QTest::newRow("F1 key, face below the top frame") << f1 << key << QPoint(15, 1) << face;
    QTest::newRow("F1 key, F stem, left") << f1 << key << QPoint(9, 12) << ink;
    QTest::newRow("F1 key, F stem, right") << f1 << key << QPoint(10, 12) << ink;
    QTest::newRow("F1 key, face left of the F") << f1 << key << QPoint(8, 12) << face;
    QTest::newRow("F1 key, face right of the F") << f1 << key << QPoint(11, 12) << face;
    QTest::newRow("F1 key, F top bar") << f1 << key << QPoint(13, 6) << ink;
    QTest::newRow("F1 key, face below the F top bar") << f1 << key << QPoint(13, 7) << face;
    QTest::newRow("F1 key, 1 stem, left") << f1 << key << QPoint(19, 12) << ink;
    QTest::newRow("F1 key, 1 stem, right") << f1 << key << QPoint(20, 12) << ink;
    QTest::newRow("F1 key, face right of the 1") << f1 << key << QPoint(21, 12) << face;
    QTest::newRow("F1 key, key edge line")
        << f1 << key << QPoint(15, 18) << QColor(QStringLiteral("#D5DAE3"));
    QTest::newRow("F1 key, face above the key edge line") << f1 << key << QPoint(15, 17) << face;
    QTest::newRow("lamp, clear above the top ray") << lamp << bulb << QPoint(20, 1) << none;
    QTest::newRow("lamp, top edge clear") << lamp << bulb << QPoint(20, 0) << none;
    QTest::newRow("lamp, top ray, left") << lamp << bulb << QPoint(19, 2) << ray;
    QTest::newRow("lamp, top ray, right") << lamp << bulb << QPoint(20, 4) << ray;
    QTest::newRow("lamp, clear beside the top ray") << lamp << bulb << QPoint(21, 3) << none;
    QTest::newRow("lamp, left ray") << lamp << bulb << QPoint(3, 16) << ray;
    QTest::newRow("lamp, clear below the left ray") << lamp << bulb << QPoint(4, 18) << none;
    QTest::newRow("lamp, base") << lamp << bulb << QPoint(20, 31)
                                << QColor(QStringLiteral("#8A94A6"));
    QTest::newRow("lamp, clear below the base") << lamp << bulb << QPoint(20, 32) << none;
}

// The icon is painted straight into an image of ratio 1, so the result doesn't depend on the
// doubled screen the test runs on.
void tst_TipsIcons::crispAtOnce()
{
    QFETCH(QString, icon);
    QFETCH(QSize, size);
    QFETCH(QPoint, at);
    QFETCH(QColor, expected);
    const QIcon themed = KDrawHelper::loadIcon(icon);
    QVERIFY(!themed.isNull());

    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is read. A pixel expected to be
        // transparent is one the icon left as the fill made it.
        QPainter painter(&image);
        themed.paint(&painter, QRect(QPoint(0, 0), size));
    }
    QCOMPARE(image.pixelColor(at), expected);
}

void tst_TipsIcons::pressedLooksIdle_data()
{
    QTest::addColumn<QSize>("designSize");
    QTest::newRow("lamp") << QSize(40, 40);
    QTest::newRow("F1 key") << QSize(30, 22);
}

// The idle picture is grabbed before the press, from the same button, so the two images can differ
// only through the press.
void tst_TipsIcons::pressedLooksIdle()
{
    QFETCH(QSize, designSize);
    KVeskLoadingTipsWidget strip(nullptr, QStringLiteral("document"), nullptr);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    KLiteButton* button = buttonOfSize(&strip, designSize);
    QVERIFY(button);
    const QImage idle = button->grab().toImage();

    // Pressed where a user presses: through the window, as the window system delivers it.
    const QPoint centre = button->mapTo(&strip, button->rect().center());
    QTest::mousePress(strip.windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
    // Both observations are taken while the mouse button is held, and the release comes before the
    // checks: a failing QVERIFY2 returns at once and would otherwise leave the button pressed.
    const bool down = button->isDown();
    const QImage pressed = button->grab().toImage();
    QTest::mouseRelease(strip.windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
    QVERIFY2(!down, "the picture went down like a button");
    QVERIFY2(pressed == idle, "pressed, the picture looks different");
}

KVESK_TEST_MAIN(tst_TipsIcons)

#include "tst_tipsicons.moc"
