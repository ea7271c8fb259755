// The factory's five host methods against a real coordinator whose data comes from a recent
// cache, so that readiness arrives synchronously inside initConfigure().

#include "kvesktestenv.h"

#include "data/kloadingtipssettings.h"
#include "data/kloadingtipsutils.h"
#include "plugin/kloadingtipswidgetfactory.h"
#include "ui/kveskloadingtipswidget.h"

#include "kveskara/kveskmainwindow.h"
#include "kveskara/kveskshortcuts.h"
#include "orvlite/kxloggerlite.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Builds the reply that init() stores as the cache: two entries for the app "document", each valid
// from one day before now until one day after, so they are current whenever the test runs.
// list_order repeats id, so the order by number and the order in the array agree: "First tip",
// then "Second tip".
QByteArray cacheDocument()
{
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    const QString start = QDateTime::currentDateTime().addDays(-1).toString(format);
    const QString end = QDateTime::currentDateTime().addDays(1).toString(format);
    // Borrows start and end by reference, so it must not outlive this function; it is called only
    // while data is being built.
    auto item = [&](int id, const QString& title, const QString& url) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("type"), 2},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("url"), url},
                           {QStringLiteral("start_time"), start},
                           {QStringLiteral("end_time"), end},
                           {QStringLiteral("list_order"), id},
                           {QStringLiteral("app"), QJsonArray{QStringLiteral("document")}}};
    };
    // The second entry has an empty url, so the document holds one entry with a link and one
    // without.
    const QJsonObject data{
        {QStringLiteral("ver_hash"), QStringLiteral("h1")},
        {QStringLiteral("items"),
         QJsonArray{item(1, QStringLiteral("First tip"), QStringLiteral("http://127.0.0.1:9/a")),
                    item(2, QStringLiteral("Second tip"), QString())}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), 200},
                                     {QStringLiteral("msg"), QStringLiteral("ok")},
                                     {QStringLiteral("data"), data}})
        .toJson();
}

using KveskTestEnv::moduleLines;

} // namespace

class tst_WidgetFactory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void createTwiceMakesOneStrip();
    void twoContainersGetTwoStrips();
    void noContainerMakesNoStrip();
    void stripIsHiddenAfterCreation();
    void startWaitsForReadiness();
    void hostStartingAtReadinessShowsFirstEntry();
    void loadingAgainFromReadinessLoadsOnce();
    void visibleTrueOnlyLogs();
    void ensurePluginWidgetCreatesAndStarts();
    void noStripStillRegistersF1();
    void stopOnDestroyedStripIsSilent();
    void stripsSurviveTheFactory();

private:
    void makeReady();
    KVeskLoadingTipsWidget* stripOf(QWidget* container) const;

    // QPointer turns null when its object dies. stripsSurviveTheFactory() deletes the factory
    // itself, and cleanup() then deletes a null pointer, which does nothing.
    QPointer<KLoadingTipsWidgetFactory> m_factory;
    QPointer<KVeskMainWindow> m_window;
};

// Runs once before the first test and sets the log flag under kKeyPath; init() sets it under
// kKeyPathUpper before each test. Many tests read the module's log through moduleLines(), so they
// need it to be written.
void tst_WidgetFactory::initTestCase()
{
    QSettings settings(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPath),
                       KLoadingTipsSettings::format());
    settings.setValue(KLoadingTipsSettings::kLogEnable, true);
}

// Gives each test a recent cache, a shown main window and a new factory. The cache and its date
// are in place before the factory exists, so a load finds both.
void tst_WidgetFactory::init()
{
    QSettings settings(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPathUpper),
                       KLoadingTipsSettings::format());
    settings.setValue(KLoadingTipsSettings::kLogEnable, true);
    // The current time as update date makes the cache written below count as recent, which lets
    // initConfigure() answer from it without waiting for a request.
    settings.setValue(KLoadingTipsSettings::kUpdateDate, QDateTime::currentDateTime());
    settings.sync();
    QFile cache(configCacheFilePath());
    QVERIFY(cache.open(QIODevice::WriteOnly));
    cache.write(cacheDocument());
    cache.close();

    m_window = new KVeskMainWindow;
    m_window->show();
    // The F1 tests look in the shortcuts of this window, so it is made the current one before the
    // factory is used.
    KVeskApplication::instance()->setCurrentMainWindow(m_window);
    m_factory = new KLoadingTipsWidgetFactory(QCoreApplication::instance());
    // Cleared last, so that lines logged while the window and the factory were made do not count
    // in tests that compare the whole log.
    KxLoggerLite::clearLines();
}

// Deletes the factory before the window and resets the stores when both are gone. The containers
// on the tests' stacks are children of m_window too, but they die at the end of their test and
// leave its child list before the window is deleted here.
void tst_WidgetFactory::cleanup()
{
    delete m_factory;
    delete m_window;
    KveskTestEnv::resetStores();
}

// Brings the factory to readiness and checks that the signal came exactly once before
// initConfigure() returned, as no event loop runs in between. A failed QCOMPARE leaves only this
// helper; the calling test goes on.
void tst_WidgetFactory::makeReady()
{
    QSignalSpy ready(m_factory.data(), &KLoadingTipsWidgetFactory::sigPluginDataReady);
    m_factory->initConfigure();
    QCOMPARE(ready.count(), 1);
}

// Gives null when the container has no strip as a direct child; a strip nested deeper is not
// found.
KVeskLoadingTipsWidget* tst_WidgetFactory::stripOf(QWidget* container) const
{
    return container->findChild<KVeskLoadingTipsWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

// The second call for the same container must add neither a strip nor a log line. The container
// starts without a layout, so the QHBoxLayout found afterwards came from createTipsWidget().
void tst_WidgetFactory::createTwiceMakesOneStrip()
{
    QWidget container(m_window);
    m_factory->createTipsWidget(&container, QStringLiteral("document"));
    m_factory->createTipsWidget(&container, QStringLiteral("document"));
    QCOMPARE(container.findChildren<KVeskLoadingTipsWidget*>().size(), 1);
    QCOMPARE(moduleLines().count(QStringLiteral("createTipsWidget.app type is:document")), 1);
    auto* layout = qobject_cast<QHBoxLayout*>(container.layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins());
    QCOMPARE(layout->spacing(), 0);
}

void tst_WidgetFactory::twoContainersGetTwoStrips()
{
    makeReady();
    QWidget first(m_window);
    QWidget second(m_window);
    m_factory->ensurePluginWidget(&first, QStringLiteral("document"), false);
    m_factory->ensurePluginWidget(&second, QStringLiteral("document"), false);
    QVERIFY(stripOf(&first));
    QVERIFY(stripOf(&second));
    QVERIFY(stripOf(&first) != stripOf(&second));
}

// With no container there is no parent to search for a stray strip, so all widgets of the
// application are counted: one without a parent would raise the number too.
void tst_WidgetFactory::noContainerMakesNoStrip()
{
    const int before = QApplication::allWidgets().size();
    m_factory->createTipsWidget(nullptr, QStringLiteral("document"));
    QCOMPARE(QApplication::allWidgets().size(), before);
    QVERIFY(moduleLines().isEmpty());
}

void tst_WidgetFactory::stripIsHiddenAfterCreation()
{
    QWidget container(m_window);
    container.show();
    m_factory->createTipsWidget(&container, QStringLiteral("document"));
    QVERIFY(stripOf(&container));
    QVERIFY(stripOf(&container)->isHidden());
}

// Makes the same request before and after readiness. The first may leave its log line but no
// running carousel and no visible strip; the second must start and show it.
void tst_WidgetFactory::startWaitsForReadiness()
{
    QWidget container(m_window);
    // isVisible() is true only when the ancestors are visible as well, so the container has to be
    // shown for the last check to hold.
    container.show();
    m_factory->createTipsWidget(&container, QStringLiteral("document"));
    m_factory->setTipsWidgetVisible(&container, false);
    QVERIFY(moduleLines().contains(QStringLiteral("setTipsWidgetVisible.is ready:0")));
    QVERIFY(!moduleLines().contains(QStringLiteral("startCarousel")));
    QVERIFY(stripOf(&container)->isHidden());

    makeReady();
    m_factory->setTipsWidgetVisible(&container, false);
    QVERIFY(moduleLines().contains(QStringLiteral("setTipsWidgetVisible.is ready:1")));
    QVERIFY(moduleLines().contains(QStringLiteral("startCarousel")));
    QVERIFY(stripOf(&container)->isVisible());
}

void tst_WidgetFactory::hostStartingAtReadinessShowsFirstEntry()
{
    // A host that starts the carousel directly from sigPluginDataReady(), while the coordinator
    // is still announcing readiness to the strips made before it.
    QWidget container(m_window);
    container.show();
    m_factory->createTipsWidget(&container, QStringLiteral("document"));
    connect(m_factory.data(), &KLoadingTipsWidgetFactory::sigPluginDataReady, this,
            [&] { m_factory->setTipsWidgetVisible(&container, false); });
    // The signal is emitted inside this call, so the lambda runs while container, which it holds
    // by reference, is still alive.
    makeReady();
    QVERIFY(stripOf(&container)->isVisible());
    const QList<QLabel*> labels = stripOf(&container)->findChildren<QLabel*>();
    const bool firstShown = std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->text() == QLatin1String("First tip");
    });
    QVERIFY2(firstShown, "the strip did not start with the first loading information entry");
}

void tst_WidgetFactory::loadingAgainFromReadinessLoadsOnce()
{
    // The cache answers inside initConfigure(); a host asking again from its readiness slot
    // must not start a second load.
    connect(m_factory.data(), &KLoadingTipsWidgetFactory::sigPluginDataReady, this,
            [this] { m_factory->initConfigure(); });
    makeReady();
    // makeReady() already fails on a second signal; counting the log line also catches a second
    // load that ends without one.
    QCOMPARE(moduleLines().count(QStringLiteral("onLoaderDatasInit. state is 1")), 1);
}

void tst_WidgetFactory::visibleTrueOnlyLogs()
{
    makeReady();
    QWidget container(m_window);
    container.show();
    m_factory->createTipsWidget(&container, QStringLiteral("document"));
    // Cleared after the strip was made, so the exact comparison below sees the lines of
    // setTipsWidgetVisible() alone and fails on a further one.
    KxLoggerLite::clearLines();
    m_factory->setTipsWidgetVisible(&container, true);
    QCOMPARE(moduleLines(), (QStringList{QStringLiteral("setTipsWidgetVisible.is new create:1"),
                                         QStringLiteral("setTipsWidgetVisible.is ready:1")}));
    QVERIFY(stripOf(&container)->isHidden());
    QVERIFY(!m_window->shortcuts()->findShortcut(QStringLiteral("F1")));
}

// One call must do what createTipsWidget() followed by setTipsWidgetVisible() with false does in
// startWaitsForReadiness().
void tst_WidgetFactory::ensurePluginWidgetCreatesAndStarts()
{
    makeReady();
    QWidget container(m_window);
    container.show();
    m_factory->ensurePluginWidget(&container, QStringLiteral("document"), false);
    QVERIFY(stripOf(&container));
    QVERIFY(stripOf(&container)->isVisible());
}

// A start request registers F1 even for a container that has no strip, and a repeated request must
// not register it twice, hence the count of 1.
void tst_WidgetFactory::noStripStillRegistersF1()
{
    makeReady();
    QWidget container(m_window);
    m_factory->setTipsWidgetVisible(&container, false);
    QVERIFY(m_window->shortcuts()->findShortcut(QStringLiteral("F1")));
    m_factory->setTipsWidgetVisible(&container, false);
    QCOMPARE(m_window->shortcuts()->count(), 1);
}

// The strip dies with its container, and other never had one. ensureStopCarousel() must cope with
// both and log nothing.
void tst_WidgetFactory::stopOnDestroyedStripIsSilent()
{
    auto* container = new QWidget(m_window);
    m_factory->createTipsWidget(container, QStringLiteral("document"));
    delete container;
    QWidget other(m_window);
    KxLoggerLite::clearLines();
    m_factory->ensureStopCarousel(&other);
    QVERIFY(moduleLines().isEmpty());
}

// The strip belongs to its container through the Qt parent, so deleting the factory must leave it
// alive and in place.
void tst_WidgetFactory::stripsSurviveTheFactory()
{
    makeReady();
    QWidget container(m_window);
    container.show();
    m_factory->ensurePluginWidget(&container, QStringLiteral("document"), false);
    QPointer<KVeskLoadingTipsWidget> strip = stripOf(&container);
    delete m_factory;
    QVERIFY(strip);
    QCOMPARE(strip->parentWidget(), &container);
}

KVESK_TEST_MAIN(tst_WidgetFactory)

#include "tst_widgetfactory.moc"
