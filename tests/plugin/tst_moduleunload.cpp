// A host that unloads the module file after DeleteFactoryImpl keeps running and exits cleanly,
// although Qt's process-wide caches still hold strings the module handed them; a strip that
// outlives DeleteFactoryImpl keeps drawing its icons although their resource is gone, through a
// later skin change too.

#include "kvesktestenv.h"
#include "stagedmodule.h"

#include "data/kloadingtipssettings.h"

#include "kveskara/kveskapplication.h"
#include "kveskara/kveskskin.h"

#include <QFont>
#include <QFontMetrics>
#include <QPushButton>
#include <QtTest>

class tst_ModuleUnload : public QObject
{
    Q_OBJECT
private slots:
    void survivingStripKeepsItsIcons_data();
    void survivingStripKeepsItsIcons();
    void hostCarriesOnAfterUnload();
};

namespace {

QStringList g_svgWarnings;

void recordSvgWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg
        && (qstrncmp(context.category, "qt.svg", 6) == 0 || message.contains(QLatin1String("svg"))))
        g_svgWarnings << message;
}

// Whether the pixmap draws anything at all.
bool isBlank(const QPixmap& pixmap)
{
    QImage blank(pixmap.size(), QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) == blank;
}

} // namespace

void tst_ModuleUnload::survivingStripKeepsItsIcons_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("skin"); // changed to after the factory went; empty for none
    // Sizes and states that no one drew before the factory went.
    QTest::newRow("hover") << QSize(40, 40) << int(QIcon::Active) << QString();
    QTest::newRow("a screen of pixel ratio 2") << QSize(80, 80) << int(QIcon::Normal) << QString();
    QTest::newRow("a screen of 120 DPI") << QSize(50, 50) << int(QIcon::Normal) << QString();
    QTest::newRow("disabled") << QSize(40, 40) << int(QIcon::Disabled) << QString();
    // The strip reloads its icons on a skin change, when the resource is gone.
    QTest::newRow("a skin change") << QSize(40, 40) << int(QIcon::Normal) << QStringLiteral("dark");
}

void tst_ModuleUnload::survivingStripKeepsItsIcons()
{
    QFETCH(QSize, size);
    QFETCH(int, mode);
    QFETCH(QString, skin);
    KVeskSkin* hostSkin = KVeskApplication::instance()->veskSkin();
    StagedModule module;
    QVERIFY2(module.load(), qPrintable(module.errorString()));
    module.create();
    QObject* factory = StagedModule::factory();
    QVERIFY(factory);
    {
        QWidget container;
        QVERIFY(QMetaObject::invokeMethod(factory, "createTipsWidget", Q_ARG(QWidget*, &container),
                                          Q_ARG(QString, QStringLiteral("document"))));
        QPushButton* lamp = container.findChild<QPushButton*>();
        QVERIFY(lamp);
        QVERIFY(!isBlank(lamp->icon().pixmap(QSize(40, 40))));
        module.destroy();
        if (!skin.isEmpty())
            hostSkin->setSkin(skin);

        g_svgWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(&recordSvgWarnings);
        const QPixmap drawn = lamp->icon().pixmap(size, QIcon::Mode(mode));
        qInstallMessageHandler(previous);
        QVERIFY2(g_svgWarnings.isEmpty(), qPrintable(g_svgWarnings.join(QLatin1Char('\n'))));
        hostSkin->setSkin(QStringLiteral("light"));
        QVERIFY2(!drawn.isNull() && !isBlank(drawn), "the lamp is blank");
    }
    // The strip went with its container: nothing of the module is in use.
    QVERIFY(module.unload());
}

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
