// The tips strip with the settings at their defaults (F1 hint row present but empty, timer
// ticks advance the carousel), fed through a real coordinator from a configuration cache, with
// pictures and link pages on loopback.

#include "kvesktestenv.h"
#include "loopbackserver.h"
#include "stripharness.h"
#include "tipsfixture.h"

#include "data/carouselinfo.h"
#include "data/kloadingtipssettings.h"
#include "data/kveskloadingtipshelper.h"
#include "ui/kveskloadingtipswidget.h"
#include "ui/kveskscrolllabel.h"

#include "kveskara/kveskcentralarea.h"
#include "kveskara/kveskmainwindow.h"
#include "kveskara/kveskskin.h"
#include "orvlite/kdrawhelper.h"
#include "orvlite/klitebutton.h"
#include "orvlite/kliteclickablelabel.h"
#include "orvlite/klitestyle.h"
#include "orvlite/kxloggerlite.h"

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtMath>
#include <QtTest>

using TipsFixture::entries;
using TipsFixture::entry;
using TipsFixture::Item;

namespace {

// The carousel steps every 3000 ms; a wait for one step allows for a slow machine.
constexpr int kTickMs = 3000;
// This is 9000 ms, an upper limit only: the wait ends as soon as the tick arrives.
constexpr int kTickWaitMs = 3 * kTickMs;

// A picture of the given declared width, 16 high.
QByteArray picture(const QByteArray& width = "16")
{
    // The width goes into the markup as given, so "100000" or "1e30" declares a huge picture while
    // the rectangle drawn in it stays 16 by 16. Events and title tests use this to vary only the
    // declared size.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width
           + "\" height=\"16\"><rect width=\"16\" height=\"16\" fill=\"#417FF9\"/></svg>";
}

QString lastStopCount()
{
    const QList<KDcInfoC::Event> stops
        = TipsFixture::events(QStringLiteral("doc_open_loading_stop"));
    return stops.isEmpty() ? QStringLiteral("<none>")
                           : stops.last().fields.value(QStringLiteral("count"));
}

// Whether the widget draws some pixel in about this colour (text edges are blended).
bool drawsColour(QWidget* widget, const QColor& colour)
{
    // The distance is the sum of the three channel differences and must stay below 24: (10, 250,
    // 5) is 10 + 5 + 5 = 20 away from pure green and matches. One such pixel is enough, and alpha
    // is not looked at.
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green())
                    + qAbs(c.blue() - colour.blue())
                < 24)
                return true;
        }
    }
    return false;
}

// Every accessible object below the given one, depth first.
QList<QAccessibleInterface*> accessibleTree(QAccessibleInterface* root)
{
    // The given object itself comes first in the list, followed by its descendants. Null children
    // are skipped.
    QList<QAccessibleInterface*> all{root};
    for (int i = 0; i < root->childCount(); ++i) {
        if (QAccessibleInterface* child = root->child(i))
            all << accessibleTree(child);
    }
    return all;
}

// Accessibility events as a screen reader would receive them: object and kind.
QList<QPair<QObject*, QAccessible::Event>> g_accessibleEvents;

// Qt takes a plain function pointer as update handler, which is why the events go into a global
// list. Events are not passed on to the handler that was installed before, so it should stay
// installed only briefly.
void recordAccessibleEvent(QAccessibleEvent* event)
{
    g_accessibleEvents.append({event->object(), event->type()});
}

// What a label draws of itself on white, without its window's background.
QImage drawnText(QWidget* label)
{
    // Without the DrawWindowBackground flag the window's background is left out, so a label inside
    // the strip and a free-standing one can be compared pixel by pixel on the same white.
    QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The line owns an animation for each page, and they can be told apart only by their target.
// Returns null when none moves the given page, which the caller has to check.
QPropertyAnimation* animationOf(KVeskScrollLabel* line, QWidget* page)
{
    for (QPropertyAnimation* animation : line->findChildren<QPropertyAnimation*>()) {
        if (animation->targetObject() == page)
            return animation;
    }
    return nullptr;
}

using Fields = QMap<QString, QString>;

// Design pixels as the host style scales them on this screen.
int scaled(int designPixels)
{
    // Any fraction is cut off by the cast, so expected sizes in the tests go through this same
    // conversion.
    return static_cast<int>(KLiteStyle::dpiScaled(designPixels));
}

} // namespace

// A test usually fills the cache and readies a coordinator through readyHelper, puts a
// StripHarness on it, starts the carousel and then reads three records: the widgets, the posted
// events and the module's log lines. Ticks are mostly emitted by hand. init() empties the event
// and log records and cleanup() tears everything down, so exact event counts hold for each data
// row.
class tst_TipsWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layoutWithEmptyHintRow();
    void oneEntryStandsWithoutTimer();
    void firstPageIsLaidOutWithItsContent_data();
    void firstPageIsLaidOutWithItsContent();
    void noEntryStaysHiddenAndSilent();
    void tickScrollsPagesUp();
    void stopReportsShownCount_data();
    void stopReportsShownCount();
    void restartGoesBackToFirst();
    void pressEmitsClickedBeforeClickEvent();
    void hoverPostsOnePerEnter();
    void colours_data();
    void colours();
    void previousTextKeepsItsColour();
    void textPaletteKeepsLabelsOwnColours();
    void pictureMovesToPreviousPage();
    void events_data();
    void events();
    void withoutServiceNothingIsPosted();
    void coordinatorGoneKeepsTheLine();
    void clickOpensLinkBeforeClickEvent_data();
    void clickOpensLinkBeforeClickEvent();
    void f1_data();
    void f1();
    void f1WithTwoWindows();
    void hostileTitlesShowLiterally_data();
    void hostileTitlesShowLiterally();
    void longTitlesEndInAnEllipsis_data();
    void longTitlesEndInAnEllipsis();
    void elisionEndsAtAWordBoundary_data();
    void elisionEndsAtAWordBoundary();
    void screenReaderHearsTheTipOnce_data();
    void screenReaderHearsTheTipOnce();
    void carouselStepIsAnnouncedWithoutFocus();

private:
    KVeskLoadingTipsHelper* readyHelper(const QList<Item>& items);
    // Used from test functions only, which run after initTestCase has started the server.
    QString url(const QString& path) const { return m_server.url(path).toString(); }

    LoopbackServer m_server;
    // Holds the image that the hostile titles point at. The directory is removed together with the
    // test object.
    QTemporaryDir m_temp;
    // A guarded pointer, because a test may delete the coordinator itself. It then reads null, and
    // the delete in cleanup() does nothing.
    QPointer<KVeskLoadingTipsHelper> m_helper;
    std::unique_ptr<StripHarness> m_harness;
    // A second window, used only by f1WithTwoWindows.
    std::unique_ptr<StripHarness> m_otherHarness;
};

// Many checks below look for a log line or for its absence. With logging off, the absence checks
// would pass without proving anything, so the setting must be stored before the module first reads
// it.
void tst_TipsWidget::initTestCase()
{
    // Read once per process: the lines of the strip's public operations are wanted.
    TipsFixture::setSetting(KLoadingTipsSettings::kLogEnable, true);
    m_server.serve(QStringLiteral("/pic/tip.svg"), picture(), 200, QStringLiteral("image/svg+xml"));
    m_server.serve(QStringLiteral("/help"), QByteArrayLiteral("<html><body>help</body></html>"),
                   200, QStringLiteral("text/html"));
    QVERIFY(m_server.start());
}

// Runs before each data row. The tests compare exact event counts and the last log line, so
// leftovers of the previous row would upset them.
void tst_TipsWidget::init()
{
    TipsFixture::clearEvents();
    KxLoggerLite::clearLines();
}

// QtTest calls this even when a test returned early from a failed check, so shared state is
// restored here and not at the end of the tests. The strips go first, while the coordinator they
// were built on still exists.
void tst_TipsWidget::cleanup()
{
    m_otherHarness.reset();
    m_harness.reset();
    delete m_helper;
    KDrawHelper::clearTheme();
    // withoutServiceNothingIsPosted leaves the application without its event service. The next
    // test needs one again, since it reads the events from it.
    if (!KCoreApplication::instance()->getDcInfo())
        KCoreApplication::instance()->setDcInfo(new KDcInfoC);
    KveskTestEnv::resetStores();
}

// Returns the coordinator ready for use, or null when the cache can't be written or the
// coordinator doesn't get ready, so callers wrap the call in QVERIFY. The entries are written
// before the coordinator is created, because it takes them from that cache. It has no parent:
// m_helper keeps it and cleanup() deletes it, also after a failure half way.
KVeskLoadingTipsHelper* tst_TipsWidget::readyHelper(const QList<Item>& items)
{
    if (!TipsFixture::writeCache(items))
        return nullptr;
    m_helper = new KVeskLoadingTipsHelper(nullptr);
    if (!TipsFixture::makeReady(m_helper))
        return nullptr;
    return m_helper;
}

// Pins the vertical order: stretch, lamp, gap, carousel line, gap, hint row, stretch. The nested
// layout between the last gap and the last stretch is the hint row, which holds nothing but its
// own two stretches here.
void tst_TipsWidget::layoutWithEmptyHintRow()
{
    QVERIFY(readyHelper(entries({QStringLiteral("A")})));
    m_harness.reset(new StripHarness(m_helper));
    auto* layout = qobject_cast<QVBoxLayout*>(m_harness->strip()->layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins());
    QCOMPARE(layout->spacing(), 0);
    QCOMPARE(TipsFixture::layoutShape(layout),
             (QStringList{QStringLiteral("stretch:0"), QStringLiteral("widget:KLiteButton:1:0x4"),
                          QStringLiteral("spacing:%1").arg(scaled(15)),
                          QStringLiteral("widget:KVeskScrollLabel:1:0x4"),
                          QStringLiteral("spacing:%1").arg(scaled(10)),
                          QStringLiteral("layout:0:[stretch:0,stretch:0]"),
                          QStringLiteral("stretch:0")}));

    auto* lamp = m_harness->strip()->findChild<KLiteButton*>();
    QCOMPARE(lamp->size(), QSize(scaled(40), scaled(40)));
    QCOMPARE(lamp->iconSize(), KLiteStyle::dpiScaledSize(40, 40));
    QCOMPARE(m_harness->line()->size(), QSize(scaled(500), scaled(20)));
    QCOMPARE(m_harness->text("curText")->font().family(), QStringLiteral("Microsoft YaHei UI"));
    QCOMPARE(m_harness->text("curText")->font().pixelSize(), scaled(14));
    // The only text labels are the carousel line's own.
    for (KLiteClickableLabel* label : m_harness->strip()->findChildren<KLiteClickableLabel*>())
        QVERIFY2(m_harness->line()->isAncestorOf(label), qPrintable(label->text()));
}

// A single entry has nothing to scroll to, so the strip shows it without a timer. The scroll parts
// must then stay at rest: the page fills the line, the previous page is hidden and the animations
// are stopped.
void tst_TipsWidget::oneEntryStandsWithoutTimer()
{
    QVERIFY(readyHelper(entries({QStringLiteral("Only")})));
    m_harness.reset(new StripHarness(m_helper));
    m_harness->strip()->startCarousel();

    QVERIFY(m_harness->strip()->isVisible());
    QCOMPARE(m_harness->text("curText")->text(), QStringLiteral("Only"));
    QCOMPARE(m_harness->page("curPage")->geometry(), m_harness->line()->rect());
    QVERIFY2(m_harness->page("prevPage")->isHidden(), "the previous page shows without a scroll");
    for (QPropertyAnimation* animation : m_harness->line()->findChildren<QPropertyAnimation*>())
        QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
    QVERIFY2(!TipsFixture::moduleLines().contains(QStringLiteral("m_scrollTimer.start")),
             "a timer for a single entry");
    QCOMPARE(TipsFixture::events(QStringLiteral("doc_open_slogan_show")).size(), 1);

    // No timer ran, so stopping posts no stop event and there is no count to read. The coordinator
    // is still told, as its log line shows.
    m_harness->strip()->stopCarousel();
    QCOMPARE(lastStopCount(), QStringLiteral("<none>"));
    QVERIFY(TipsFixture::moduleLines().contains(QStringLiteral("stopCarousel")));
}

// The first row goes through startCarousel, which shows the strip and sets the tip in one call.
// The second shows the strip first and then hands the tip directly to the line.
void tst_TipsWidget::firstPageIsLaidOutWithItsContent_data()
{
    QTest::addColumn<bool>("lineShown");
    QTest::newRow("line shown with the first tip") << false;
    QTest::newRow("line shown before it") << true;
}

// The first tip's page is shown before its content arrives: once the content is there, and
// before any posted event runs, the text stands where the page's layout puts it.
void tst_TipsWidget::firstPageIsLaidOutWithItsContent()
{
    QFETCH(bool, lineShown);
    const QString title = QStringLiteral("A first tip of some length");
    QVERIFY(readyHelper(entries({title})));
    m_harness.reset(new StripHarness(m_helper));
    if (lineShown) {
        m_harness->strip()->show();
        CarouselInfo info;
        info.title = title;
        m_harness->line()->setCurrentCarouseInfo(info);
    } else {
        m_harness->strip()->startCarousel();
    }

    QWidget* page = m_harness->page("curPage");
    KLiteClickableLabel* text = m_harness->text("curText");
    QVERIFY(page->isVisible());
    QCOMPARE(text->text(), title);
    // The geometry is copied before the layout is forced to run again. If the second pass leaves
    // the label where it was, the page had already been laid out with its text and not with the
    // empty content it was shown with.
    const QRect shown = text->geometry();
    QCOMPARE(shown.size(), text->sizeHint());
    page->layout()->invalidate();
    page->layout()->activate();
    QCOMPARE(shown, text->geometry());
}

// An empty configuration must leave no trace: no visible strip, no event of any kind and no
// startCarousel line from the coordinator.
void tst_TipsWidget::noEntryStaysHiddenAndSilent()
{
    QVERIFY(readyHelper({}));
    m_harness.reset(new StripHarness(m_helper));
    m_harness->strip()->startCarousel();

    QVERIFY(m_harness->strip()->isHidden());
    QVERIFY2(KCoreApplication::instance()->getDcInfo()->events().isEmpty(), "an event was posted");
    QVERIFY(!TipsFixture::moduleLines().contains(QStringLiteral("startCarousel")));
}

// The one test that waits for the real timer. The others emit signalTimeout themselves, which runs
// the same step without waiting 3000 ms for each tick.
void tst_TipsWidget::tickScrollsPagesUp()
{
    QVERIFY(readyHelper(entries({QStringLiteral("A"), QStringLiteral("B")})));
    m_harness.reset(new StripHarness(m_helper));
    KVeskScrollLabel* line = m_harness->line();
    // The spy is attached before the start, so the first tick can't be missed.
    QSignalSpy ticks(line, &KVeskScrollLabel::signalTimeout);
    m_harness->strip()->startCarousel();
    QVERIFY(TipsFixture::moduleLines().contains(QStringLiteral("m_scrollTimer.start")));
    QCOMPARE(line->accessibleName(), QStringLiteral("A"));

    QTRY_COMPARE_WITH_TIMEOUT(ticks.count(), 1, kTickWaitMs);
    const int w = line->width();
    const int h = line->height();
    QCOMPARE(m_harness->text("curText")->text(), QStringLiteral("B"));
    QCOMPARE(m_harness->text("prevText")->text(), QStringLiteral("A"));
    QVERIFY(m_harness->page("prevPage")->isVisible());

    // Both pages move for 800 ms. With a line height of 20 the old page goes from y = 0 to y =
    // -20, while the new one starts at y = 40, two heights down, and ends at y = 0. The new page
    // covers twice the distance in the same time.
    QPropertyAnimation* out = animationOf(line, m_harness->page("prevPage"));
    QPropertyAnimation* in = animationOf(line, m_harness->page("curPage"));
    QVERIFY(out && in);
    QCOMPARE(out->duration(), 800);
    QCOMPARE(in->duration(), 800);
    QCOMPARE(out->startValue().toRect(), QRect(0, 0, w, h));
    QCOMPARE(out->endValue().toRect(), QRect(0, -h, w, h));
    QCOMPARE(in->startValue().toRect(), QRect(0, 2 * h, w, h));
    QCOMPARE(in->endValue().toRect(), QRect(0, 0, w, h));
    // The end positions are polled for, since the animations need the event loop to run. They
    // finish long before the next tick 3000 ms later.
    QTRY_COMPARE(m_harness->page("prevPage")->geometry(), QRect(0, -h, w, h));
    QTRY_COMPARE(m_harness->page("curPage")->geometry(), QRect(0, 0, w, h));

    // A screen reader reads the tip now on the line.
    QCOMPARE(line->accessibleName(), QStringLiteral("B"));

    m_harness->strip()->stopCarousel();
    // The count covers A, shown at the start, and B, brought by the one tick.
    QCOMPARE(lastStopCount(), QStringLiteral("2"));
}

// The count is the number of tips shown, not of different ones, and the first tip needs no tick.
// Five ticks over three entries show A, B, C, A, B, C, which makes 6.
void tst_TipsWidget::stopReportsShownCount_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("count");
    QTest::newRow("no tick") << 0 << QStringLiteral("1");
    QTest::newRow("two ticks") << 2 << QStringLiteral("3");
    QTest::newRow("five ticks, entries repeating") << 5 << QStringLiteral("6");
}

void tst_TipsWidget::stopReportsShownCount()
{
    QFETCH(int, ticks);
    QFETCH(QString, count);
    QVERIFY(readyHelper(entries({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})));
    m_harness.reset(new StripHarness(m_helper));
    m_harness->strip()->startCarousel();
    // Each emitted signal makes the carousel take one step before emit returns, so the loop needs
    // no waiting between ticks.
    for (int i = 0; i < ticks; ++i)
        emit m_harness->line()->signalTimeout();

    m_harness->strip()->stopCarousel();
    QCOMPARE(TipsFixture::events(QStringLiteral("doc_open_loading_stop")).size(), 1);
    QCOMPARE(lastStopCount(), count);
    QVERIFY(TipsFixture::moduleLines().contains(QStringLiteral("m_scrollTimer.stop")));

    // The destructor finds the timer stopped: no second report.
    m_harness.reset();
    QCOMPARE(TipsFixture::events(QStringLiteral("doc_open_loading_stop")).size(), 1);
}

// A second start without a stop in between goes back to the first entry. B, which was showing,
// moves to the previous page as in a normal step.
void tst_TipsWidget::restartGoesBackToFirst()
{
    QVERIFY(readyHelper(entries({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})));
    m_harness.reset(new StripHarness(m_helper));
    m_harness->strip()->startCarousel();
    emit m_harness->line()->signalTimeout();
    QCOMPARE(m_harness->text("curText")->text(), QStringLiteral("B"));

    m_harness->strip()->startCarousel();
    QCOMPARE(m_harness->text("curText")->text(), QStringLiteral("A"));
    QCOMPARE(m_harness->text("prevText")->text(), QStringLiteral("B"));
    // The slogan is reported once per start, but the running timer is not started a second time,
    // so its log line appears once. The shown count begins again too: after the restart only A has
    // been shown, hence "1".
    QCOMPARE(TipsFixture::events(QStringLiteral("doc_open_slogan_show")).size(), 2);
    QCOMPARE(TipsFixture::moduleLines().count(QStringLiteral("m_scrollTimer.start")), 1);
    m_harness->strip()->stopCarousel();
    QCOMPARE(lastStopCount(), QStringLiteral("1"));
}

void tst_TipsWidget::pressEmitsClickedBeforeClickEvent()
{
    QVERIFY(readyHelper(entries({QStringLiteral("A"), QStringLiteral("B")})));
    m_harness.reset(new StripHarness(m_helper));
    m_harness->strip()->startCarousel();

    // The lambda runs during the emission and notes how many click events exist at that moment. A
    // value of -1 means the signal did not come, and 0 means it came before the event was posted,
    // which is the order wanted here.
    int clickEventsAtSignal = -1;
    QObject recording; // ends the recording with this function
    connect(
        m_harness->line(), &KVeskScrollLabel::signalClicked, &recording, [&clickEventsAtSignal] {
            clickEventsAtSignal = TipsFixture::events(QStringLiteral("doc_open_tips_click")).size();
        });
    // A press on the outgoing page's text must not count as a click on the tip, so the marker has
    // to stay at -1.
    QTest::mousePress(m_harness->text("prevText"), Qt::LeftButton);
    QCOMPARE(clickEventsAtSignal, -1);
    QTest::mousePress(m_harness->text("curText"), Qt::LeftButton);
    QCOMPARE(clickEventsAtSignal, 0);
    QCOMPARE(TipsFixture::events(QStringLiteral("doc_open_tips_click")).size(), 1);
}

void tst_TipsWidget::hoverPostsOnePerEnter()
{
    QVERIFY(readyHelper(entries({QStringLiteral("A"), QStringLiteral("B")})));
    m_harness.reset(new StripHarness(m_helper));
    m_harness->strip()->startCarousel();

    QEvent enter(QEvent::Enter);
    // Each enter on the current text posts an event, without merging repeats. The enter sent to
    // the previous text afterwards adds none, so the total stays at 3.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendEvent(m_harness->text("curText"), &enter);
    QCoreApplication::sendEvent(m_harness->text("prevText"), &enter);
    QCOMPARE(TipsFixture::events(QStringLiteral("doc_open_tips_hover")).size(), 3);
}

// The themed colours here must match those that colours() puts into the theme. They differ from
// the fallbacks and from each other, so a mix-up of link and plain text shows.
void tst_TipsWidget::colours_data()
{
    QTest::addColumn<bool>("withLink");
    QTest::addColumn<bool>("skinChanged");
    QTest::addColumn<QColor>("expected");
    const QColor themedLink(Qt::darkGreen);
    const QColor themedPlain(Qt::darkRed);
    QTest::newRow("link, fallback colour") << true << false << QColor(QStringLiteral("#417FF9"));
    QTest::newRow("plain, fallback colour") << false << false << QColor(QStringLiteral("#4F5D79"));
    QTest::newRow("link, after a skin change") << true << true << themedLink;
    QTest::newRow("plain, after a skin change") << false << true << themedPlain;
}

void tst_TipsWidget::colours()
{
    QFETCH(bool, withLink);
    QFETCH(bool, skinChanged);
    QFETCH(QColor, expected);
    Item item = entry(1, QStringLiteral("A"), withLink ? url(QStringLiteral("/help")) : QString());
    QVERIFY(readyHelper({item}));
    m_harness.reset(new StripHarness(m_helper));
    m_harness->strip()->startCarousel();

    // The theme colours are set while the strip is already running, so only the skinChanged signal
    // can bring them to the label. cleanup() clears the theme, without which the fallback rows
    // could see these colours.
    if (skinChanged) {
        const QString themeClass = QStringLiteral("KVeskLoadingTipsWidget");
        KDrawHelper::setThemeColor(themeClass, QStringLiteral("carouseTextColor"), Qt::darkGreen);
        KDrawHelper::setThemeColor(themeClass, QStringLiteral("carouseUnClickableTextColor"),
                                   Qt::darkRed);
        emit KVeskApplication::instance()->veskSkin()->skinChanged();
    }
    KLiteClickableLabel* text = m_harness->text("curText");
    QCOMPARE(text->palette().color(QPalette::Text), expected);
    // The palette entry alone doesn't prove which colour is painted, so the drawn pixels are
    // searched too.
    QVERIFY2(drawsColour(text, expected), "the text is not drawn in its colour");
    QCOMPARE(text->text(), QStringLiteral("A"));
    // A link is also marked by underline and hover cursor. Both must follow the link and must be
    // off for a plain tip.
    QCOMPARE(text->underlineMode(), withLink ? int(KLiteClickableLabel::AlwaysUnderline)
                                             : int(KLiteClickableLabel::NoUnderline));
    QCOMPARE(text->hoverCursorMode(), withLink);
}

// Each page carries its own colour. When the linked tip moves to the previous page it must stay in
// the link colour, although the plain tip now showing uses the other one.
void tst_TipsWidget::previousTextKeepsItsColour()
{
    QVERIFY(readyHelper({entry(1, QStringLiteral("linked"), url(QStringLiteral("/help"))),
                         entry(2, QStringLiteral("plain"))}));
    m_harness.reset(new StripHarness(m_helper));
    m_harness->strip()->startCarousel();
    emit m_harness->line()->signalTimeout();

    QCOMPARE(m_harness->text("prevText")->text(), QStringLiteral("linked"));
    QCOMPARE(m_harness->text("prevText")->palette().color(QPalette::Text),
             QColor(QStringLiteral("#417FF9")));
    QCOMPARE(m_harness->text("curText")->palette().color(QPalette::Text),
             QColor(QStringLiteral("#4F5D79")));
}

// Text palettes are shared between strips only where they cannot differ: a strip whose text
// labels carry colours of their own (set by a host style, say) keeps them.
void tst_TipsWidget::textPaletteKeepsLabelsOwnColours()
{
    QVERIFY(readyHelper({entry(1, QStringLiteral("linked"), url(QStringLiteral("/help"))),
                         entry(2, QStringLiteral("plain"))}));
    const QColor link(QStringLiteral("#417FF9"));
    const QColor plain(QStringLiteral("#4F5D79"));
    // The strip with its own palettes stands between two ordinary ones, so an error would show in
    // either direction: its colours leaking into a later strip, or a shared palette replacing its
    // own.
    StripHarness first(m_helper);
    StripHarness styled(m_helper);
    // Black in the Base role is only a marker. It is set before the carousel starts, because
    // starting it is what puts the text colours into the palettes.
    for (const char* name : {"prevText", "curText"}) {
        QPalette own = styled.text(name)->palette();
        own.setColor(QPalette::Base, Qt::black);
        styled.text(name)->setPalette(own);
    }
    StripHarness last(m_helper);
    for (StripHarness* harness : {&first, &styled, &last}) {
        harness->strip()->startCarousel();
        emit harness->line()->signalTimeout();
    }

    const QColor base = first.window()->palette().color(QPalette::Base);
    // If the default were black too, the marker could not be told from it and the checks below
    // would mean nothing.
    QVERIFY(base != QColor(Qt::black));
    for (StripHarness* harness : {&first, &styled, &last}) {
        for (const char* name : {"prevText", "curText"}) {
            QCOMPARE(harness->text(name)->palette().color(QPalette::Base),
                     harness == &styled ? QColor(Qt::black) : base);
        }
        // The text colours must arrive in the styled strip as well: keeping its own palette must
        // not cost it the link and plain colours.
        QCOMPARE(harness->text("prevText")->palette().color(QPalette::Text), link);
        QCOMPARE(harness->text("curText")->palette().color(QPalette::Text), plain);
    }
}

void tst_TipsWidget::pictureMovesToPreviousPage()
{
    Item withPicture = entry(1, QStringLiteral("pictured"));
    withPicture.picUrl = url(QStringLiteral("/pic/tip.svg"));
    // The picture is put in the cache before the coordinator is created, so it is there as soon as
    // the first tip shows and no download has to be waited for.
    QVERIFY(TipsFixture::writeCachedPicture(withPicture.picUrl, QStringLiteral("svg"), picture()));
    QVERIFY(readyHelper({withPicture, entry(2, QStringLiteral("plain"))}));
    m_harness.reset(new StripHarness(m_helper));
    m_harness->strip()->startCarousel();
    QVERIFY2(!m_harness->picture("curPicture")->pixmap(Qt::ReturnByValue).isNull(),
             "the cached picture is not shown");
    QVERIFY(m_harness->picture("curPicture")->isVisible());

    // The step must carry the pixmap and its visibility over to the previous page, and hide the
    // picture of the new page, whose tip has none. Otherwise the old tip would scroll out without
    // its picture, or the new one would come in with it.
    emit m_harness->line()->signalTimeout();
    QVERIFY(!m_harness->picture("prevPicture")->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(m_harness->picture("prevPicture")->isVisible());
    QVERIFY(m_harness->picture("curPicture")->isHidden());
}

// A row gives the action's event name, the state of the first entry's picture, the complete field
// map and the probability expected with the event. Four events times five picture cases, plus two
// rows for events that carry no picture fields, make 22 rows.
void tst_TipsWidget::events_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("pictureCase");
    QTest::addColumn<Fields>("expected");
    QTest::addColumn<int>("probability");

    // The first entry's picture: none, in the picture cache, not downloaded yet, or cached but
    // not a picture the line renders.
    struct PictureCase
    {
        const char* name;
        QString ifPic;
        QString picShow;
        QString reason;
    };
    // A picture that is too large but can be capped counts as shown. One with an absurd width
    // fails with an empty reason, which keeps it apart from a picture not downloaded yet and from
    // a tip that has no picture.
    const PictureCase pictures[] = {
        {"none", QStringLiteral("no"), QStringLiteral("fail"), QStringLiteral("none")},
        {"cached", QStringLiteral("yes"), QStringLiteral("succeed"), QString()},
        {"capped", QStringLiteral("yes"), QStringLiteral("succeed"), QString()},
        {"download", QStringLiteral("yes"), QStringLiteral("fail"),
         QStringLiteral("firstdownload")},
        {"hostile", QStringLiteral("yes"), QStringLiteral("fail"), QString()},
    };
    const struct
    {
        const char* name;
        int probability;
    } tipsEvents[] = {{"doc_open_tips_show", 1000},
                      {"doc_open_tips_hover", 1},
                      {"doc_open_tips_click", 1},
                      {"doc_open_loading_f1click", 1}};
    for (const auto& event : tipsEvents) {
        for (const PictureCase& picture : pictures) {
            Fields fields{{QStringLiteral("type"), QStringLiteral("DOCUMENT")},
                          {QStringLiteral("tips_name"), QStringLiteral("First")},
                          {QStringLiteral("version"), QStringLiteral("v1.1")},
                          {QStringLiteral("if_pic"), picture.ifPic},
                          {QStringLiteral("pic_id"), picture.ifPic == QLatin1String("yes")
                                                         ? QStringLiteral("p1")
                                                         : QString()},
                          {QStringLiteral("pic_show"), picture.picShow},
                          {QStringLiteral("pic_fail_reason"), picture.reason}};
            // The F1 event reports the slogan in addition to the tip's own fields.
            if (qstrcmp(event.name, "doc_open_loading_f1click") == 0)
                fields.insert(QStringLiteral("slogan_name"),
                              QStringLiteral("Winter Games Bejing 2022"));
            QTest::addRow("%s, picture %s", event.name, picture.name)
                << QString::fromLatin1(event.name) << QString::fromLatin1(picture.name) << fields
                << event.probability;
        }
    }
    QTest::newRow("doc_open_slogan_show")
        << QStringLiteral("doc_open_slogan_show") << QStringLiteral("none")
        << Fields{{QStringLiteral("type"), QStringLiteral("DOCUMENT")},
                  {QStringLiteral("slogan_name"), QStringLiteral("Winter Games Bejing 2022")},
                  {QStringLiteral("version"), QStringLiteral("v1.1")}}
        << 1000;
    // The stop event carries the document type in lower case, where the other events have it in
    // capitals. The comparison of the fields is exact, so the difference matters. Its count is 1,
    // as no tick comes before the stop.
    QTest::newRow("doc_open_loading_stop, type as stored")
        << QStringLiteral("doc_open_loading_stop") << QStringLiteral("none")
        << Fields{{QStringLiteral("type"), QStringLiteral("document")},
                  {QStringLiteral("count"), QStringLiteral("1")},
                  {QStringLiteral("version"), QStringLiteral("v1.1")}}
        << 1000;
}

void tst_TipsWidget::events()
{
    QFETCH(QString, event);
    QFETCH(QString, pictureCase);
    QFETCH(Fields, expected);
    QFETCH(int, probability);

    Item first = entry(1, QStringLiteral("First"));
    if (pictureCase != QLatin1String("none")) {
        first.picUrl = url(QStringLiteral("/pic/%1.svg").arg(pictureCase));
        first.picId = QStringLiteral("p1");
    }
    // Cached pictures: sane, declared larger than the line shows, declared absurdly large.
    const QMap<QString, QByteArray> cached{{QStringLiteral("cached"), picture()},
                                           {QStringLiteral("capped"), picture("100000")},
                                           {QStringLiteral("hostile"), picture("1e30")}};
    // The "download" case is missing from the map on purpose: nothing is written for it, and the
    // strip finds no cached picture when it starts.
    if (cached.contains(pictureCase))
        QVERIFY(TipsFixture::writeCachedPicture(first.picUrl, QStringLiteral("svg"),
                                                cached.value(pictureCase)));
    QVERIFY(readyHelper({first, entry(2, QStringLiteral("Second"))}));
    m_harness.reset(new StripHarness(m_helper));
    // Starting the carousel is enough for the two show events. The other events need the action
    // that belongs to them, taken from the branches below.
    m_harness->strip()->startCarousel();

    QEvent enter(QEvent::Enter);
    if (event == QLatin1String("doc_open_tips_hover"))
        QCoreApplication::sendEvent(m_harness->text("curText"), &enter);
    if (event == QLatin1String("doc_open_tips_click"))
        QTest::mousePress(m_harness->text("curText"), Qt::LeftButton);
    if (event == QLatin1String("doc_open_loading_f1click")) {
        m_helper->registerShortcut();
        // The key press goes through the shortcut system, which delivers a shortcut only to an
        // active window.
        QVERIFY(QTest::qWaitForWindowActive(m_harness->window()));
        QTest::keyClick(m_harness->window(), Qt::Key_F1);
    }
    if (event == QLatin1String("doc_open_loading_stop"))
        m_harness->strip()->stopCarousel();

    const QList<KDcInfoC::Event> posted = TipsFixture::events(event);
    // Exactly one event is wanted: a second entry exists, but no tick has shown it yet. The whole
    // field map is compared, so an extra field fails as well as a missing one.
    QCOMPARE(posted.size(), 1);
    QCOMPARE(posted.first().fields, expected);
    QCOMPARE(posted.first().probability, probability);
}

// The service is taken away after the strip is built, so each later operation has to cope with its
// absence. Showing, stepping and stopping must go on as usual: B is on the line and the timer has
// been stopped.
void tst_TipsWidget::withoutServiceNothingIsPosted()
{
    QVERIFY(readyHelper(entries({QStringLiteral("A"), QStringLiteral("B")})));
    m_harness.reset(new StripHarness(m_helper));
    KCoreApplication::instance()->setDcInfo(nullptr);

    m_harness->strip()->startCarousel();
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(m_harness->text("curText"), &enter);
    QTest::mousePress(m_harness->text("curText"), Qt::LeftButton);
    emit m_harness->line()->signalTimeout();
    m_harness->strip()->stopCarousel();

    QCOMPARE(m_harness->text("curText")->text(), QStringLiteral("B"));
    QVERIFY(TipsFixture::moduleLines().contains(QStringLiteral("m_scrollTimer.stop")));
}

void tst_TipsWidget::coordinatorGoneKeepsTheLine()
{
    QVERIFY(readyHelper(entries({QStringLiteral("A"), QStringLiteral("B")})));
    m_harness.reset(new StripHarness(m_helper));
    m_harness->strip()->startCarousel();
    // The coordinator goes while the carousel is running, and the log is cleared right after it,
    // so the last check sees only lines written without a coordinator.
    delete m_helper;
    KxLoggerLite::clearLines();

    // Without a coordinator the tick finds no next tip. A stays on the line, no second show event
    // is posted, and the count reported at the stop remains 1. The stop event itself doesn't
    // depend on the coordinator.
    emit m_harness->line()->signalTimeout();
    QCOMPARE(m_harness->text("curText")->text(), QStringLiteral("A"));
    QCOMPARE(TipsFixture::events(QStringLiteral("doc_open_tips_show")).size(), 1);
    m_harness->strip()->stopCarousel();
    QCOMPARE(lastStopCount(), QStringLiteral("1"));
    QVERIFY2(!TipsFixture::moduleLines().contains(QStringLiteral("stopCarousel")),
             "a coordinator line without a coordinator");
}

void tst_TipsWidget::clickOpensLinkBeforeClickEvent_data()
{
    QTest::addColumn<bool>("screenReader");
    QTest::newRow("mouse press") << false;
    // A third way to open a tip, which the events must see as a click.
    QTest::newRow("screen reader's press action") << true;
}

void tst_TipsWidget::clickOpensLinkBeforeClickEvent()
{
    QFETCH(bool, screenReader);
    const QString link = url(QStringLiteral("/help"));
    QVERIFY(readyHelper({entry(1, QStringLiteral("linked"), link), entry(2, QStringLiteral("B"))}));
    m_harness.reset(new StripHarness(m_helper));
    m_harness->strip()->startCarousel();

    // Both signals write into one list, so their relative order can be checked. They are connected
    // after the start, which keeps the show events out of the list.
    QStringList order;
    QObject recording; // ends the recording with this function
    KVeskCentralArea* area = m_harness->window()->centralArea();
    connect(area, &KVeskCentralArea::browserPageAdded, &recording,
            [&order] { order << QStringLiteral("page"); });
    connect(KCoreApplication::instance()->getDcInfo(), &KDcInfoC::eventPosted, &recording,
            [&order](const QString& name) { order << name; });
    // The accessible action is asked of the line, which speaks for the tip, while the mouse press
    // goes to the text label inside it. Both must end in the same page and the same event.
    if (screenReader) {
        QAccessibleInterface* line = QAccessible::queryAccessibleInterface(m_harness->line());
        QVERIFY(line && line->actionInterface());
        line->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else {
        QTest::mousePress(m_harness->text("curText"), Qt::LeftButton);
    }

    QCOMPARE(area->openedUrls(), QStringList{link});
    // The page has to be open before the click is reported. An exact list also rules out a second
    // event or a second page.
    QCOMPARE(order, (QStringList{QStringLiteral("page"), QStringLiteral("doc_open_tips_click")}));
    const Fields expected{{QStringLiteral("type"), QStringLiteral("DOCUMENT")},
                          {QStringLiteral("tips_name"), QStringLiteral("linked")},
                          {QStringLiteral("version"), QStringLiteral("v1.1")},
                          {QStringLiteral("if_pic"), QStringLiteral("no")},
                          {QStringLiteral("pic_id"), QString()},
                          {QStringLiteral("pic_show"), QStringLiteral("fail")},
                          {QStringLiteral("pic_fail_reason"), QStringLiteral("none")}};
    QCOMPARE(TipsFixture::events(QStringLiteral("doc_open_tips_click")).first().fields, expected);
    QVERIFY(TipsFixture::moduleLines().contains(QStringLiteral("openInnerBrowser addBrowserPage")));
}

// A hidden strip takes no part in the shortcut: no event, and the log ends at the shortcut handler
// itself. A visible strip posts the event whether or not its tip has a link, but only a link opens
// a page.
void tst_TipsWidget::f1_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("withLink");
    QTest::addColumn<int>("f1Events");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("lastLine");
    QTest::newRow("hidden strip") << false << true << 0 << 0 << QStringLiteral("onShortCutExecute");
    QTest::newRow("tip without link")
        << true << false << 1 << 0 << QStringLiteral("openInnerBrowser url isEmpty");
    QTest::newRow("tip with link")
        << true << true << 1 << 1 << QStringLiteral("openInnerBrowser addBrowserPage");
}

// The log is cleared just before the key press, so the last line tells how far the handling of
// this one press got.
void tst_TipsWidget::f1()
{
    QFETCH(bool, shown);
    QFETCH(bool, withLink);
    QFETCH(int, f1Events);
    QFETCH(int, pages);
    QFETCH(QString, lastLine);
    QVERIFY(readyHelper(
        {entry(1, QStringLiteral("A"), withLink ? url(QStringLiteral("/help")) : QString()),
         entry(2, QStringLiteral("B"))}));
    m_harness.reset(new StripHarness(m_helper));
    if (shown)
        m_harness->strip()->startCarousel();
    m_helper->registerShortcut();
    QVERIFY(QTest::qWaitForWindowActive(m_harness->window()));
    KxLoggerLite::clearLines();

    QTest::keyClick(m_harness->window(), Qt::Key_F1);
    QCOMPARE(TipsFixture::events(QStringLiteral("doc_open_loading_f1click")).size(), f1Events);
    QCOMPARE(m_harness->window()->centralArea()->openedUrls().size(), pages);
    QVERIFY(!TipsFixture::moduleLines().isEmpty());
    QCOMPARE(TipsFixture::moduleLines().last(), lastLine);
}

// Both strips are visible and share one coordinator, so a single F1 reaches both and posts two
// events. Only the strip in the current window may open its page. The other gives up with the
// "!mw" line, once, and its central area stays empty.
void tst_TipsWidget::f1WithTwoWindows()
{
    const QString link = url(QStringLiteral("/help"));
    QVERIFY(readyHelper({entry(1, QStringLiteral("A"), link), entry(2, QStringLiteral("B"))}));
    m_otherHarness.reset(new StripHarness(m_helper));
    m_harness.reset(new StripHarness(m_helper));
    m_otherHarness->strip()->startCarousel();
    m_harness->strip()->startCarousel();
    // The current window is chosen explicitly, so the result doesn't rest on the order in which
    // the two harnesses were created.
    m_harness->makeCurrent();
    m_helper->registerShortcut();
    QVERIFY(QTest::qWaitForWindowActive(m_harness->window()));
    KxLoggerLite::clearLines();

    QTest::keyClick(m_harness->window(), Qt::Key_F1);
    QCOMPARE(TipsFixture::events(QStringLiteral("doc_open_loading_f1click")).size(), 2);
    QCOMPARE(m_harness->window()->centralArea()->openedUrls(), QStringList{link});
    QVERIFY(m_otherHarness->window()->centralArea()->openedUrls().isEmpty());
    QCOMPARE(TipsFixture::moduleLines().count(QStringLiteral("openInnerBrowser !mw")), 1);
}

void tst_TipsWidget::hostileTitlesShowLiterally_data()
{
    QTest::addColumn<QString>("title");
    // A picture in a colour the line never draws, where a title's markup would load it from.
    const QString local = QDir(m_temp.path()).filePath(QStringLiteral("local.png"));
    QString tables;
    // Each level adds 15 characters, so the title is 4500 characters of nested markup followed by
    // "deep". The test expects it cut to the kept length and shown as typed.
    for (int level = 0; level < 300; ++level)
        tables += QStringLiteral("<table><tr><td>");
    tables += QStringLiteral("deep");
    QTest::newRow("styled text") << QStringLiteral(
        "<font size=7 color=#00ff00><b>Big</b></font> tip");
    QTest::newRow("local image") << QStringLiteral("<img src=\"%1\">").arg(local);
    QTest::newRow("file URL image")
        << QStringLiteral("<img src=\"%1\">").arg(QUrl::fromLocalFile(local).toString());
    QTest::newRow("tables 300 deep") << tables;
    QTest::newRow("entity") << QStringLiteral("Fish &amp; chips &lt;b&gt;");
}

void tst_TipsWidget::hostileTitlesShowLiterally()
{
    QFETCH(QString, title);
    QImage green(60, 16, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    QVERIFY(green.save(QDir(m_temp.path()).filePath(QStringLiteral("local.png"))));
    QVERIFY(readyHelper({entry(1, title)}));
    m_harness.reset(new StripHarness(m_helper));
    m_harness->strip()->startCarousel();

    KLiteClickableLabel* text = m_harness->text("curText");
    // The expected text comes from the class's own function, so this test is about how the
    // characters are drawn. Where a title is cut is checked in the ellipsis tests.
    const QString shown = KVeskScrollLabel::displayedTitle(title.left(kMaxTitleLength), 0);
    QCOMPARE(text->text(), shown);
    // Drawn exactly as a plain-text label draws the same characters.
    QLabel plain;
    // Font, palette, role, alignment and size are copied from the real label, so the one thing
    // left that could make the drawings differ is markup being interpreted.
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(text->font());
    plain.setPalette(text->palette());
    plain.setForegroundRole(text->foregroundRole());
    plain.setAlignment(text->alignment());
    plain.setText(shown);
    plain.resize(text->size());
    QCOMPARE(drawnText(text), drawnText(&plain));
    QVERIFY2(!drawsColour(m_harness->line(), QColor(0, 255, 0)), "markup was rendered");
    // Screen reader and event get the title as written, markup included and without an ellipsis,
    // limited only by the kept length.
    const QString kept = title.left(kMaxTitleLength);
    QCOMPARE(m_harness->line()->accessibleName(), kept);
    const QList<KDcInfoC::Event> shows = TipsFixture::events(QStringLiteral("doc_open_tips_show"));
    QCOMPARE(shows.size(), 1);
    QCOMPARE(shows.first().fields.value(QStringLiteral("tips_name")), kept);
}

// Rows vary the title's length and the room beside a picture. The fits column says whether the
// kept title is expected to appear whole.
void tst_TipsWidget::longTitlesEndInAnEllipsis_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("pictureWidth"); // declared width; empty for no picture
    QTest::addColumn<bool>("fits");
    const QString words = QStringLiteral("Open the sharing panel to invite colleagues, then pick "
                                         "who may edit and who may only read the document.");
    QTest::newRow("short") << QStringLiteral("Save often") << QByteArray() << true;
    QTest::newRow("short beside a picture")
        << QStringLiteral("Save often") << QByteArray("48") << true;
    QTest::newRow("110 characters") << words << QByteArray() << false;
    QTest::newRow("110 characters beside a picture") << words << QByteArray("48") << false;
    QString emoji;
    // Each of these characters takes two QChars, so 120 of them make 240 units, and the cut falls
    // among surrogate pairs.
    for (int i = 0; i < 120; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x93\x84");
    QTest::newRow("characters beyond 16 bits") << emoji << QByteArray() << false;
    QTest::newRow("past the kept length")
        << QString(kMaxTitleLength + 500, QLatin1Char('w')) << QByteArray() << false;
    // Nothing of the title fits beside a picture as wide as the line: the ellipsis still says
    // that there is a tip.
    QTest::newRow("beside a picture wider than the line") << words << QByteArray("600") << false;
}

void tst_TipsWidget::longTitlesEndInAnEllipsis()
{
    QFETCH(QString, title);
    QFETCH(QByteArray, pictureWidth);
    QFETCH(bool, fits);
    Item item = entry(1, title);
    if (!pictureWidth.isEmpty()) {
        item.picUrl = url(QStringLiteral("/pic/tip.svg"));
        QVERIFY(TipsFixture::writeCachedPicture(item.picUrl, QStringLiteral("svg"),
                                                picture(pictureWidth)));
    }
    QVERIFY(readyHelper({item}));
    m_harness.reset(new StripHarness(m_helper));
    m_harness->strip()->startCarousel();

    const QString kept = title.left(kMaxTitleLength);
    KLiteClickableLabel* text = m_harness->text("curText");
    const QPixmap pixmap = m_harness->picture("curPicture")->pixmap(Qt::ReturnByValue);
    QCOMPARE(pixmap.isNull(), pictureWidth.isEmpty());
    // A pixmap's width is in device pixels, so it is divided by its ratio and rounded up before
    // the gap is added. A pixmap 96 wide at ratio 2 takes 48, and with a gap of 4 a line of 500
    // has 448 left for the text.
    const int besidePicture
        = pixmap.isNull() ? 0 : qCeil(pixmap.width() / pixmap.devicePixelRatioF()) + scaled(4);
    const int room = m_harness->line()->width() - besidePicture;
    QCOMPARE(text->text() == kept, fits);
    if (!fits) {
        QVERIFY2(text->text().endsWith(QChar(0x2026)), qPrintable(text->text()));
        // Without its last character, the ellipsis, the text must be an untouched beginning of the
        // title. An empty rest passes as well, which the row with the overwide picture needs.
        QVERIFY(kept.startsWith(text->text().chopped(1)));
    }
    if (room >= text->sizeHint().width()) {
        // The label gets the room its text needs, so nothing is cut off in the middle.
        QVERIFY(text->width() >= text->sizeHint().width());
    } else {
        // When the picture leaves less room than the text asks for, the ellipsis alone must
        // remain, not a piece of a word.
        QCOMPARE(text->text(), QString(QChar(0x2026)));
    }
    // The whole title for a screen reader and the events, within the kept length.
    QCOMPARE(m_harness->line()->accessibleName(), kept);
    const QList<KDcInfoC::Event> shows = TipsFixture::events(QStringLiteral("doc_open_tips_show"));
    QCOMPARE(shows.size(), 1);
    QCOMPARE(shows.first().fields.value(QStringLiteral("tips_name")), kept);
}

// The last column says whether the cut is expected to move back to the end of a word. It may do so
// only when a boundary lies near the place where the room runs out.
void tst_TipsWidget::elisionEndsAtAWordBoundary_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("atWordEnd");
    QTest::newRow("a sentence") << QStringLiteral(
        "Keep the heading on the same page as its first paragraph by pinning the heading to the "
        "next paragraph in the paragraph settings")
                                << true;
    QString shortWords;
    // Each round adds 12 characters, 480 in all, so word boundaries are close together wherever
    // the cut falls.
    for (int i = 0; i < 40; ++i)
        shortWords += QStringLiteral("ab cde fghi ");
    QTest::newRow("short words") << shortWords << true;
    // Where no word boundary lies near the cut, the cut stays where it falls.
    QTest::newRow("one long word") << QString(200, QLatin1Char('w')) << false;
    // The only boundary is after "Tip". Going back to it would throw away nearly the whole visible
    // title, so a cut within the long word is expected.
    QTest::newRow("a boundary far before the cut")
        << QStringLiteral("Tip ") + QString(200, QLatin1Char('w')) << false;
    QTest::newRow("ideographs without spaces") << QString(100, QChar(0x6587)) << false;
}

void tst_TipsWidget::elisionEndsAtAWordBoundary()
{
    QFETCH(QString, title);
    QFETCH(bool, atWordEnd);
    QVERIFY(readyHelper({entry(1, title)}));
    m_harness.reset(new StripHarness(m_helper));
    m_harness->strip()->startCarousel();

    const QString shown = m_harness->text("curText")->text();
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    const QString kept = shown.chopped(1);
    // The rest of the checks lean on this one: the last character of kept is read below, which
    // needs a string that isn't empty.
    QVERIFY2(!kept.isEmpty() && title.startsWith(kept), qPrintable(shown));
    // A cut ends a word when the title goes on with a space and the kept part doesn't end in one.
    // For the title "Keep the heading", "Keep the" passes because character 8 is a space, while
    // "Keep th" fails because character 7 is an "e".
    const bool endsAWord = title.at(kept.size()).isSpace() && !kept.back().isSpace();
    QVERIFY2(endsAWord == atWordEnd, qPrintable(shown));
    if (!atWordEnd) // the character cut, not a fallback to the first word
        QVERIFY2(kept.size() > 4, qPrintable(shown));
    // The whole title for a screen reader and the events.
    QCOMPARE(m_harness->line()->accessibleName(), title);
    const QList<KDcInfoC::Event> shows = TipsFixture::events(QStringLiteral("doc_open_tips_show"));
    QCOMPARE(shows.size(), 1);
    QCOMPARE(shows.first().fields.value(QStringLiteral("tips_name")), title);
}

void tst_TipsWidget::screenReaderHearsTheTipOnce_data()
{
    QTest::addColumn<bool>("withLink");
    QTest::newRow("tip without link") << false;
    QTest::newRow("tip with link") << true;
}

// The tip's text sits in a label within a page within the line, and each of them could announce
// it. Only the line may.
void tst_TipsWidget::screenReaderHearsTheTipOnce()
{
    QFETCH(bool, withLink);
    const QString title = QStringLiteral("Split the window to compare two pages");
    QVERIFY(readyHelper({entry(1, title, withLink ? url(QStringLiteral("/help")) : QString()),
                         entry(2, QStringLiteral("B"))}));
    m_harness.reset(new StripHarness(m_helper));
    m_harness->strip()->startCarousel();

    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(m_harness->strip());
    QVERIFY(strip);
    QStringList speaking;
    // The whole tree below the strip is searched, and names as well as values, since a reader may
    // speak either. Class names are collected so that a failure tells which widget speaks out of
    // turn.
    for (QAccessibleInterface* node : accessibleTree(strip)) {
        if (node->text(QAccessible::Name).contains(QLatin1String("Split"))
            || node->text(QAccessible::Value).contains(QLatin1String("Split")))
            speaking << QString::fromLatin1(node->object()->metaObject()->className());
    }
    QCOMPARE(speaking, QStringList{QStringLiteral("KVeskScrollLabel")});

    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(m_harness->line());
    QCOMPARE(line->role(), QAccessible::StaticText);
    QCOMPARE(line->text(QAccessible::Name), title);
    // The description mentions F1 only when there is a link to open, as the key would open nothing
    // for a plain tip.
    QCOMPARE(line->text(QAccessible::Description).contains(QLatin1String("F1")), withLink);
    QAccessibleActionInterface* actions = line->actionInterface();
    QVERIFY(actions);
    // A plain tip still has the action interface, but it offers no action, so a reader doesn't
    // announce something to press.
    const QStringList expected
        = withLink ? QStringList{QAccessibleActionInterface::pressAction()} : QStringList();
    QCOMPARE(actions->actionNames(), expected);
    if (withLink) {
        QCOMPARE(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
                 QStringList{QStringLiteral("F1")});
        // The offered action has to work as well as be listed: carrying it out opens one page in
        // the window.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(m_harness->window()->centralArea()->openedUrls().size(), 1);
    }

    // The lamp is a picture with a name, not a button that does nothing.
    QAccessibleInterface* lamp
        = QAccessible::queryAccessibleInterface(m_harness->strip()->findChild<KLiteButton*>());
    QCOMPARE(lamp->role(), QAccessible::Graphic);
    QVERIFY(!lamp->text(QAccessible::Name).isEmpty());
    QVERIFY(!lamp->actionInterface() || lamp->actionInterface()->actionNames().isEmpty());
}

void tst_TipsWidget::carouselStepIsAnnouncedWithoutFocus()
{
    QVERIFY(readyHelper(entries({QStringLiteral("A"), QStringLiteral("B")})));
    m_harness.reset(new StripHarness(m_helper));
    m_harness->strip()->startCarousel();
    KVeskScrollLabel* line = m_harness->line();

    // Qt reports accessibility events only while an assistive technology listens: the
    // platform's accessibility is switched on as a screen reader would.
    QPlatformAccessibility* platform
        = QGuiApplicationPrivate::platformIntegration()->accessibility();
    if (!platform)
        QSKIP("this platform has no accessibility");
    g_accessibleEvents.clear();
    // The previous state is kept so that it can be put back. It belongs to the whole process and
    // would otherwise stay switched on for later tests.
    const bool wasActive = platform->isActive();
    platform->setActive(true);
    const QAccessible::UpdateHandler previous
        = QAccessible::installUpdateHandler(&recordAccessibleEvent);
    // The handler is installed around this one step only, so the recorded events all come from it.
    // Handler and platform state are restored before the first check, because a failing check
    // returns from the function.
    emit line->signalTimeout();
    QAccessible::installUpdateHandler(previous);
    platform->setActive(wasActive);

    QCOMPARE(m_harness->text("curText")->text(), QStringLiteral("B"));
    // The changed name of the line is what lets a reader speak the new tip. No Focus event may
    // come with it, since a carousel that moves by itself must not pull a reader away from where
    // the user is.
    QVERIFY2(g_accessibleEvents.contains({line, QAccessible::NameChanged}),
             "the new tip is not announced");
    for (const auto& event : qAsConst(g_accessibleEvents))
        QVERIFY2(event.second != QAccessible::Focus, event.first->metaObject()->className());
}

KVESK_TEST_MAIN(tst_TipsWidget)

#include "tst_tipswidget.moc"
