// A setting that already holds the value to be stored is neither written nor flushed again,
// while a changed or missing one is written exactly as before. A rewrite is seen by a comment
// line appended to the settings file: the settings store drops comments when it writes.

#include "kvesktestenv.h"
#include "loopbackserver.h"

#include "data/kloadingtipssettings.h"
#include "data/kveskloadingtipsconfigloader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

const QByteArray kMarker = QByteArrayLiteral("; not rewritten");

QString settingsFile()
{
    return KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPath);
}

QByteArray replyWithHash(const QString& hash)
{
    const QJsonObject data{{QStringLiteral("ver_hash"), hash}};
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), 200}, {QStringLiteral("data"), data}})
        .toJson();
}

bool appendMarker()
{
    QFile file(settingsFile());
    return file.open(QIODevice::Append) && file.write('\n' + kMarker + '\n') > 0;
}

bool markerKept()
{
    QFile file(settingsFile());
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(kMarker);
}

} // namespace

class tst_SettingsWrites : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { KveskTestEnv::resetStores(); }
    void versionTag_data();
    void versionTag();
    void firstRequestStoresUpdateFlag();
};

void tst_SettingsWrites::versionTag_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("replied");
    QTest::addColumn<bool>("rewritten");

    QTest::newRow("same tag") << QStringLiteral("v1") << QStringLiteral("v1") << false;
    QTest::newRow("new tag") << QStringLiteral("v1") << QStringLiteral("v2") << true;
    QTest::newRow("tag dropped") << QStringLiteral("v1") << QString() << true;
    QTest::newRow("same empty tag") << QString() << QString() << false;
}

void tst_SettingsWrites::versionTag()
{
    QFETCH(QString, stored);
    QFETCH(QString, replied);
    QFETCH(bool, rewritten);
    {
        QSettings settings(settingsFile(), KLoadingTipsSettings::format());
        settings.setValue(KLoadingTipsSettings::kHashValue, stored);
        settings.setValue(KLoadingTipsSettings::kLogEnable, false);
    }
    QVERIFY2(appendMarker(), "the settings file cannot be marked");

    KVeskLoadingTipsConfigLoader loader(nullptr);
    QVERIFY(loader.parseConfigReply(replyWithHash(replied)));

    QVERIFY2(markerKept() != rewritten,
             rewritten ? "a changed tag was not written" : "an unchanged tag was written again");
    const QSettings settings(settingsFile(), KLoadingTipsSettings::format());
    QCOMPARE(settings.value(KLoadingTipsSettings::kHashValue).toString(), replied);
    QVERIFY(settings.contains(KLoadingTipsSettings::kLogEnable));
}

// A missing flag is not "already false": the first request stores it.
void tst_SettingsWrites::firstRequestStoresUpdateFlag()
{
    LoopbackServer server;
    server.serveStall(QStringLiteral("/client/loading"));
    QVERIFY(server.start());
    {
        QSettings settings(settingsFile(), KLoadingTipsSettings::format());
        settings.setValue(KLoadingTipsSettings::kRequestUrl,
                          server.url(QStringLiteral("/client/loading?ver_hash=")).toString());
    }

    KVeskLoadingTipsConfigLoader loader(nullptr);
    loader.loadConfig();

    const QSettings settings(settingsFile(), KLoadingTipsSettings::format());
    QVERIFY2(settings.contains(KLoadingTipsSettings::kUpdate), "the update flag was not stored");
    QCOMPARE(settings.value(KLoadingTipsSettings::kUpdate).toBool(), false);
    QVERIFY(settings.value(KLoadingTipsSettings::kUpdateDate).toDateTime().isValid());
    server.stop();
}

KVESK_TEST_MAIN(tst_SettingsWrites)
#include "tst_settingswrites.moc"
