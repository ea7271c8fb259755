// kvesk-host says in its own code where the module's settings live (hostapp/kmodulesettings.*,
// from docs/integrating.md); the module has its own code for it. They must name the same store,
// and the page must give the same files.

#include "kmodulesettings.h"
#include "kvesktestenv.h"

#include "data/kloadingtipssettings.h"

#include <QFile>
#include <QStandardPaths>
#include <QtTest>

class tst_ModuleSettings : public QObject
{
    Q_OBJECT
private slots:
    void hostAndModuleNameTheSameStore_data();
    void hostAndModuleNameTheSameStore();
    void valuesWrittenByTheHostReachTheModule();
};

void tst_ModuleSettings::hostAndModuleNameTheSameStore_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("the key") << KModuleSettings::kRegistryKey;
    QTest::newRow("the key as the loaders spell it") << KLoadingTipsSettings::kKeyPathUpper;
    QTest::newRow("the skill positions") << KLoadingTipsSettings::kCarouselRecordPath;
}

void tst_ModuleSettings::hostAndModuleNameTheSameStore()
{
    QFETCH(QString, key);
    const QString file = KModuleSettings::fileName(key);
    QCOMPARE(file, KLoadingTipsSettings::fileName(key));

    // The page gives each file relative to the configuration folder.
    const QString root
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + '/';
    QVERIFY(file.startsWith(root));
    QFile page(QStringLiteral(KVESK_SOURCE_DIR "/docs/integrating.md"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    QVERIFY2(text.contains(QLatin1Char('`') + file.mid(root.size()) + QLatin1Char('`')),
             qPrintable(file.mid(root.size())));
}

void tst_ModuleSettings::valuesWrittenByTheHostReachTheModule()
{
    const QString url = QStringLiteral("http://127.0.0.1:9/client/loading?ver_hash=");
    {
        const std::unique_ptr<QSettings> host = KModuleSettings::open();
        host->setValue(KModuleSettings::kRequestUrl, url);
        host->setValue(KModuleSettings::kLogEnable, true);
        host->setValue(KModuleSettings::kUpdate, true);
        host->sync();
        QCOMPARE(host->status(), QSettings::NoError);
    }
    namespace S = KLoadingTipsSettings;
    const QSettings module(S::fileName(S::kKeyPathUpper), S::format());
    QCOMPARE(module.value(S::kRequestUrl, S::requestUrlDefault()).toString(), url);
    QCOMPARE(module.value(S::kLogEnable, S::kLogEnableDefault).toBool(), true);
    QCOMPARE(module.value(S::kUpdate, S::kUpdateDefault).toBool(), true);
}

KVESK_TEST_MAIN(tst_ModuleSettings)

#include "tst_modulesettings.moc"
