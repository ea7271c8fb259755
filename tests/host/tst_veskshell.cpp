// The shell library as the module uses it: shortcut registries and a shortcut firing on its key,
// the skin signal and its colours, browser pages in the central area, and which main window is
// current or contains a widget.

#include "fileaccesswatch.h"
#include "kvesktestenv.h"
#include "loopbackserver.h"

#include "kveskara/kveskapplication.h"
#include "kveskara/kveskcentralarea.h"
#include "kveskara/kveskmainwindow.h"
#include "kveskara/kveskpage.h"
#include "kveskara/kveskshortcut.h"
#include "kveskara/kveskshortcuts.h"
#include "kveskara/kveskskin.h"
#include "orvlite/kdrawhelper.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTranslator>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {

// Counts how often its key reached execute(), so a test can tell one activation from none or
// several. It replaces the base class's action, so nothing else happens on the key.
class CountingShortcut : public KVeskShortcut
{
    Q_OBJECT
public:
    using KVeskShortcut::KVeskShortcut;
    int executed = 0;

protected slots:
    void execute() override { ++executed; }
};

// Reads the Ctrl modifier as "Strg", as a translation of Qt's key names does.
class ModifierTranslator : public QTranslator
{
public:
    QString translate(const char* context, const char* sourceText, const char* = nullptr,
                      int = -1) const override
    {
        // Only this context and word are answered, so letters, function keys and all other texts
        // keep their usual reading.
        if (qstrcmp(context, "QShortcut") == 0 && qstrcmp(sourceText, "Ctrl") == 0)
            return QStringLiteral("Strg");
        // A null string means "no translation", and Qt goes on to the next translator or the
        // source text.
        return QString();
    }
    // A translator that has loaded no file counts as empty, and installTranslator() would then
    // return false and announce no language change.
    bool isEmpty() const override { return false; }
};

// Activation is granted by the window system and arrives later through the event loop, so this
// waits for it. It returns false when the wait runs out, and callers have to check that before
// they send keys.
bool showActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace

class tst_VeskShell : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void findShortcut_data();
    void findShortcut();
    void addShortcutEnablesAndForgetsDeleted();
    void findShortcutReadsKeysInTheCurrentLanguage();
    void shortcutExecutesOnKey_data();
    void shortcutExecutesOnKey();

    void skinChangeReachesSlotAndTheme();

    void addBrowserPage_data();
    void addBrowserPage();
    void browserPageLoads_data();
    void browserPageLoads();

    void currentMainWindowFollowsActivation();
    void findRelativeMainWindow();
};

// The theme and the current main window belong to the whole application, so they are reset after
// each test and each data row. currentMainWindowFollowsActivation() starts by expecting no current
// window.
void tst_VeskShell::cleanup()
{
    KDrawHelper::clearTheme();
    KVeskApplication::instance()->setCurrentMainWindow(nullptr);
}

void tst_VeskShell::findShortcut_data()
{
    QTest::addColumn<QStringList>("registered");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("found"); // key text of the shortcut found; empty: none

    // Two shortcuts, so a lookup has to pick the right one and not simply the first or the only
    // one.
    const QStringList both{QStringLiteral("F1"), QStringLiteral("Ctrl+S")};
    QTest::newRow("exact") << both << QStringLiteral("F1") << QStringLiteral("F1");
    QTest::newRow("other case") << both << QStringLiteral("f1") << QStringLiteral("F1");
    QTest::newRow("modifier, other case")
        << both << QStringLiteral("ctrl+s") << QStringLiteral("Ctrl+S");
    QTest::newRow("not registered") << both << QStringLiteral("F2") << QString();
    QTest::newRow("empty registry") << QStringList{} << QStringLiteral("F1") << QString();
    // An empty key must not match anything, even though shortcuts are registered.
    QTest::newRow("empty key") << both << QString() << QString();
}

void tst_VeskShell::findShortcut()
{
    QFETCH(QStringList, registered);
    QFETCH(QString, query);
    QFETCH(QString, found);

    KVeskMainWindow window;
    KVeskShortcuts* registry = window.shortcuts();
    QVERIFY(registry);
    // The window is the parent of the shortcuts and deletes them with itself at the end of the
    // row.
    for (const QString& key : registered)
        registry->addShortcut(new KVeskShortcut(key, &window));
    QCOMPARE(registry->count(), registered.size());

    KVeskShortcut* shortcut = registry->findShortcut(query);
    // No shortcut is turned into an empty text, which is how the table writes "none". One
    // comparison then covers both outcomes.
    QCOMPARE(shortcut ? shortcut->keyText() : QString(), found);
}

void tst_VeskShell::addShortcutEnablesAndForgetsDeleted()
{
    KVeskMainWindow window;
    KVeskShortcuts* registry = window.shortcuts();
    auto* shortcut = new KVeskShortcut(QStringLiteral("F1"), &window);
    QVERIFY2(!shortcut->isEnabled(), "an unregistered shortcut must stay silent");
    QVERIFY(!registry->findShortcut(QStringLiteral("F1")));
    registry->addShortcut(shortcut);
    // The repeat is deliberate: the same shortcut registered twice is still counted once below.
    registry->addShortcut(shortcut);
    QVERIFY(shortcut->isEnabled());
    QCOMPARE(shortcut->context(), Qt::WindowShortcut);
    QCOMPARE(registry->count(), 1);
    QCOMPARE(registry->findShortcut(QStringLiteral("F1")), shortcut);

    // Deleted without telling the registry, which has to drop it by itself. Otherwise the lookup
    // below would follow a pointer to a dead object.
    delete shortcut;
    QCOMPARE(registry->count(), 0);
    QVERIFY(!registry->findShortcut(QStringLiteral("F1")));
}

void tst_VeskShell::findShortcutReadsKeysInTheCurrentLanguage()
{
    KVeskMainWindow window;
    KVeskShortcuts* registry = window.shortcuts();
    // Registered before the translator is installed, so the change of language has to reach a
    // shortcut that already exists.
    auto* shortcut = new KVeskShortcut(QStringLiteral("Ctrl+S"), &window);
    registry->addShortcut(shortcut);
    const QString translated = QStringLiteral("Strg+S");
    // Asked twice, so that a reading kept from the first answer would be the one to go stale.
    QVERIFY(!registry->findShortcut(translated));
    QVERIFY(!registry->findShortcut(translated));

    ModifierTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QCoreApplication::processEvents(); // top-level windows hear of the change through the queue
    QCOMPARE(registry->findShortcut(translated), shortcut);
    // The untranslated spelling must go on working beside the translated one.
    QCOMPARE(registry->findShortcut(QStringLiteral("Ctrl+S")), shortcut);

    // Removing the translator is a change of language as well: "Strg" must stop being understood,
    // so a reading kept from the translated phase would fail the last check.
    QVERIFY(QCoreApplication::removeTranslator(&translator));
    QCoreApplication::processEvents();
    QVERIFY(!registry->findShortcut(translated));
}

void tst_VeskShell::shortcutExecutesOnKey_data()
{
    QTest::addColumn<bool>("registered");
    QTest::addColumn<int>("executed");

    QTest::newRow("registered") << true << 1;
    QTest::newRow("not registered") << false << 0;
}

void tst_VeskShell::shortcutExecutesOnKey()
{
    QFETCH(bool, registered);
    QFETCH(int, executed);

    KVeskMainWindow window;
    // In both rows the shortcut exists with its key and its parent window. Only the registration
    // differs, so that alone decides between one execution and none.
    auto* shortcut = new CountingShortcut(QStringLiteral("F1"), &window);
    if (registered)
        window.shortcuts()->addShortcut(shortcut);
    // A window shortcut fires only in the active window. Without the wait the key could come too
    // early and the count would stay at 0 for the wrong reason.
    QVERIFY2(showActive(&window), "the window did not become active");
    QTest::keyClick(&window, Qt::Key_F1);
    QCOMPARE(shortcut->executed, executed);
}

void tst_VeskShell::skinChangeReachesSlotAndTheme()
{
    KVeskSkin* skin = KVeskApplication::instance()->veskSkin();
    QVERIFY2(skin, "the application owns a skin");
    const QString themeClass = QStringLiteral("KVeskLoadingTipsWidget");
    // Returned when the theme has no such colour, so getting magenta back means "not set". This
    // works as long as no skin uses magenta for these keys.
    const QColor fallback(Qt::magenta);
    // Asks the theme again on each call, so the same expression shows the colour before and after
    // a change.
    auto color = [&] {
        return KDrawHelper::getColorFromTheme(themeClass, QStringLiteral("carouseTextColor"),
                                              fallback);
    };

    // Context of the connection: when it goes at the end of the test, the connection goes too. The
    // skin lives on, and the lambda refers to local variables.
    QObject receiver;
    int changes = 0;
    QColor seen;
    connect(skin, &KVeskSkin::skinChanged, &receiver, [&] {
        ++changes;
        seen = color(); // the colours are in place when the signal arrives
    });

    skin->setSkin(QStringLiteral("dark"));
    // Checked without waiting: the signal is delivered inside setSkin(), so the slot has already
    // run.
    QCOMPARE(changes, 1);
    QCOMPARE(skin->name(), QStringLiteral("dark"));
    const QColor dark = color();
    QVERIFY2(dark != fallback, "the dark skin set no colour");
    QCOMPARE(seen, dark);
    for (const char* key : {"carouseUnClickableTextColor", "descTextColor"}) {
        QVERIFY2(KDrawHelper::getColorFromTheme(themeClass, QLatin1String(key), fallback)
                     != fallback,
                 key);
    }

    skin->setSkin(QStringLiteral("light"));
    QCOMPARE(changes, 2);
    QVERIFY2(color() != dark && color() != fallback, "the light skin kept the dark colour");
    QCOMPARE(seen, color());

    const QColor light = color();
    // An unknown name changes nothing: no signal, and both the name and the colours stay those of
    // the light skin.
    skin->setSkin(QStringLiteral("no-such-skin"));
    QCOMPARE(changes, 2);
    QCOMPARE(skin->name(), QStringLiteral("light"));
    QCOMPARE(color(), light);
}

void tst_VeskShell::addBrowserPage_data()
{
    QTest::addColumn<bool>("activate");
    QTest::newRow("activated") << true;
    QTest::newRow("in the background") << false;
}

void tst_VeskShell::addBrowserPage()
{
    QFETCH(bool, activate);

    KVeskMainWindow window;
    KVeskCentralArea* area = window.centralArea();
    QVERIFY(area);
    // Takes index 0, so the browser page has to land at 1, and the background row has a current
    // tab that must stay current.
    area->addTab(new QWidget, QStringLiteral("document"));
    area->setCurrentIndex(0);
    QSignalSpy added(area, &KVeskCentralArea::browserPageAdded);

    // Port, path and query are all present so that the tab title below can show which of them it
    // leaves out. The test does not wait for the page to load.
    const QString url = QStringLiteral("http://127.0.0.1:1/tips/page?id=7");
    KVeskPage* page = area->addBrowserPage(url, activate, KVeskPluginWidget::BrowserPage, nullptr,
                                           QMap<QString, QVariant>());
    QVERIFY(page);
    QCOMPARE(area->openedUrls(), QStringList{url});
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.first().first().toString(), url);
    QCOMPARE(area->count(), 2);
    QCOMPARE(area->indexOf(page), 1);
    // The title keeps host and path and drops the scheme, the port 1 and the query "id=7".
    QCOMPARE(area->tabText(1), QStringLiteral("127.0.0.1/tips/page"));
    QCOMPARE(area->currentIndex(), activate ? 1 : 0);
    QCOMPARE(page->url(), QUrl(url));

    area->addBrowserPage(url, activate, KVeskPluginWidget::BrowserPage, nullptr, {});
    // Opening the same address again makes a second page, and the list keeps both entries. The
    // extra parentheses stop the macro from splitting the argument at the comma.
    QCOMPARE(area->openedUrls(), (QStringList{url, url}));
    QCOMPARE(area->count(), 3);
}

// Only http and https pages are shown, within the page's bounds; everything else gets a short
// message, without touching a local file (@DIR@ is a folder of a page, a picture and a named
// pipe, all watched) and without hanging the GUI thread on a pipe or /dev/zero.
void tst_VeskShell::browserPageLoads_data()
{
    // A value starting with "/" is fetched from the test's server, except those under /dev;
    // anything else is used as the address itself, with @DIR@ filled in.
    QTest::addColumn<QString>("where"); // a server path, or a URL
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text"); // what the page shows, or how its message starts

    const QString onlyWeb = QStringLiteral("Only web pages");
    QTest::newRow("http page") << QStringLiteral("/page") << true << QStringLiteral("From server");
    QTest::newRow("http not found")
        << QStringLiteral("/absent") << false << QStringLiteral("The page could not be loaded");
    QTest::newRow("page naming local pictures and a pipe")
        << QStringLiteral("/pictures") << true << QStringLiteral("With pictures");
    QTest::newRow("tables nested to the bound")
        << QStringLiteral("/tables-at-bound") << true << QStringLiteral("deep");
    // Served with 300 nested tables, while the row above uses exactly the page's own bound, so the
    // two rows stand on either side of it.
    QTest::newRow("tables nested beyond the bound")
        << QStringLiteral("/tables-beyond") << false << QStringLiteral("The page is too complex");
    QTest::newRow("page beyond the size bound")
        << QStringLiteral("/large") << false << QStringLiteral("The page is too large");
    // 300 * 1024 makes 307200 letters in the query alone. The path is one the server does answer,
    // so only the length can cause the refusal.
    QTest::newRow("address beyond the length bound")
        << QStringLiteral("/page?q=") + QString(300 * 1024, QLatin1Char('x')) << false
        << QStringLiteral("The address is too long");
    QTest::newRow("file page") << QStringLiteral("file://@DIR@/page.html") << false << onlyWeb;
    QTest::newRow("named pipe") << QStringLiteral("file://@DIR@/pipe") << false << onlyWeb;
    QTest::newRow("/dev/zero") << QStringLiteral("file:///dev/zero") << false << onlyWeb;
    QTest::newRow("path without a scheme") << QStringLiteral("@DIR@/page.html") << false << onlyWeb;
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/page.html") << false << onlyWeb;
    QTest::newRow("data") << QStringLiteral("data:text/html,<p>inline</p>") << false << onlyWeb;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false << onlyWeb;
}

void tst_VeskShell::browserPageLoads()
{
    QFETCH(QString, where);
    QFETCH(bool, ok);
    QFETCH(QString, text);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString page = dir.filePath(QStringLiteral("page.html"));
    const QString picture = dir.filePath(QStringLiteral("picture.png"));
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    // The picture gets the same HTML as the page. Its content does not matter, since the test asks
    // only whether the file is opened.
    for (const QString& path : {page, picture}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><body><p>From disk</p></body></html>");
    }
    // Opening a pipe for reading blocks until someone opens it for writing, and nobody does here.
    // A page that tried it on the GUI thread would hang.
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Started after the files are written, so the test's own writing is not reported as a touch.
    FileAccessWatch watch;
    for (const QString& path : {page, picture, pipe})
        QVERIFY(watch.add(path));

    // Puts the word inside the given number of tables, each in the cell of the one before. Opening
    // and closing tags are repeated equally often, so the page is well formed at any depth.
    const auto nestedTables = [](int depth) -> QByteArray {
        return "<html><body>" + QByteArray("<table><tr><td>").repeated(depth) + "deep"
               + QByteArray("</td></tr></table>").repeated(depth) + "</body></html>";
    };
    LoopbackServer server;
    server.serve(QStringLiteral("/page"), "<html><body><p>From server</p></body></html>", 200,
                 QStringLiteral("text/html"));
    server.serve(QStringLiteral("/absent"), "gone", 404, QStringLiteral("text/plain"));
    // Tries several ways into the file system: the picture as a file address and as a bare path,
    // the pipe as an image, and the local page as a style sheet. The text must still appear with
    // none of them opened.
    server.serve(QStringLiteral("/pictures"),
                 QStringLiteral("<html><body><p>With pictures</p><img src=\"file://%1\">"
                                "<img src=\"%1\"><img src=\"%2\">"
                                "<link rel=\"stylesheet\" href=\"%3\"></body></html>")
                     .arg(picture, pipe, page)
                     .toUtf8(),
                 200, QStringLiteral("text/html"));
    server.serve(QStringLiteral("/tables-at-bound"), nestedTables(KVeskPage::kMaxTableDepth), 200,
                 QStringLiteral("text/html"));
    server.serve(QStringLiteral("/tables-beyond"), nestedTables(300), 200,
                 QStringLiteral("text/html"));
    // One byte more than the page allows, the smallest size that has to be refused.
    server.serve(QStringLiteral("/large"), QByteArray(KVeskPage::kMaxPageBytes + 1, 'x'), 200,
                 QStringLiteral("text/html"));
    QVERIFY2(server.start(), "the loopback server did not start");

    // Decided before @DIR@ is replaced. "@DIR@/page.html" does not start with a slash yet, so it
    // stays a bare local path; after the replacement it would be mistaken for a server path.
    QString address = where.startsWith(QLatin1Char('/')) && !where.startsWith(QLatin1String("/dev"))
                          ? server.url(where).toString()
                          : where;
    address.replace(QLatin1String("@DIR@"), dir.path());

    KVeskMainWindow window;
    window.show();
    KVeskPage* shown = window.centralArea()->addBrowserPage(
        address, true, KVeskPluginWidget::BrowserPage, nullptr, {});
    // Attached only after the page was added, so even an address refused at once has to report
    // through the event loop and not from within addBrowserPage().
    QSignalSpy finished(shown, &KVeskPage::loadFinished);
    // Waits ten seconds longer than the page's own time limit, so a slow page gets to report its
    // own failure first.
    QVERIFY2(finished.wait(KVeskPage::kLoadTimeoutMs + 10000), "the page never finished loading");
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), ok);
    const QString shownText = shown->browser()->toPlainText().trimmed();
    // Compares only the start, because the messages may go on with details. The failure output is
    // cut to 200 characters, as a page can be very long.
    QVERIFY2(shownText.startsWith(text), qPrintable(shownText.left(200)));
    // Asked last, when the page has finished and anything it wanted to open would have been
    // opened.
    QVERIFY2(!watch.touched(), "a local file was opened");
}

void tst_VeskShell::currentMainWindowFollowsActivation()
{
    KVeskApplication* app = KVeskApplication::instance();
    QVERIFY(!app->currentMainWindow());
    KVeskMainWindow first;
    // On the heap so that it can be deleted in the middle of the test, while the first window
    // lives on.
    auto second = std::make_unique<KVeskMainWindow>();

    QVERIFY2(showActive(&first), "the first window did not become active");
    // Retries for a while, because the application may learn of the activation a little after the
    // window counts as active.
    QTRY_COMPARE(app->currentMainWindow(), &first);
    QVERIFY2(showActive(second.get()), "the second window did not become active");
    QTRY_COMPARE(app->currentMainWindow(), second.get());

    // A plain window taking the focus leaves the last main window current.
    QWidget dialog;
    QVERIFY2(showActive(&dialog), "the plain window did not become active");
    QCOMPARE(app->currentMainWindow(), second.get());

    // Deleting the current window leaves none current. The application does not fall back to the
    // first window, although that one is still open.
    second.reset();
    QVERIFY2(!app->currentMainWindow(), "a deleted window stayed current");
    // Naming a window directly works without activating it.
    app->setCurrentMainWindow(&first);
    QCOMPARE(app->currentMainWindow(), &first);
}

void tst_VeskShell::findRelativeMainWindow()
{
    KVeskApplication* app = KVeskApplication::instance();
    KVeskMainWindow first;
    KVeskMainWindow second;
    auto* inFirst = new QWidget;
    first.centralArea()->addTab(inFirst, QStringLiteral("loading"));
    // One level further down than the tab's own widget, so the search has to climb through several
    // parents.
    auto* deep = new QWidget(inFirst);
    auto* inSecond = new QWidget;
    second.centralArea()->addTab(inSecond, QStringLiteral("loading"));
    QWidget orphan;
    // A plain object, not a widget, so the search cannot rely on widget parents alone. It is
    // declared after the window and so destroyed before it; the other way round, the window would
    // try to delete an object on the stack.
    QObject helperOfFirst(&first);

    QCOMPARE(app->findRelativeVeskMainWindow(deep), &first);
    QCOMPARE(app->findRelativeVeskMainWindow(inFirst), &first);
    QCOMPARE(app->findRelativeVeskMainWindow(&helperOfFirst), &first);
    // A main window counts as its own answer.
    QCOMPARE(app->findRelativeVeskMainWindow(&first), &first);
    QCOMPARE(app->findRelativeVeskMainWindow(inSecond), &second);
    // Two main windows exist, yet a widget outside both gets none instead of some default one.
    QVERIFY(!app->findRelativeVeskMainWindow(&orphan));
    QVERIFY(!app->findRelativeVeskMainWindow(nullptr));
}

KVESK_TEST_MAIN(tst_VeskShell)
#include "tst_veskshell.moc"
