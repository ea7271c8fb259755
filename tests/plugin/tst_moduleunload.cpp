// A host that unloads the module file after DeleteFactoryImpl keeps running and exits cleanly,
// although Qt's process-wide caches still hold strings the module handed them.

#include "kvesktestenv.h"
#include "stagedmodule.h"

#include "data/kloadingtipssettings.h"

#include <QFont>
#include <QFontMetrics>
#include <QtTest>

class tst_ModuleUnload : public QObject
{
    Q_OBJECT
private slots:
    void hostCarriesOnAfterUnload();
};

void tst_ModuleUnload::hostCarriesOnAfterUnload()
{
    QLibrary library(StagedModule::stagedFile());
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    auto create = reinterpret_cast<StagedModule::EntryPoint>(library.resolve("CreateFactoryImpl"));
    auto destroy = reinterpret_cast<StagedModule::EntryPoint>(library.resolve("DeleteFactoryImpl"));
    QVERIFY(create && destroy);

    create();
    QObject* factory = StagedModule::factory();
    QVERIFY(factory);
    {
        QWidget container;
        QVERIFY(QMetaObject::invokeMethod(factory, "initConfigure"));
        QVERIFY(QMetaObject::invokeMethod(factory, "createTipsWidget",
                                          Q_ARG(QWidget*, &container),
                                          Q_ARG(QString, QStringLiteral("document"))));
        destroy();
    }
    QVERIFY(library.unload());

    // The caches the module filled are read again: the settings' keys and the strip's font.
    QSettings settings(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPath),
                       KLoadingTipsSettings::format());
    QVERIFY(settings.contains(KLoadingTipsSettings::kUpdateDate));
    settings.setValue(QStringLiteral("host_probe"), 1);
    settings.sync();
    QFont font(QStringLiteral("Microsoft YaHei UI"));
    font.setPixelSize(14);
    QVERIFY(QFontMetrics(font).height() > 0);
}

KVESK_TEST_MAIN(tst_ModuleUnload)

#include "tst_moduleunload.moc"
