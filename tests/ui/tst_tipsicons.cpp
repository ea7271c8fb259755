// The strip's icons on a screen of pixel ratio 2 (the test runs with QT_SCALE_FACTOR=2), with and
// without Qt::AA_UseHighDpiPixmaps: drawn from their vector source, not as 1x pixmaps scaled up.

#include "kvesktestenv.h"
#include "tipsfixture.h"

#include "data/kloadingtipssettings.h"
#include "ui/kveskloadingtipswidget.h"

#include "orvlite/klitebutton.h"
#include "orvlite/klitestyle.h"

#include <QImage>
#include <QResource>
#include <QtTest>

namespace {

const QString kIconResource
    = QStringLiteral(KVESK_STAGE_DIR "/plugins/kveskloadingtips/mui/default/icons_svg.data");

// The button drawn into an image of the given pixel ratio, on transparent ground.
QImage drawn(QWidget* button, qreal ratio)
{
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
        for (int x = 0; x + 1 < image.width(); x += 2)
            count += image.pixel(x, y) != image.pixel(x + 1, y) ? 1 : 0;
    }
    return count;
}

} // namespace

class tst_TipsIcons : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void sharpAtTwice_data();
    void sharpAtTwice();
};

void tst_TipsIcons::initTestCase()
{
    // Read once per process: the F1 row with its key icon.
    TipsFixture::setSetting(KLoadingTipsSettings::kSloganType, 2);
    QVERIFY2(QResource::registerResource(kIconResource, QString()), qPrintable(kIconResource));
}

void tst_TipsIcons::cleanupTestCase()
{
    QResource::unregisterResource(kIconResource, QString());
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, false);
}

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
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, highDpiPixmaps);
    KVeskLoadingTipsWidget strip(nullptr, QStringLiteral("document"), nullptr);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    QCOMPARE(strip.devicePixelRatioF(), 2.0);

    KLiteButton* button = nullptr;
    for (KLiteButton* candidate : strip.findChildren<KLiteButton*>()) {
        if (candidate->size() == KLiteStyle::dpiScaledSize(designSize))
            button = candidate;
    }
    QVERIFY(button);
    QVERIFY(!button->icon().isNull());

    const QImage twice = drawn(button, 2.0);
    const QImage scaledUp
        = drawn(button, 1.0).scaled(twice.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QVERIFY2(twice != scaledUp, "the 2x rendering is the 1x one scaled up");
    // Edges of a vector rendering fall between the pixels of a 1x one.
    const int pairs = differingPairs(twice);
    QVERIFY2(pairs > 20, qPrintable(QStringLiteral("%1 differing pixel pairs").arg(pairs)));
    // What the screen shows is that rendering.
    QImage grabbed = button->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    grabbed.setDevicePixelRatio(1.0);
    QCOMPARE(grabbed, twice);
}

KVESK_TEST_MAIN(tst_TipsIcons)

#include "tst_tipsicons.moc"
