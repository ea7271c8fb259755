// The strip under settings that are read once per process, one program per setting: built from
// this source with KVESK_VARIANT_NOSLOGAN ("slogan_enable" false), KVESK_VARIANT_SLOGAN2
// ("slogan_type" 2), KVESK_VARIANT_DEBUGCLICK ("debug_click" true) or KVESK_VARIANT_NOPICTURES
// ("onlinepic_enable" false).

#include "kvesktestenv.h"
#include "loopbackserver.h"
#include "stripharness.h"
#include "tipsfixture.h"

#include "data/kloadingtipssettings.h"
#include "data/kveskloadingtipshelper.h"
#include "ui/kveskloadingtipswidget.h"
#include "ui/kveskscrolllabel.h"

#include "kveskara/kveskapplication.h"
#include "kveskara/kveskmainwindow.h"
#include "kveskara/kveskskin.h"
#include "orvlite/kapptranslators.h"
#include "orvlite/kcoreapplication.h"
#include "orvlite/klitebutton.h"
#include "orvlite/kliteclickablelabel.h"
#include "orvlite/klitestyle.h"

#include <QResource>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QtTest>

using TipsFixture::entries;
using TipsFixture::Item;

namespace {

// The trailing slash matters: the icon path is made by plain concatenation onto this string, and
// the same value serves to install and to uninstall the translation.
const QString kMuiFolder = QStringLiteral(KVESK_STAGE_DIR "/plugins/kveskloadingtips/mui/");

#if defined(KVESK_VARIANT_NOSLOGAN) || defined(KVESK_VARIANT_SLOGAN2)
// Truncates rather than rounds: were dpiScaled(15) to give 18.75, the expected spacing would be
// 18. Compiled just for the two variants that check sizes, so the others have no unused function.
int scaled(int designPixels)
{
    return static_cast<int>(KLiteStyle::dpiScaled(designPixels));
}

#if defined(KVESK_VARIANT_SLOGAN2)
// The two texts of the F1 hint row.
QList<KLiteClickableLabel*> hintLabels(StripHarness* harness)
{
    // Keeps the order in which findChildren meets the labels. The text checks depend on it, taking
    // at(0) as the words before the key and at(1) as those after it.
    QList<KLiteClickableLabel*> hints;
    for (KLiteClickableLabel* label : harness->strip()->findChildren<KLiteClickableLabel*>()) {
        // The scrolling line has clickable labels of its own, so a search by type alone would mix
        // tip texts in with the hints. Ancestry tells them apart.
        if (!harness->line()->isAncestorOf(label))
            hints << label;
    }
    return hints;
}
#endif

QString sloganNameOf(const QString& event)
{
    const QList<KDcInfoC::Event> posted = TipsFixture::events(event);
    return posted.isEmpty() ? QStringLiteral("<none>")
                            : posted.last().fields.value(QStringLiteral("slogan_name"));
}
#endif

} // namespace

// Qt Test finds the tests through the private slots, so moc has to see the same KVESK_VARIANT_*
// definition as the compiler. Each build then holds its own variant's tests plus the shared setup
// and teardown.
class tst_TipsWidgetVariants : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

#if defined(KVESK_VARIANT_NOSLOGAN)
    void stripHasNoHintRow();
    void sloganNameIsTheDefault();
#elif defined(KVESK_VARIANT_SLOGAN2)
    void hintRowShowsTranslatedTexts();
    void hintRowFollowsTheSkin_data();
    void hintRowFollowsTheSkin();
    void sloganNameNamesTheF1Hint();
#elif defined(KVESK_VARIANT_DEBUGCLICK)
    void lampAdvancesAndTicksDoNot();
#elif defined(KVESK_VARIANT_NOPICTURES)
    void eventsReportPicturesSwitchedOff();
#endif

private:
    bool makeStrip(const QList<Item>& items);

    LoopbackServer m_server;
    // Created without a parent, so the test owns it. It is still null when makeStrip() fails
    // early, which makes the unconditional delete in cleanup() harmless.
    QPointer<KVeskLoadingTipsHelper> m_helper;
    // Built around m_helper, so it has to be destroyed before it. The declaration order gives the
    // same sequence if the members are destroyed with the test object.
    std::unique_ptr<StripHarness> m_harness;
};

// The setting is written here, before any helper or strip exists, because a value read once per
// process would ignore a later write. If a check fails here, Qt Test runs none of the test
// functions.
void tst_TipsWidgetVariants::initTestCase()
{
#if defined(KVESK_VARIANT_NOSLOGAN)
    TipsFixture::setSetting(KLoadingTipsSettings::kSloganEnable, false);
#elif defined(KVESK_VARIANT_SLOGAN2)
    TipsFixture::setSetting(KLoadingTipsSettings::kSloganType, 2);
#elif defined(KVESK_VARIANT_DEBUGCLICK)
    TipsFixture::setSetting(KLoadingTipsSettings::kDebugClick, true);
#elif defined(KVESK_VARIANT_NOPICTURES)
    TipsFixture::setSetting(KLoadingTipsSettings::kOnlinePicEnable, false);
#else
#error "build this test with one KVESK_VARIANT_* definition"
#endif
    QVERIFY(m_server.start());
}

void tst_TipsWidgetVariants::init()
{
    // Tests count events or take the last one, so each data row has to start with none left from
    // the row before.
    TipsFixture::clearEvents();
}

void tst_TipsWidgetVariants::cleanup()
{
    // The strip goes first because it was built on the helper. The stores are reset last, when
    // neither object is left to use them.
    m_harness.reset();
    delete m_helper;
    KveskTestEnv::resetStores();
}

// Returns a bool so that the caller can wrap it in QVERIFY and leave the test itself. Call it once
// per row: m_helper is overwritten, and cleanup() deletes just the one it holds then.
bool tst_TipsWidgetVariants::makeStrip(const QList<Item>& items)
{
    // The cache is written before the helper is made, so that the helper finds these items when
    // makeReady() brings it up.
    if (!TipsFixture::writeCache(items))
        return false;
    m_helper = new KVeskLoadingTipsHelper(nullptr);
    if (!TipsFixture::makeReady(m_helper))
        return false;
    m_harness.reset(new StripHarness(m_helper));
    return m_harness->strip() != nullptr;
}

#if defined(KVESK_VARIANT_NOSLOGAN)

void tst_TipsWidgetVariants::stripHasNoHintRow()
{
    QVERIFY(makeStrip(entries({QStringLiteral("A")})));
    auto* layout = qobject_cast<QVBoxLayout*>(m_harness->strip()->layout());
    QVERIFY(layout);
    // The whole layout is compared, so an extra row fails the test wherever it sits. With slogan
    // type 2 the list has seven entries instead of these five: a spacing at index 4 and the hint
    // row at index 5. 0x4 is Qt::AlignHCenter.
    QCOMPARE(TipsFixture::layoutShape(layout),
             (QStringList{QStringLiteral("stretch:0"), QStringLiteral("widget:KLiteButton:1:0x4"),
                          QStringLiteral("spacing:%1").arg(scaled(15)),
                          QStringLiteral("widget:KVeskScrollLabel:1:0x4"),
                          QStringLiteral("stretch:0")}));
    // The layout listing would miss a button that was created but never laid out. Searching the
    // children covers that case.
    QCOMPARE(m_harness->strip()->findChildren<KLiteButton*>().size(), 1);
}

void tst_TipsWidgetVariants::sloganNameIsTheDefault()
{
    QVERIFY(makeStrip(entries({QStringLiteral("A")})));
    m_harness->strip()->startCarousel();
    // The show event is expected even though no hint row exists, and its name is compared letter
    // for letter.
    QCOMPARE(sloganNameOf(QStringLiteral("doc_open_slogan_show")),
             QStringLiteral("Winter Games Bejing 2022"));
}

#elif defined(KVESK_VARIANT_SLOGAN2)

void tst_TipsWidgetVariants::hintRowShowsTranslatedTexts()
{
    // Locale, translation and icon resource must all be in place before makeStrip() builds the
    // strip.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    krt::KAppTranslators* translator = KCoreApplication::instance()->translator();
    QCOMPARE(translator->installTranslation(kMuiFolder,
                                            QStringList{QStringLiteral("kveskloadingtips.qm")}),
             1);
    const QString icons = kMuiFolder + QLatin1String("default/icons_svg.data");
    QVERIFY(QResource::registerResource(icons, QString()));
    // The result is kept and checked only after the global state is put back. A failing QVERIFY
    // returns at once and would leave the German locale and the translation to later tests. The
    // checks below thus also need the strip to keep the texts and icon it got while being built.
    const bool made = makeStrip(entries({QStringLiteral("A")}));
    translator->uninstallTranslation(kMuiFolder);
    QResource::unregisterResource(icons, QString());
    QLocale::setDefault(QLocale::system());
    QVERIFY(made);

    auto* layout = qobject_cast<QVBoxLayout*>(m_harness->strip()->layout());
    QVERIFY(layout);
    const QStringList shape = TipsFixture::layoutShape(layout);
    QCOMPARE(shape.size(), 7);
    QCOMPARE(shape.at(4), QStringLiteral("spacing:%1").arg(scaled(10)));
    // One arg() call fills both %1 places: with scaled(4) equal to 4, each becomes "spacing:4".
    QCOMPARE(shape.at(5),
             QStringLiteral("layout:0:[stretch:0,widget:KLiteClickableLabel:0:0x0,spacing:%1,"
                            "widget:KLiteButton:0:0x0,spacing:%1,widget:KLiteClickableLabel:0:0x0,"
                            "stretch:0]")
                 .arg(scaled(4)));

    const QList<KLiteClickableLabel*> hints = hintLabels(m_harness.get());
    QCOMPARE(hints.size(), 2);
    QCOMPARE(hints.at(0)->text(), QStringLiteral("Drücken Sie im Dokument"));
    QCOMPARE(hints.at(1)->text(), QStringLiteral("und Bürofragen sind ganz einfach."));
    for (KLiteClickableLabel* hint : hints) {
        QCOMPARE(hint->accessibleName(), hint->text());
        QCOMPARE(hint->themeClass(), QStringLiteral("KVeskLoadingTipsWidget"));
        QCOMPARE(hint->customTextPropName(), QStringLiteral("descTextColor"));
        QVERIFY(!hint->hoverCursorMode());
        QVERIFY(!hint->stateActive());
        QCOMPARE(hint->height(), scaled(20));
        QCOMPARE(hint->font().family(), QStringLiteral("Microsoft YaHei UI"));
        QCOMPARE(hint->font().pixelSize(), scaled(12));
    }

    KLiteButton* f1 = nullptr;
    for (KLiteButton* button : m_harness->strip()->findChildren<KLiteButton*>()) {
        // The lamp button is a 40 by 40 square, so the button of another size is the F1 key. The
        // pointer stays null if there is none, hence the check before it is used.
        if (button->size() != QSize(scaled(40), scaled(40)))
            f1 = button;
    }
    QVERIFY(f1);
    QCOMPARE(f1->size(), QSize(scaled(30), scaled(22)));
    QCOMPARE(f1->iconSize(), KLiteStyle::dpiScaledSize(30, 22));
    QVERIFY2(!f1->icon().isNull(), "the F1 key has no icon");
}

void tst_TipsWidgetVariants::hintRowFollowsTheSkin_data()
{
    QTest::addColumn<QString>("before"); // chosen before the strip is made; empty for none
    QTest::addColumn<QString>("after");  // chosen while the strip is shown; empty for none
    QTest::addColumn<QColor>("expected");
    const QColor light(QStringLiteral("#687185"));
    const QColor dark(QStringLiteral("#A6A6A6"));
    const QString lightSkin = QStringLiteral("light");
    const QString darkSkin = QStringLiteral("dark");
    // With both names empty this row never chooses a skin before its check, so it must stay first.
    // After any row, the guard has set "light" explicitly.
    QTest::newRow("the skin the host starts in") << QString() << QString() << light;
    QTest::newRow("dark before the strip") << darkSkin << QString() << dark;
    QTest::newRow("dark while shown") << lightSkin << darkSkin << dark;
    // Traced: dark is set, the strip is made and started, then light is set, and #687185 is
    // expected. A strip that kept its first colour would still show #A6A6A6.
    QTest::newRow("back to light while shown") << darkSkin << lightSkin << light;
}

void tst_TipsWidgetVariants::hintRowFollowsTheSkin()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QColor, expected);
    KVeskSkin* skin = KVeskApplication::instance()->veskSkin();
    // The first row sees the skin the process started with: rows put it back after them.
    const auto restore = qScopeGuard([skin] { skin->setSkin(QStringLiteral("light")); });
    if (!before.isEmpty())
        skin->setSkin(before);
    QVERIFY(makeStrip(entries({QStringLiteral("A")})));
    m_harness->strip()->startCarousel();
    if (!after.isEmpty())
        skin->setSkin(after);

    // No event loop runs between the skin change and these checks, so the labels must take the new
    // colour within setSkin() itself.
    const QList<KLiteClickableLabel*> hints = hintLabels(m_harness.get());
    QCOMPARE(hints.size(), 2);
    for (KLiteClickableLabel* hint : hints) {
        QCOMPARE(hint->palette().color(QPalette::Text), expected);
        QCOMPARE(hint->palette().color(QPalette::WindowText), expected);
    }
}

void tst_TipsWidgetVariants::sloganNameNamesTheF1Hint()
{
    QVERIFY(makeStrip(entries({QStringLiteral("A")})));
    m_harness->strip()->startCarousel();
    m_helper->registerShortcut();
    // Qt delivers window shortcuts only to the active window, so the key press has to wait for
    // activation.
    QVERIFY(QTest::qWaitForWindowActive(m_harness->window()));
    QTest::keyClick(m_harness->window(), Qt::Key_F1);

    const QString expected = QStringLiteral("Press F1 in the document, office question so easy");
    QCOMPARE(sloganNameOf(QStringLiteral("doc_open_slogan_show")), expected);
    QCOMPARE(sloganNameOf(QStringLiteral("doc_open_loading_f1click")), expected);
}

#elif defined(KVESK_VARIANT_DEBUGCLICK)

void tst_TipsWidgetVariants::lampAdvancesAndTicksDoNot()
{
    QVERIFY(makeStrip(entries({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})));
    m_harness->strip()->startCarousel();
    // The ticks are emitted by hand, so the test need not wait for a timer. Two of them would move
    // an ordinary carousel off "A".
    emit m_harness->line()->signalTimeout();
    emit m_harness->line()->signalTimeout();
    QCOMPARE(m_harness->text("curText")->text(), QStringLiteral("A"));

    // Takes the first button found, so the lamp has to come before any other button in the strip.
    auto* lamp = m_harness->strip()->findChild<KLiteButton*>();
    QVERIFY(lamp);
    QTest::mouseClick(lamp, Qt::LeftButton);
    QCOMPARE(m_harness->text("curText")->text(), QStringLiteral("B"));
    QTest::mouseClick(lamp, Qt::LeftButton);
    QCOMPARE(m_harness->text("curText")->text(), QStringLiteral("C"));

    m_harness->strip()->stopCarousel();
    const QList<KDcInfoC::Event> stops
        = TipsFixture::events(QStringLiteral("doc_open_loading_stop"));
    QCOMPARE(stops.size(), 1);
    // Three tips were shown: "A" at the start, then "B" and "C" by the two clicks. The two ticks
    // add nothing.
    QCOMPARE(stops.first().fields.value(QStringLiteral("count")), QStringLiteral("3"));
}

#elif defined(KVESK_VARIANT_NOPICTURES)

void tst_TipsWidgetVariants::eventsReportPicturesSwitchedOff()
{
    const char picture[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"/>)";
    QList<Item> items = entries({QStringLiteral("pictured"), QStringLiteral("plain")});
    // The address points at the local server, so any attempt to download the picture would show up
    // in its request count.
    items[0].picUrl = m_server.url(QStringLiteral("/pic/tip.svg")).toString();
    items[0].picId = QStringLiteral("p1");
    // The picture is already in the cache, so its absence from the disk cannot explain the failure
    // reported below. The setting has to win over the cached copy.
    QVERIFY(TipsFixture::writeCachedPicture(items[0].picUrl, QStringLiteral("svg"), picture));
    QVERIFY(makeStrip(items));
    m_harness->strip()->startCarousel();

    const QList<KDcInfoC::Event> shows = TipsFixture::events(QStringLiteral("doc_open_tips_show"));
    QCOMPARE(shows.size(), 1);
    const QMap<QString, QString> fields = shows.first().fields;
    // if_pic tells that the tip has a picture, pic_show whether it was displayed. The first stays
    // "yes" while the second is "fail", with "disable" as the reason.
    QCOMPARE(fields.value(QStringLiteral("if_pic")), QStringLiteral("yes"));
    QCOMPARE(fields.value(QStringLiteral("pic_id")), QStringLiteral("p1"));
    QCOMPARE(fields.value(QStringLiteral("pic_show")), QStringLiteral("fail"));
    QCOMPARE(fields.value(QStringLiteral("pic_fail_reason")), QStringLiteral("disable"));
    QCOMPARE(m_server.totalRequests(), 0);
}

#endif

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file
// rather than a header.
KVESK_TEST_MAIN(tst_TipsWidgetVariants)

#include "tst_tipswidget_variants.moc"
