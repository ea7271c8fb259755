// A host of ours loads the staged module from its file and drives it only by names, with the
// tips service and its pictures on loopback: the strip shows the first tip, scrolls to the next,
// F1 opens the tip's link, the events are posted, and unloading keeps the strip and stores the
// skill position. A factory deleted and created again in the same process keeps F1 working in
// the windows the first one served.

#include "kvesktestenv.h"
#include "loopbackserver.h"
#include "stagedmodule.h"

#include "data/kloadingtipssettings.h"

#include "kveskara/kveskcentralarea.h"
#include "kveskara/kveskmainwindow.h"
#include "kveskara/kveskshortcuts.h"
#include "orvlite/kdcinfoc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QtTest>

namespace {

// The carousel steps every 3000 ms; allow a few steps for the waits below.
constexpr int kCarouselStepMs = 3000;
constexpr int kStepTimeoutMs = 4 * kCarouselStepMs;

const char kPictureSvg[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                           "<circle cx=\"8\" cy=\"8\" r=\"7\" fill=\"#417FF9\"/></svg>";

QString stamp(int daysFromNow)
{
    return QDateTime::currentDateTime().addDays(daysFromNow).toString(
        QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QJsonObject item(int id, int type, const QString& title, int listOrder)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("list_order"), listOrder},
                       {QStringLiteral("app"), QJsonArray{QStringLiteral("document")}}};
}

// Two loading information entries (the first with a link and a picture), then two skill tips.
QByteArray configuration(const LoopbackServer& server)
{
    QJsonObject first = item(1, 2, QStringLiteral("Save often"), 1);
    first.insert(QStringLiteral("url"), server.url(QStringLiteral("/help/save")).toString());
    first.insert(QStringLiteral("pic_url"), server.url(QStringLiteral("/pic/save.svg")).toString());
    first.insert(QStringLiteral("pic_id"), QStringLiteral("p1"));
    QJsonObject second = item(2, 2, QStringLiteral("Use styles"), 2);
    for (QJsonObject* entry : {&first, &second}) {
        entry->insert(QStringLiteral("start_time"), stamp(-1));
        entry->insert(QStringLiteral("end_time"), stamp(1));
    }
    const QJsonArray items{first, second, item(3, 1, QStringLiteral("Skill one"), 1),
                           item(4, 1, QStringLiteral("Skill two"), 2)};
    const QJsonObject data{{QStringLiteral("ver_hash"), QStringLiteral("e2e")},
                           {QStringLiteral("items"), items}};
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), 200}, {QStringLiteral("data"), data}})
        .toJson();
}

// The tip texts on the carousel line, found the way a host's test would: the labels in the
// container whose rectangle overlaps the line that clips them. The container's tab may be in
// the background (a browser page opened), so visibility counts relative to the container.
QStringList visibleTexts(QWidget* container)
{
    QStringList texts;
    for (QLabel* label : container->findChildren<QLabel*>()) {
        QWidget* page = label->parentWidget();
        QWidget* line = page ? page->parentWidget() : nullptr;
        if (!line || label->text().isEmpty() || !label->isVisibleTo(container))
            continue;
        if (line->rect().intersects(QRect(label->mapTo(line, QPoint()), label->size())))
            texts << label->text();
    }
    return texts;
}

int eventCount(const QString& name)
{
    return KCoreApplication::instance()->getDcInfo()->events(name).size();
}

} // namespace

class tst_EndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void tipsShowScrollAndOpen();
    void f1ReachesTheFactoryCreatedAgain();

private:
    // One tab per loading container; the window is shown and is the current one.
    static void showWindow(KVeskMainWindow* window, const QList<QWidget*>& containers);
    // Creates the factory, loads the data and starts a "document" strip in `container`.
    void showStrip(QWidget* container);

    LoopbackServer m_server;
    StagedModule m_module;
};

void tst_EndToEnd::initTestCase()
{
    m_server.serve(QStringLiteral("/pic/save.svg"), QByteArray(kPictureSvg), 200,
                   QStringLiteral("image/svg+xml"));
    m_server.serve(QStringLiteral("/help/save"), QByteArrayLiteral("<html><body>Save</body></html>"),
                   200, QStringLiteral("text/html"));
    QVERIFY(m_server.start());
    m_server.serve(QStringLiteral("/client/loading"), configuration(m_server));

    QSettings settings(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPath),
                       KLoadingTipsSettings::format());
    settings.setValue(KLoadingTipsSettings::kRequestUrl,
                      m_server.url(QStringLiteral("/client/loading?ver_hash=")).toString());
    settings.sync();
    QVERIFY2(m_module.load(), qPrintable(m_module.errorString()));
}

void tst_EndToEnd::showWindow(KVeskMainWindow* window, const QList<QWidget*>& containers)
{
    for (QWidget* container : containers)
        window->centralArea()->addTab(container, QStringLiteral("Loading"));
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    KVeskApplication::instance()->setCurrentMainWindow(window);
}

void tst_EndToEnd::showStrip(QWidget* container)
{
    m_module.create();
    QObject* factory = StagedModule::factory();
    QVERIFY(factory);
    QSignalSpy ready(factory, SIGNAL(sigPluginDataReady()));
    QVERIFY(QMetaObject::invokeMethod(factory, "initConfigure"));
    QVERIFY(QMetaObject::invokeMethod(factory, "createTipsWidget", Q_ARG(QWidget*, container),
                                      Q_ARG(QString, QStringLiteral("document"))));
    QVERIFY(ready.count() == 1 || ready.wait(10000));
    QVERIFY(QMetaObject::invokeMethod(factory, "setTipsWidgetVisible",
                                      Q_ARG(QWidget*, container), Q_ARG(bool, false)));
    QTRY_VERIFY2(visibleTexts(container).contains(QStringLiteral("Save often")),
                 qPrintable(visibleTexts(container).join(QLatin1Char('|'))));
}

void tst_EndToEnd::tipsShowScrollAndOpen()
{
    KVeskMainWindow window;
    auto* container = new QWidget;
    showWindow(&window, {container});
    showStrip(container);
    if (QTest::currentTestFailed())
        return;
    QObject* factory = StagedModule::factory();
    QCOMPARE(m_server.requestCount(QStringLiteral("/client/loading")), 1);
    QCOMPARE(m_server.lastTarget(QStringLiteral("/client/loading")),
             QStringLiteral("/client/loading?ver_hash="));
    QCOMPARE(eventCount(QStringLiteral("doc_open_slogan_show")), 1);

    // F1 while the first tip (which has a link) is shown opens it in this window.
    QTest::keyClick(&window, Qt::Key_F1);
    QTRY_COMPARE(window.centralArea()->openedUrls(),
                 QStringList{m_server.url(QStringLiteral("/help/save")).toString()});
    QCOMPARE(eventCount(QStringLiteral("doc_open_loading_f1click")), 1);

    QTRY_VERIFY_WITH_TIMEOUT(visibleTexts(container).contains(QStringLiteral("Use styles")),
                             kStepTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(visibleTexts(container).contains(QStringLiteral("Skill one")),
                             kStepTimeoutMs);

    const QList<KDcInfoC::Event> downloads =
        KCoreApplication::instance()->getDcInfo()->events(QStringLiteral("doc_open_tips_configdownload"));
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads.first().fields.value(QStringLiteral("succeed")), QStringLiteral("1"));
    QTRY_COMPARE(m_server.requestCount(QStringLiteral("/pic/save.svg")), 1);
    QVERIFY(eventCount(QStringLiteral("doc_open_tips_show")) >= 3);

    QVERIFY(QMetaObject::invokeMethod(factory, "ensureStopCarousel", Q_ARG(QWidget*, container)));
    QCOMPARE(eventCount(QStringLiteral("doc_open_loading_stop")), 1);

    const QList<QWidget*> strips = container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    m_module.destroy();
    QVERIFY(!StagedModule::factory());
    QCOMPARE(container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly), strips);

    QSettings record(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kCarouselRecordPath),
                     KLoadingTipsSettings::format());
    QCOMPARE(record.value(KLoadingTipsSettings::kLastIndexPattern.arg(QStringLiteral("document")))
                 .toInt(),
             1);
}

void tst_EndToEnd::f1ReachesTheFactoryCreatedAgain()
{
    KVeskMainWindow window;
    auto* first = new QWidget;
    auto* second = new QWidget;
    showWindow(&window, {first, second});
    showStrip(first);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(window.shortcuts()->count(), 1);
    m_module.destroy();
    // The first strip stays in its container; its shortcut leaves with its factory.
    QCOMPARE(window.shortcuts()->count(), 0);

    window.centralArea()->setCurrentWidget(second);
    showStrip(second);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(window.shortcuts()->count(), 1);
    QTest::keyClick(&window, Qt::Key_F1);
    QTRY_COMPARE(window.centralArea()->openedUrls(),
                 QStringList{m_server.url(QStringLiteral("/help/save")).toString()});
    m_module.destroy();
}

KVESK_TEST_MAIN(tst_EndToEnd)

#include "tst_endtoend.moc"
