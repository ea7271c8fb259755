// A downloaded picture is checked on a pool thread of the application's scheduler, and the
// verdict comes back on the GUI thread: a refused file is removed and its refusal handed on, a
// picture drawn whole is remembered by its digest, so that the strip's renderer does not check
// the same bytes again; the renderer remembers what it checked itself the same way.

#include "kvesktestenv.h"

#include "pictures/kpicturechecktask.h"
#include "pictures/ksvgcheckedpictures.h"
#include "pictures/ksvgpicturecheck.h"
#include "ui/ksvgpixmaprenderer.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kCheckTimeoutMs = 10000;

// A 16x16 square; the note makes each row's bytes, and so their digest, its own.
QByteArray square(const QByteArray& note, const QByteArray& extra = QByteArray())
{
    return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink")"
           R"( width="16" height="16"><!-- )"
           + note + R"( --><rect width="16" height="16" fill="red"/>)" + extra + "</svg>";
}

} // namespace

class TstPictureCheckTask : public QObject
{
    Q_OBJECT

private slots:
    void verdict_data();
    void verdict();
    void rendererRemembersWhatItChecked_data();
    void rendererRemembersWhatItChecked();
};

void TstPictureCheckTask::verdict_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("remembered");

    QTest::newRow("drawn whole") << square("whole") << true << true;
    QTest::newRow("a part cut out")
        << square("cut", R"(<image width="4" height="4" xlink:href="file:///etc/passwd"/>)") << true
        << false;
    QTest::newRow("not an SVG") << QByteArray("<html><body>portal</body></html>") << false << false;
    QTest::newRow("cut short") << square("short").left(60) << false << false;
    QTest::newRow("beyond the size bound")
        << square("large", QByteArray(KSvgPixmapLimits::kMaxBytes, ' ')) << false << false;
    QTest::newRow("empty file") << QByteArray("") << false << false;
}

void TstPictureCheckTask::verdict()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, kept);
    QFETCH(bool, remembered);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("picture.svg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();

    bool done = false;
    QString refusal;
    QThread* doneOn = nullptr;
    KPictureCheckTask::start(path, [&](const QString& reason) {
        done = true;
        refusal = reason;
        doneOn = QThread::currentThread();
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, kCheckTimeoutMs);
    QCOMPARE(doneOn, qApp->thread());

    const KSvgPictureCheck check = KSvgPictureCheck::run(bytes);
    QCOMPARE(refusal.isEmpty(), kept);
    if (!kept)
        QCOMPARE(refusal, QStringLiteral("picture %1").arg(check.describe()));
    QCOMPARE(QFile::exists(path), kept);
    bool declaredSize = false;
    QCOMPARE(KSvgCheckedPictures::find(KSvgCheckedPictures::digest(bytes), &declaredSize),
             remembered);
    if (remembered)
        QCOMPARE(declaredSize, check.declaredSize);
}

void TstPictureCheckTask::rendererRemembersWhatItChecked_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("remembered");

    QTest::newRow("drawn whole") << square("rendered whole") << true;
    QTest::newRow("a part cut out")
        << square("rendered cut", R"(<image width="4" height="4" xlink:href="file:///x.png"/>)")
        << false;
    QTest::newRow("refused") << square("rendered short").left(60) << false;
}

void TstPictureCheckTask::rendererRemembersWhatItChecked()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, remembered);

    const QByteArray digest = KSvgCheckedPictures::digest(bytes);
    bool declaredSize = false;
    QVERIFY(!KSvgCheckedPictures::find(digest, &declaredSize));
    renderSvgPixmap(bytes);
    QCOMPARE(KSvgCheckedPictures::find(digest, &declaredSize), remembered);
}

KVESK_TEST_MAIN(TstPictureCheckTask)
#include "tst_picturechecktask.moc"
