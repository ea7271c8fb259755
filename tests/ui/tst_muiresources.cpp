// The translation and icon files staged beside the module, found the way the module installs
// them: the host's translator on the module's "mui" folder, the icon resource at its root.

#include "kvesktestenv.h"

#include "ui/kveskloadingtipswidget.h"

#include "orvlite/kapptranslators.h"
#include "orvlite/kcoreapplication.h"
#include "orvlite/kdrawhelper.h"
#include "orvlite/klitebutton.h"

#include <QImage>
#include <QResource>
#include <QSvgRenderer>
#include <QtTest>

namespace {

// Joined from string literals at compile time. The closing slash matters, since kIconResource
// appends a relative path.
const QString kMuiFolder = QStringLiteral(KVESK_STAGE_DIR "/plugins/kveskloadingtips/mui/");
// Built from kMuiFolder during static initialisation, which follows the order of definition within
// a source file, so it has to stay below it.
const QString kIconResource = kMuiFolder + QLatin1String("default/icons_svg.data");
// Translations are looked up by context and source text together, so this must equal the context
// in the .qm files.
const char kContext[] = "KVeskLoadingTipsWidget";

// An icon can be non-null and still draw nothing, so this renders it and looks for one fully
// opaque pixel. A null pixmap gives an image without rows and hence false.
bool hasOpaquePixels(const QIcon& icon, const QSize& size)
{
    const QImage image = icon.pixmap(size).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() == 255)
                return true;
        }
    }
    return false;
}

} // namespace

class tst_MuiResources : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void translations_data();
    void translations();
    void icons_data();
    void icons();
    void stripTakesItsLampFromTheResource();
};

// Takes back what a test installed. icons() depends on it, as it first checks that the icon cannot
// be loaded yet. Unregistering a resource that was not registered merely returns false.
void tst_MuiResources::cleanup()
{
    KCoreApplication::instance()->translator()->uninstallTranslation(kMuiFolder);
    QResource::unregisterResource(kIconResource, QString());
    QLocale::setDefault(QLocale::system());
}

void tst_MuiResources::translations_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("German") << QStringLiteral("de_DE") << QStringLiteral("Drücken Sie im Dokument")
                            << QStringLiteral("und Bürofragen sind ganz einfach.");
    QTest::newRow("French, Canada")
        << QStringLiteral("fr_CA") << QStringLiteral("Appuyez dans le document sur")
        << QStringLiteral("et les questions de bureautique "
                          "deviennent simples.");
    // The row reads "Press [F1] for answers to your office questions." around the key icon.
    QTest::newRow("English") << QStringLiteral("en_US") << QStringLiteral("Press")
                             << QStringLiteral("for answers to your office questions.");
    QTest::newRow("a language without a folder takes the English file")
        << QStringLiteral("es_ES") << QStringLiteral("Press")
        << QStringLiteral("for answers to your office questions.");
}

void tst_MuiResources::translations()
{
    QFETCH(QString, locale);
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    // Set before the installation, because the locale is the one thing that differs between the
    // rows and can lead to another file.
    QLocale::setDefault(QLocale(locale));

    krt::KAppTranslators* translator = KCoreApplication::instance()->translator();
    QCOMPARE(translator->installTranslation(kMuiFolder,
                                            QStringList{QStringLiteral("kveskloadingtips.qm")}),
             1);
    // The two source texts are lookup keys and must stay as they are, odd wording included.
    // translate() returns the key itself when it finds nothing, so even the English row, "Press",
    // proves that a file was loaded.
    QCOMPARE(QCoreApplication::translate(kContext, "Press F1 in the."), prefix);
    QCOMPARE(QCoreApplication::translate(kContext, "office question so easy."), suffix);
}

void tst_MuiResources::icons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("designSize");
    QTest::newRow("lamp") << QStringLiteral("loadingtips_lamp") << QSize(40, 40);
    QTest::newRow("F1 key") << QStringLiteral("loadingtips_f1") << QSize(30, 22);
}

void tst_MuiResources::icons()
{
    QFETCH(QString, name);
    QFETCH(QSize, designSize);
    // Without this, an icon from elsewhere could satisfy the checks below.
    QVERIFY2(KDrawHelper::loadIcon(name).isNull(), "the icon exists before its resource");
    QVERIFY2(QResource::registerResource(kIconResource, QString()), qPrintable(kIconResource));

    const QIcon icon = KDrawHelper::loadIcon(name);
    QVERIFY2(!icon.isNull(), qPrintable(name));
    QVERIFY2(hasOpaquePixels(icon, designSize), "the icon draws nothing");
    // Opens the SVG by its resource path, because a QIcon scales to what it is asked for and does
    // not show the size the file declares.
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.defaultSize(), designSize);
}

void tst_MuiResources::stripTakesItsLampFromTheResource()
{
    // Has to come before the strip is made, since the lamp is checked right after construction.
    QVERIFY(QResource::registerResource(kIconResource, QString()));
    KVeskLoadingTipsWidget strip(nullptr, QStringLiteral("document"), nullptr);
    auto* lamp = strip.findChild<KLiteButton*>();
    QVERIFY(lamp);
    QVERIFY2(!lamp->icon().isNull(), "the lamp has no icon");
}

KVESK_TEST_MAIN(tst_MuiResources)

#include "tst_muiresources.moc"
