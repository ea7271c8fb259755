// The picture loader with online pictures switched off. The switch is read once per process,
// so these cases need a process of their own.

#include "picturetestserver.h"

#include "data/kloadingtipssettings.h"
#include "kvesktestenv.h"
#include "orvlite/kxloggerlite.h"
#include "pictures/konlinepictureloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSettings>
#include <QtTest>

namespace {

void writeSetting(const QString& name, const QVariant& value)
{
    QSettings settings(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPathUpper),
                       KLoadingTipsSettings::format());
    settings.setValue(name, value);
}

using KveskTestEnv::moduleLines;

} // namespace

// Each row changes the stored switch, but the answers follow the value read in initTestCase(), so
// that method has to make the first request of the process.
class TstOnlinePictureDisabled : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void disable_data();
    void disable();

private:
    PictureTestServer m_server;
};

void TstOnlinePictureDisabled::initTestCase()
{
    QVERIFY2(m_server.start(), "the loopback server did not start");
    // The first request of the process reads the switch; every case below comes after it.
    writeSetting(KLoadingTipsSettings::kOnlinePicEnable, false);
    KOnlinePictureLoader loader(nullptr);
    QString reason;
    QVERIFY2(loader
                 .getPicture(m_server.url(QStringLiteral("/ok/first.svg")), QStringLiteral("svg"),
                             &reason)
                 .isNull(),
             "no bytes while online pictures are off");
    QCOMPARE(reason, QStringLiteral("disable"));
    // Clears the stored switch as well; the value the process has already read stays in force,
    // which the rows that store true rely on.
    KveskTestEnv::resetStores();
}

void TstOnlinePictureDisabled::init()
{
    // disable() compares the complete log of the module, so lines of an earlier case must be gone.
    KxLoggerLite::clearLines();
}

void TstOnlinePictureDisabled::cleanup()
{
    KveskTestEnv::resetStores();
}

void TstOnlinePictureDisabled::disable_data()
{
    QTest::addColumn<QString>("path"); // empty: no URL
    QTest::addColumn<bool>("filePresent");
    QTest::addColumn<bool>("switchInRegistry"); // the value in the registry at the request

    QTest::newRow("switched off") << QStringLiteral("/ok/a.svg") << false << false;
    QTest::newRow("empty url: the switch comes first") << QString() << false << false;
    QTest::newRow("picture in the cache") << QStringLiteral("/ok/b.svg") << true << false;
    QTest::newRow("switched on meanwhile: not read again")
        << QStringLiteral("/ok/c.svg") << false << true;
    QTest::newRow("switched on, picture in the cache")
        << QStringLiteral("/ok/d.svg") << true << true;
}

// Asks twice for one picture and expects the same refusal both times, whatever the registry and
// the cache hold, then looks for side effects: a stamp, a server request or a new cache folder.
void TstOnlinePictureDisabled::disable()
{
    QFETCH(QString, path);
    QFETCH(bool, filePresent);
    QFETCH(bool, switchInRegistry);

    writeSetting(KLoadingTipsSettings::kOnlinePicEnable, switchInRegistry);
    // With interval 0 the request interval gives no reason to hold the picture back, so a missing
    // download is down to the switch.
    writeSetting(KLoadingTipsSettings::kRequestInterval, 0);
    const QString url = path.isEmpty() ? QString() : m_server.url(path);
    // The same MD5 key names the cache file and finds the picture's stamp below. For the empty URL
    // it is the hash of no bytes, which is still a valid key.
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
    const QString folder = KveskTestEnv::pluginDataDir() + QLatin1String("/onlinePicture");
    if (filePresent) {
        QDir().mkpath(folder);
        // A usable picture lies exactly where the loader would look, so the null bytes below show
        // that the switch is asked before the cache.
        QFile file(folder + QLatin1Char('/') + key + QLatin1String(".svg"));
        QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(PictureTestServer::kPicture) > 0,
                 "could not write the cache file");
    }

    KOnlinePictureLoader loader(nullptr);
    // The second round shows that the first refusal left nothing behind that changes the answer,
    // such as a restriction.
    for (int request = 0; request < 2; ++request) {
        QString reason;
        const QByteArray bytes = loader.getPicture(url, QStringLiteral("svg"), &reason);
        QCOMPARE(reason, QStringLiteral("disable"));
        QVERIFY2(bytes.isNull(), "no bytes while online pictures are off");
    }
    // The log says 0 even in the rows where the registry holds true by now, and for the empty URL
    // the line ends after "url: ".
    const QString line = QStringLiteral("is enable: 0, pic url: %1").arg(url);
    QCOMPARE(moduleLines(), (QStringList{line, line}));

    QSettings settings(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPathUpper),
                       KLoadingTipsSettings::format());
    QVERIFY2(KLoadingTipsSettings::pictureLastDate(settings, key).isNull(),
             "no download is stamped");
    // A row without a path has no request that the server could have counted.
    if (!path.isEmpty())
        QCOMPARE(m_server.requestCount(path), 0);
    // The folder exists just where this test made it: a refused request does not create one.
    QCOMPARE(QFileInfo::exists(folder), filePresent);
}

KVESK_TEST_MAIN(TstOnlinePictureDisabled)
#include "tst_onlinepicturedisabled.moc"
