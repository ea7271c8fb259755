// Renderings kept for pictures seen before are the picture's own: a picture shown again, after
// another one, looks as it did the first time and as a fresh rendering does.

#include "kvesktestenv.h"

#include "ui/ksvgpixmaprenderer.h"

#include <QPixmapCache>
#include <QtTest>

namespace {

QByteArray square(const char* colour)
{
    return QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                      R"(<rect width="16" height="16" fill=")")
           + colour + R"("/></svg>)";
}

QColor centre(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class tst_SvgPixmapCache : public QObject
{
    Q_OBJECT
private slots:
    void pictureShownAgainKeepsItsLook_data();
    void pictureShownAgainKeepsItsLook();
    void pictureChangedInPlace();
};

void tst_SvgPixmapCache::pictureShownAgainKeepsItsLook_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");

    QTest::newRow("different colours") << square("#417FF9") << square("#F5A623");
    // One byte apart, same size: only the content tells them apart.
    QTest::newRow("one byte apart") << square("#417FF9") << square("#417FF8");
    QTest::newRow("same picture twice") << square("#417FF9") << square("#417FF9");
}

void tst_SvgPixmapCache::pictureShownAgainKeepsItsLook()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QPixmapCache::clear();

    const QPixmap firstTime = renderSvgPixmap(first);
    const QPixmap other = renderSvgPixmap(second);
    const QPixmap again = renderSvgPixmap(first);
    QVERIFY2(!firstTime.isNull() && !other.isNull() && !again.isNull(), "a picture was refused");
    QCOMPARE(centre(again), centre(firstTime));
    QCOMPARE(again.toImage(), firstTime.toImage());
    QCOMPARE(centre(other),
             QColor(QString::fromLatin1(second.mid(second.indexOf("fill=\"") + 6, 7))));

    QPixmapCache::clear();
    QCOMPARE(renderSvgPixmap(first).toImage(), again.toImage());
    QVERIFY2(renderSvgPixmap(QByteArray()).isNull(), "null bytes gave a picture");
}

// A caller that reuses its array for the next picture gets the next picture's rendering.
void tst_SvgPixmapCache::pictureChangedInPlace()
{
    QPixmapCache::clear();
    QByteArray bytes = square("#417FF9");
    const QByteArray kept = bytes;
    QCOMPARE(centre(renderSvgPixmap(bytes)), QColor(QStringLiteral("#417FF9")));
    char* data = bytes.data();
    const int colour = bytes.indexOf("#417FF9");
    memcpy(data + colour, "#F5A623", 7);
    QCOMPARE(centre(renderSvgPixmap(bytes)), QColor(QStringLiteral("#F5A623")));
    QCOMPARE(centre(renderSvgPixmap(kept)), QColor(QStringLiteral("#417FF9")));
}

KVESK_TEST_MAIN(tst_SvgPixmapCache)
#include "tst_svgpixmapcache.moc"
