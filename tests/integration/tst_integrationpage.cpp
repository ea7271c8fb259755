// A host of its own that knows the module only through its file and docs/integrating.md: the
// factory's table, the property, the exports and where the settings live are read from the page
// itself, so the page cannot drift from the module. Built twice in the tree: with the host's
// application object, and with a plain QApplication, under which the module shows tips all the
// same and goes without what the page says it goes without. Built once more outside the tree
// against an installation only (its host kit and its module), as an integrator builds it.

#include "kvesktestenv.h"
#include "loopbackserver.h"

#include "kveskara/kveskapplication.h"
#include "kveskara/kveskcentralarea.h"
#include "kveskara/kveskmainwindow.h"
#include "orvlite/kcoreapplication.h"
#include "orvlite/kdcinfoc.h"
#include "orvlite/kdrawhelper.h"
#include "orvlite/kxloggerlite.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>

namespace {

const QString kPage = QStringLiteral(KVESK_SOURCE_DIR "/docs/integrating.md");
const QString kModule = QStringLiteral(KVESK_MODULE_DIR "/libkveskloadingtips.so");
const QString kTitle = QStringLiteral("Shown by a host that read the page");
constexpr int kReadyTimeoutMs = 10000; // a loopback reply; guards against a hang only

QString page()
{
    QFile file(kPage);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString firstMatch(const QString& text, const QString& pattern)
{
    return QRegularExpression(pattern).match(text).captured(1);
}

QByteArray reply(const QString& link)
{
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    const QDateTime now = QDateTime::currentDateTime();
    return QStringLiteral(R"({"code": 200, "data": {"ver_hash": "page", "items": [
        {"id": 1, "type": 2, "title": "%1", "url": "%4", "list_order": 1, "app": ["document"],
         "start_time": "%2", "end_time": "%3"}]}})")
        .arg(kTitle, now.addDays(-1).toString(format), now.addDays(1).toString(format), link)
        .toUtf8();
}

QLabel* tipLabel(QWidget* container)
{
    for (QLabel* label : container->findChildren<QLabel*>()) {
        if (label->text() == kTitle && label->isVisibleTo(container))
            return label;
    }
    return nullptr;
}

} // namespace

class tst_IntegrationPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void hostFollowingThePageShowsTips();

private:
    QString m_page;
    QString m_link; // the tip's
    LoopbackServer m_server;
};

void tst_IntegrationPage::initTestCase()
{
    m_page = page();
    QVERIFY2(!m_page.isEmpty(), qPrintable(kPage));
    QVERIFY(m_server.start());
    m_link = m_server.baseUrl() + QStringLiteral("/help/page");
    m_server.serve(QStringLiteral("/client/loading"), reply(m_link));
}

void tst_IntegrationPage::hostFollowingThePageShowsTips()
{
    // Settings: where the page says they live on this platform.
    const QString settingsPath
        = firstMatch(m_page, QStringLiteral("the key: `(kvesk/registry/[^`]+\\.ini)`"));
    QVERIFY2(!settingsPath.isEmpty(), "the page names no settings file for the key");
    QSettings settings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                           + QLatin1Char('/') + settingsPath,
                       QSettings::IniFormat);
    settings.setValue(QStringLiteral("request_url"),
                      QString(m_server.baseUrl() + QStringLiteral("/client/loading?ver_hash=")));
    settings.sync();

    // The log: written only once the host names a file, with the call the page names.
    QVERIFY2(m_page.contains(QLatin1String("`KxLoggerLite::setLogFile()`")),
             "the page does not say how the log gets written");
    QTemporaryDir logFolder;
    const QString logFile = logFolder.filePath(QStringLiteral("host.log"));
    QVERIFY(KxLoggerLite::setLogFile(logFile));

    // Loading: by absolute path, the two exports, the property.
    for (const char* name : {"void CreateFactoryImpl(void);", "void DeleteFactoryImpl(void);"})
        QVERIFY2(m_page.contains(QLatin1String(name)), name);
    void* handle = dlopen(QFile::encodeName(kModule).constData(), RTLD_NOW);
    QVERIFY2(handle, dlerror());
    using EntryPoint = void (*)();
    const auto create = reinterpret_cast<EntryPoint>(dlsym(handle, "CreateFactoryImpl"));
    const auto destroy = reinterpret_cast<EntryPoint>(dlsym(handle, "DeleteFactoryImpl"));
    QVERIFY(create && destroy);
    create();
    const QByteArray property
        = firstMatch(m_page, QStringLiteral("property\\s+`(__\\w+__)`")).toLatin1();
    QVERIFY2(!property.isEmpty(), "the page names no property");
    QObject* factory = qApp->property(property.constData()).value<QObject*>();
    QVERIFY2(factory, property.constData());

    // The factory's table, exactly as the page lists it.
    const QMetaObject* meta = factory->metaObject();
    QRegularExpressionMatchIterator rows
        = QRegularExpression(QStringLiteral("^\\| (\\d) \\| (signal|method) \\| `([^`]+)` \\|$"),
                             QRegularExpression::MultilineOption)
              .globalMatch(m_page);
    int listed = 0;
    while (rows.hasNext()) {
        const QRegularExpressionMatch row = rows.next();
        const QMetaMethod method = meta->method(meta->methodOffset() + row.captured(1).toInt());
        QCOMPARE(QString::fromLatin1(method.methodSignature()), row.captured(3));
        QCOMPARE(method.methodType() == QMetaMethod::Signal, row.captured(2) == "signal");
        ++listed;
    }
    QCOMPARE(listed, meta->methodCount() - meta->methodOffset());

    // The call order the page gives: connect, initConfigure, a strip per container, then
    // setTipsWidgetVisible(container, false) once the data is ready.
    QSignalSpy ready(factory, SIGNAL(sigPluginDataReady()));
#ifdef KVESK_PLAIN_APPLICATION
    QWidget window;
    auto* container = new QWidget(&window);
#else
    // The loading page in a main window of the host, where F1 and the tip's link open pages.
    KVeskMainWindow window;
    auto* container = new QWidget;
    window.centralArea()->addTab(container, QStringLiteral("Loading"));
    KVeskApplication::instance()->setCurrentMainWindow(&window);
#endif
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(QMetaObject::invokeMethod(factory, "createTipsWidget", Q_ARG(QWidget*, container),
                                      Q_ARG(QString, QStringLiteral("document"))));
    QVERIFY(QMetaObject::invokeMethod(factory, "initConfigure"));
    QVERIFY(ready.count() == 1 || ready.wait(kReadyTimeoutMs));
    QVERIFY(QMetaObject::invokeMethod(factory, "setTipsWidgetVisible", Q_ARG(QWidget*, container),
                                      Q_ARG(bool, false)));
    QTRY_VERIFY_WITH_TIMEOUT(tipLabel(container), kReadyTimeoutMs);
#ifndef KVESK_PLAIN_APPLICATION
    // F1, then a press on the tip: each opens the tip's link in a page of the window, which
    // hides the loading page until the user comes back to it.
    QTest::keyClick(&window, Qt::Key_F1);
    QTRY_COMPARE(window.centralArea()->openedUrls(), QStringList{m_link});
    window.centralArea()->setCurrentWidget(container);
    // The line the strip shows now; the one it scrolled away from keeps its old text.
    QLabel* shown = container->findChild<QLabel*>(QStringLiteral("curText"));
    QVERIFY(shown);
    QTest::mousePress(shown, Qt::LeftButton);
    QTRY_COMPARE(window.centralArea()->openedUrls(), (QStringList{m_link, m_link}));
    KDcInfoC* events = KCoreApplication::instance()->getDcInfo();
    QCOMPARE(events->events(QStringLiteral("doc_open_loading_f1click")).size(), 1);
    QCOMPARE(events->events(QStringLiteral("doc_open_tips_click")).size(), 1);
#endif
    QVERIFY(QMetaObject::invokeMethod(factory, "ensureStopCarousel", Q_ARG(QWidget*, container)));
    QFile log(logFile);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY2(log.readAll().contains("[kveskloadingtips]"), "the module wrote nothing to the log");

    const QString cacheFile = KveskTestEnv::pluginDataDir() + QStringLiteral("/_loadingtips.dat");
    const bool icons = !KDrawHelper::loadIcon(QStringLiteral("loadingtips_lamp")).isNull();
#ifdef KVESK_PLAIN_APPLICATION
    QVERIFY(!KCoreApplication::instance());
    QVERIFY2(!icons, "icons registered without the host's translator");
    QVERIFY2(!QFile::exists(cacheFile), "a cache written without the host's scheduler");
#else
    QVERIFY2(icons, "the icon resource was not registered");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(cacheFile), kReadyTimeoutMs);
    const QList<KDcInfoC::Event> downloads = KCoreApplication::instance()->getDcInfo()->events(
        QStringLiteral("doc_open_tips_configdownload"));
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads.first().fields.value(QStringLiteral("network_type")),
             QStringLiteral("knetwork"));
    QCOMPARE(downloads.first().fields.value(QStringLiteral("succeed")), QStringLiteral("1"));
#endif

    destroy();
    QVERIFY(!qApp->property(property.constData()).isValid());
    KxLoggerLite::setLogFile(QString());
}

#ifdef KVESK_PLAIN_APPLICATION
int main(int argc, char** argv)
{
    KveskTestEnv::init();
    QApplication app(argc, argv);
    tst_IntegrationPage tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#else
KVESK_TEST_MAIN(tst_IntegrationPage)
#endif

#include "tst_integrationpage.moc"
