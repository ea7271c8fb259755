/*
 * Runs the staged kvesk-host as a child process and judges it from outside: by its exit code, its
 * output, the host.log and events.jsonl in its home, and its screenshot. runHost starts it, and
 * readEvents and hostLines pick the entries that a test compares. Two tests instead use
 * KTipsService inside this process and talk to it over HTTP. Three of the host tests share the
 * home m_home and build on each other in the order of their declaration; the other host tests that
 * need a home make a temporary one of their own.
 */
#include "ktipscontent.h"
#include "ktipsservice.h"
#include "kvesktestenv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include <climits>
#include <memory>
#include <vector>

namespace {

// A guard against a hung host, not a speed goal: a run takes a few seconds.
constexpr int kRunTimeoutMs = 120000;
// Parses the start_time and end_time of the service's items. In Qt's notation MM is the month and
// mm the minute.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// What a host run left behind. The tests compare exitCode with 0, 1 or 2, so the initial -1 fails
// them without a check of its own.
struct Run
{
    int exitCode = -1; // -1: it crashed or hung
    QString output;
    QString errors;
};

// The caller's environment with the window system replaced, so that a test runs without a display.
// withoutADisplay has to build its own environment, because with this platform set the host would
// have nothing to complain about.
QProcessEnvironment offscreen()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// The staged host with its home in `home`; `options` as on a command line (no blanks inside).
Run runHost(const QString& home, const QString& options, const QStringList& more = {},
            const QProcessEnvironment& environment = offscreen())
{
    // `options` is split at blanks, so "--loading-ms 500 --quit-after 1000" becomes four arguments
    // after the home, and an empty string adds none. A value that may hold a blank, such as a file
    // path, belongs in `more`, which is passed on as it is.
    const QStringList arguments = QStringList{QStringLiteral("--home"), home}
                                  + options.split(QLatin1Char(' '), Qt::SkipEmptyParts) + more;
    QProcess host;
    host.setProcessEnvironment(environment);
    host.start(QStringLiteral(KVESK_STAGE_DIR "/bin/kvesk-host"), arguments);
    Run run;
    // This is also false when the program could not be started, so a missing host ends in this
    // branch too, with the reason in errorString().
    if (!host.waitForFinished(kRunTimeoutMs)) {
        host.kill();
        // Waits for the killed process to be gone, so that QProcess is not destroyed while it
        // still runs.
        host.waitForFinished();
        run.errors = QStringLiteral("kvesk-host did not finish: ") + host.errorString();
        return run;
    }
    run.output = QString::fromLocal8Bit(host.readAllStandardOutput());
    run.errors = QString::fromLocal8Bit(host.readAllStandardError());
    // exitCode() means something only after a normal exit; a crash is turned into -1 here.
    run.exitCode = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    return run;
}

// A file that is missing or cannot be read gives the same empty list as an empty one. A test that
// expects no entry therefore needs a second check that the file was written.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Reads the file as one JSON object per line and keeps those with the given name, in file order. A
// line that does not parse becomes an empty object, whose name is empty, and so drops out.
QList<QJsonObject> readEvents(const QString& path, const QString& name)
{
    QList<QJsonObject> events;
    for (const QString& line : readLines(path)) {
        const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
        if (event.value(QLatin1String("name")).toString() == name)
            events.append(event);
    }
    return events;
}

// Returns what follows the prefix on each matching line and ignores whatever stands before the
// marker. For the prefix "tips service: configuration requests served: " a line ending in "served:
// 1" gives "1". The result holds one entry per match, so comparing it with a one-element list also
// checks that the line was logged once.
QStringList hostLines(const QString& logPath, const QString& prefix)
{
    QStringList matching;
    const QString marker = QStringLiteral("[kvesk-host] ") + prefix;
    for (const QString& line : readLines(logPath)) {
        const int at = line.indexOf(marker);
        if (at >= 0)
            matching << line.mid(at + marker.size());
    }
    return matching;
}

// The link of the tip a "document" strip shows first: the loading information entry of the
// sample with the lowest order (the sample gives each entry its own order).
QString firstDocumentTipLink()
{
    KTipsContent content;
    QString error;
    if (!content.load(&error))
        return QString();
    // An empty base address stands in for that of a running service, whose port is not known here.
    // The caller expects a link that starts with "/" and compares it with the end of the page
    // address that the host opened.
    const QJsonObject document
        = QJsonDocument::fromJson(content.configuration(QString(), QDateTime::currentDateTime()))
              .object();
    QString link;
    // Starting from the largest int lets the first matching entry take the lead. With orders 30,
    // 10 and 20 the link of the entry with 10 is left at the end. If nothing matches, the link
    // stays empty and the caller's check for a leading "/" fails.
    int lowest = INT_MAX;
    const QJsonArray items
        = document.value(QLatin1String("data")).toObject().value(QLatin1String("items")).toArray();
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const int order = item.value(QLatin1String("list_order")).toInt();
        // Both conditions are needed: entries of type 1 are skills, not loading information, and a
        // type 2 entry for another application does not belong in a document strip.
        if (item.value(QLatin1String("type")).toInt() == 2
            && item.value(QLatin1String("app")).toArray().contains(QStringLiteral("document"))
            && order < lowest) {
            lowest = order;
            link = item.value(QLatin1String("url")).toString();
        }
    }
    return link;
}

// Both files of a home grow across runs; the next run starts them afresh.
bool setAside(const QString& home, const QString& suffix)
{
    for (const QString& name : {QStringLiteral("host.log"), QStringLiteral("events.jsonl")}) {
        const QString path = home + QLatin1Char('/') + name;
        // QFile::rename() does not overwrite, so each call on the same home needs a suffix of its
        // own. It also fails when the file is missing, which is how a test notices that the run
        // before it did not take place.
        if (!QFile::rename(path, path + suffix))
            return false;
    }
    return true;
}

// Samples every second pixel of every second row, a quarter of the image: 800x600 means 120000
// samples instead of 480000. That is enough to tell a drawn window from a blank one. A null image
// has no pixels and gives 0.
int colourCount(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

// Fetches an address and waits for the reply. The wait runs the event loop, which lets a service
// living in this same thread accept the request and answer it. Without an HTTP response, as after
// a refused connection, the status is 0.
QByteArray get(QNetworkAccessManager& network, const QUrl& url, int* status,
               QByteArray* contentType)
{
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // wait() looks for a new signal, so for a reply that has already finished it would sit out the
    // whole timeout.
    if (!reply->isFinished())
        finished.wait(kRunTimeoutMs);
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    *contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

// A private X server with one screen of the given size, on a display number it picks itself;
// ended with this object. display() is empty when it did not start.
class PrivateDisplay
{
public:
    explicit PrivateDisplay(const QSize& screen)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        // Without Xvfb the display stays empty, and the test that wanted the screen is skipped,
        // not failed.
        if (program.isEmpty())
            return;
        m_server.setStandardErrorFile(QProcess::nullDevice());
        // -displayfd 1: the number it took comes on its standard output once it listens.
        m_server.start(program,
                       {QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_server.waitForStarted(kRunTimeoutMs))
            return;
        // The number may arrive in pieces, so this waits for a whole line. waitForReadyRead()
        // turns false when the server ends or the time is up, which ends the loop with no line to
        // read.
        while (!m_server.canReadLine() && m_server.waitForReadyRead(kRunTimeoutMs)) {
        }
        // The server writes a bare number and a line break: "99\n" becomes ":99", the form that
        // DISPLAY takes. If no line came, the result is empty and so is display().
        const QByteArray number = m_server.readLine().trimmed();
        if (!number.isEmpty())
            m_display = QLatin1Char(':') + QString::fromLatin1(number);
    }
    // Asks the server to end and kills it if it does not. When it was never started,
    // waitForFinished() returns false at once and the other two calls have nothing to act on.
    ~PrivateDisplay()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(kRunTimeoutMs))
            m_server.kill();
    }

    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

} // namespace

// The host application end to end, and the embedded service's sample content.
class TestKveskHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serviceServesWhatItsTipsName();
    void servicesNeverShareAPort();
    // Qt Test runs the slots in the order declared here. This test fills the cache in m_home, the
    // next one relies on it, and filePreviewIsFetchedOverAFreshCache needs the files that the
    // second run wrote. Moving one of them, or running it by itself, breaks the chain.
    void firstRunFetchesShowsAndOpensTheFirstTip();
    void secondRunWithinTheIntervalUsesTheCache();
    void filePreviewIsFetchedOverAFreshCache();
    void failedScriptedActionFailsTheRun_data();
    void failedScriptedActionFailsTheRun();
    void withoutADisplay_data();
    void withoutADisplay();
    void homeThatCannotBeMadeSaysWhy_data();
    void homeThatCannotBeMadeSaysWhy();
    void takenServicePortIsLogged();
    void runHelpBuildsNothing();
    void windowFitsTheScreen_data();
    void windowFitsTheScreen();

private:
    QTemporaryDir m_home;
};

void TestKveskHost::initTestCase()
{
    QVERIFY2(m_home.isValid(), qPrintable(m_home.errorString()));
    // Without the staged program the host tests would fail one by one with less telling messages.
    QVERIFY2(QFile::exists(QStringLiteral(KVESK_STAGE_DIR "/bin/kvesk-host")),
             "kvesk-host is not staged");
}

void TestKveskHost::serviceServesWhatItsTipsName()
{
    KTipsService service;
    QString error;
    QVERIFY2(service.start(0, &error), qPrintable(error));
    QNetworkAccessManager network;
    int status = 0;
    QByteArray type;

    // Set back by a second because the service's times have whole seconds. If the request is made
    // at 12:00:05.4, this is 12:00:04.4, and an end_time seven days on, cut to 12:00:05, still
    // passes the check below.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // The service has to answer its request address with text appended; servicesNeverShareAPort
    // asks for the same address as it stands.
    const QByteArray body
        = get(network, QUrl(service.requestUrl() + QLatin1String("abc")), &status, &type);
    QCOMPARE(status, 200);
    QCOMPARE(service.configurationRequests(), 1);
    const QJsonObject document = QJsonDocument::fromJson(body).object();
    // The JSON body has a code of its own beside the HTTP status, and both must be 200.
    QCOMPARE(document.value(QLatin1String("code")).toInt(), 200);
    const QJsonObject data = document.value(QLatin1String("data")).toObject();
    QVERIFY2(!data.value(QLatin1String("ver_hash")).toString().isEmpty(), "no ver_hash");

    // Gathers the applications named by the type 1 items, to be compared as a whole after the
    // loop.
    QSet<QString> appsWithSkills;
    const QJsonArray items = data.value(QLatin1String("items")).toArray();
    QVERIFY2(!items.isEmpty(), body.constData());
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const QString title = item.value(QLatin1String("title")).toString();
        QVERIFY2(!title.isEmpty(), "an item without a title");
        const int itemType = item.value(QLatin1String("type")).toInt();
        QVERIFY2(itemType == 1 || itemType == 2, qPrintable(title));
        if (itemType == 1) {
            const QJsonArray apps = item.value(QLatin1String("app")).toArray();
            for (const QJsonValue& app : apps)
                appsWithSkills.insert(app.toString());
        } else {
            // Shown now, and still when the cache is used at the end of its interval.
            const QDateTime start = QDateTime::fromString(
                item.value(QLatin1String("start_time")).toString(), kDateFormat);
            const QDateTime end = QDateTime::fromString(
                item.value(QLatin1String("end_time")).toString(), kDateFormat);
            QVERIFY2(start.isValid() && start <= before, qPrintable(title));
            QVERIFY2(end.isValid() && end >= before.addDays(7), qPrintable(title));
        }
        // Pairs each link field with the type of content it must lead to. The comparison below
        // uses startsWith because a content type may go on with a charset.
        const struct
        {
            const char* key;
            const char* contentType;
        } links[] = {{"url", "text/html"}, {"pic_url", "image/svg+xml"}};
        for (const auto& link : links) {
            const QString url = item.value(QLatin1String(link.key)).toString();
            // An item may do without a page or a picture; a link that is present has to work.
            if (url.isEmpty())
                continue;
            // The slash belongs to the check: a base address ending in port 4000 must not accept a
            // link to port 40001.
            QVERIFY2(url.startsWith(service.baseUrl() + QLatin1Char('/')), qPrintable(url));
            const QByteArray target = get(network, QUrl(url), &status, &type);
            QVERIFY2(status == 200 && type.startsWith(link.contentType) && !target.isEmpty(),
                     qPrintable(QStringLiteral("%1 -> %2 %3")
                                    .arg(url)
                                    .arg(status)
                                    .arg(QString::fromLatin1(type))));
        }
    }
    const QSet<QString> fourTypes = {QStringLiteral("document"), QStringLiteral("spreadsheet"),
                                     QStringLiteral("presentation"), QStringLiteral("pdf")};
    // Compares the sets as a whole, so an application without a skill fails, and so does a name
    // outside these four.
    QCOMPARE(appsWithSkills, fourTypes);
    // Still one, although the loop has fetched the linked pages and pictures: these do not count
    // as configuration requests.
    QCOMPARE(service.configurationRequests(), 1);
}

// Hosts started in one home all prefer the port stored there: each must get a port of its own
// while the others listen, and the stored port again once it is free.
void TestKveskHost::servicesNeverShareAPort()
{
    constexpr int kHosts = 16;
    // Holding the services here keeps them listening while the next ones start. Otherwise the
    // preferred port would be free again each time.
    std::vector<std::unique_ptr<KTipsService>> services;
    QSet<int> ports;
    int preferred = 0;
    for (int i = 0; i < kHosts; ++i) {
        services.push_back(std::make_unique<KTipsService>());
        QString error;
        QVERIFY2(services.back()->start(preferred, &error), qPrintable(error));
        // The first service starts with 0 and so gets a free port. The other fifteen then ask for
        // that same port while it is taken, and have to move to another one without start()
        // failing.
        if (preferred == 0)
            preferred = services.back()->port();
        ports.insert(services.back()->port());
    }
    // A set drops duplicates, so its size reaches 16 only if no two services share a port.
    QCOMPARE(ports.size(), kHosts);

    {
        // The first host still answers; its connection closes before the hosts stop.
        QNetworkAccessManager network;
        int status = 0;
        QByteArray type;
        get(network, QUrl(services.front()->requestUrl()), &status, &type);
        QCOMPARE(status, 200);
    }
    // Destroys the services, which frees the port that the next one asks for.
    services.clear();
    KTipsService again;
    QString error;
    QVERIFY2(again.start(preferred, &error), qPrintable(error));
    QCOMPARE(again.port(), preferred);
}

void TestKveskHost::firstRunFetchesShowsAndOpensTheFirstTip()
{
    const QString home = m_home.path();
    const QString screenshot = home + QLatin1String("/screenshot.png");
    // The key press at 1000 ms falls well inside the 5000 ms of loading, while a tip is there to
    // be opened. The screenshot path goes in separately because it may hold blanks.
    const Run run = runHost(home,
                            QStringLiteral("--loading-ms 5000 --press-f1-at 1000 "
                                           "--quit-after 6000"),
                            {QStringLiteral("--screenshot"), screenshot});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    // The offscreen platform's remarks tell a user nothing.
    QVERIFY2(!run.errors.contains(QLatin1String("propagateSizeHints")), qPrintable(run.errors));
    // Where to look, said once, with a display or without.
    const QString whereFilesGo = QStringLiteral("the host log goes to %1/host.log, the usage "
                                                "events to %1/events.jsonl")
                                     .arg(home);
    QVERIFY2(run.errors.count(whereFilesGo) == 1, qPrintable(run.errors));

    const QString events = home + QLatin1String("/events.jsonl");
    const QList<QJsonObject> downloads
        = readEvents(events, QStringLiteral("doc_open_tips_configdownload"));
    // Exactly one download: none would mean that a cache was found in a new home, and two that the
    // configuration was fetched again within the run.
    QVERIFY2(downloads.size() == 1, qPrintable(readLines(events).join(QLatin1Char('\n'))));
    const QJsonObject fields = downloads.first().value(QLatin1String("fields")).toObject();
    QCOMPARE(fields.value(QLatin1String("succeed")).toString(), QStringLiteral("1"));
    QVERIFY2(!readEvents(events, QStringLiteral("doc_open_tips_show")).isEmpty(),
             "no tip was shown");

    // The next test lives on this file.
    QVERIFY2(QFile::exists(home + QLatin1String("/office/kveskloadingtips/_loadingtips.dat")),
             "the configuration was not cached");

    const QString log = home + QLatin1String("/host.log");
    const QString link = firstDocumentTipLink();
    QVERIFY2(link.startsWith(QLatin1Char('/')), qPrintable(link));
    // The port differs from run to run, so the address is checked at both ends: the local host in
    // front and the link of the expected tip at the back. One page in all means that the key press
    // opened nothing else.
    const QStringList pages = hostLines(log, QStringLiteral("browser page opened: "));
    QVERIFY2(pages.size() == 1 && pages.first().startsWith(QLatin1String("http://127.0.0.1:"))
                 && pages.first().endsWith(link),
             qPrintable(QStringLiteral("expected one page for %1, got: %2")
                            .arg(link, pages.join(QLatin1String(", ")))));
    // The service's own count has to agree with the single download event above.
    QCOMPARE(hostLines(log, QStringLiteral("tips service: configuration requests served: ")),
             QStringList{QStringLiteral("1")});

    const QImage image(screenshot);
    QVERIFY2(!image.isNull(), "no screenshot");
    QVERIFY2(colourCount(image) > 1, "the screenshot is blank");
}

void TestKveskHost::secondRunWithinTheIntervalUsesTheCache()
{
    const QString home = m_home.path();
    const QString log = home + QLatin1String("/host.log");
    const QString events = home + QLatin1String("/events.jsonl");
    // Clears the way for fresh files but leaves the cached configuration in place, so what is read
    // below comes from this run alone.
    QVERIFY2(setAside(home, QStringLiteral(".1")), "needs the home of the first run");

    const Run run = runHost(home, QStringLiteral("--loading-ms 3000 --quit-after 3500"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));

    // The "0" has to be logged. An empty list would fail, so this shows that the service was
    // running and nobody asked it.
    QCOMPARE(hostLines(log, QStringLiteral("tips service: configuration requests served: ")),
             QStringList{QStringLiteral("0")});
    // A missing events file would pass this check as well; the check after it reads the same file
    // and proves that it was written.
    QVERIFY2(readEvents(events, QStringLiteral("doc_open_tips_configdownload")).isEmpty(),
             "a configuration was downloaded");
    QVERIFY2(!readEvents(events, QStringLiteral("doc_open_tips_show")).isEmpty(),
             qPrintable(readLines(events).join(QLatin1Char('\n'))));
}

void TestKveskHost::filePreviewIsFetchedOverAFreshCache()
{
    const QString home = m_home.path();
    // The suffix differs from that of the second run, whose renamed files are still there and
    // would block the renaming.
    QVERIFY2(setAside(home, QStringLiteral(".2")), "needs the home of the earlier runs");
    const QString title = QStringLiteral("A tip from the author's own file");
    // The name contains a blank, which is why the address goes through runHost's last list and not
    // through the options string.
    const QString preview = home + QLatin1String("/my tips.json");
    QFile file(preview);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    // The title must stay the same as in `title` above, since the events are searched for that
    // text. The entry is a skill for "document" without start and end times.
    file.write(R"({"code": 200, "data": {"ver_hash": "mine", "items": [
        {"id": 1, "type": 1, "title": "A tip from the author's own file", "list_order": 1,
         "app": ["document"]}]}})");
    // Writes the buffered text out before the host reads the file.
    file.close();

    // Through Qt's request path, the one the module takes without the host network library.
    const Run run
        = runHost(home, QStringLiteral("--without knetwork --loading-ms 2000 --quit-after 2500"),
                  {QStringLiteral("--service"), QUrl::fromLocalFile(preview).toString()});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));

    const QString log = home + QLatin1String("/host.log");
    const QString events = home + QLatin1String("/events.jsonl");
    // The cache of the first run is still fresh, as the second run has shown, yet the
    // configuration is asked for again, because the tips come from a given file.
    QCOMPARE(hostLines(log, QStringLiteral("tips service: configuration requests served: ")),
             QStringList{QStringLiteral("1")});
    const QList<QJsonObject> downloads
        = readEvents(events, QStringLiteral("doc_open_tips_configdownload"));
    QVERIFY2(downloads.size() == 1, qPrintable(readLines(events).join(QLatin1Char('\n'))));
    const QJsonObject fields = downloads.first().value(QLatin1String("fields")).toObject();
    // Shows that the run without knetwork really took Qt's path and did not fetch the file in
    // another way.
    QCOMPARE(fields.value(QLatin1String("network_type")).toString(), QStringLiteral("qt"));
    QCOMPARE(fields.value(QLatin1String("succeed")).toString(), QStringLiteral("1"));
    QStringList shown;
    for (const QJsonObject& event : readEvents(events, QStringLiteral("doc_open_tips_show")))
        shown << event.value(QLatin1String("fields"))
                     .toObject()
                     .value(QLatin1String("tips_name"))
                     .toString();
    // Other tips may have been shown too; the one from the file has to be among them.
    QVERIFY2(shown.contains(title), qPrintable(shown.join(QLatin1String(", "))));
}

void TestKveskHost::failedScriptedActionFailsTheRun_data()
{
    QTest::addColumn<QString>("options"); // "HOME" stands for the run's home folder
    QTest::addColumn<QString>("warning");

    const QString screenshotWarning = QStringLiteral("script: cannot write the screenshot");
    QTest::newRow("screenshot into a missing folder")
        << QStringLiteral("--screenshot HOME/missing/shot.png") << screenshotWarning;
    // host.log is a regular file that the host writes in its home, so no folder can exist below
    // it.
    QTest::newRow("screenshot below a file")
        << QStringLiteral("--screenshot HOME/host.log/shot.png") << screenshotWarning;
    QTest::newRow("screenshot onto a folder")
        << QStringLiteral("--screenshot HOME/office") << screenshotWarning;
    // The only loading page is gone long before the click.
    QTest::newRow("tip click after loading") << QStringLiteral("--loading-ms 1 --click-tip-at 500")
                                             << QStringLiteral("script: no tip shown to click");
}

void TestKveskHost::failedScriptedActionFailsTheRun()
{
    QFETCH(QString, options);
    QFETCH(QString, warning);
    QTemporaryDir home;
    QVERIFY2(home.isValid(), qPrintable(home.errorString()));
    // The options are split at blanks later on, so the path of the temporary folder must not
    // contain one.
    options.replace(QLatin1String("HOME"), home.path());

    const Run run = runHost(home.path(), options + QLatin1String(" --quit-after 1500"));
    // A failed action gives 1, which keeps it apart from the 2 that withoutADisplay expects for
    // bad options.
    QVERIFY2(run.exitCode == 1,
             qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.errors)));
    QVERIFY2(run.errors.contains(warning), qPrintable(run.errors));
    // The warning alone is not enough: the log must not report success for the same picture.
    QVERIFY2(hostLines(home.path() + QLatin1String("/host.log"),
                       QStringLiteral("script: screenshot written"))
                 .isEmpty(),
             "a screenshot was claimed");
}

void TestKveskHost::withoutADisplay_data()
{
    QTest::addColumn<QString>("display"); // empty: not set
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // on stdout or stderr

    // The rows fall into three groups by exit code: 1 when no window can be opened, 2 when the
    // command line is wrong, and 0 for the help, which needs no display.
    const QString advice = QStringLiteral("-platform offscreen");
    QTest::newRow("no DISPLAY") << QString() << QString() << 1 << advice;
    // The message has to name the display that was tried, so that a wrong DISPLAY can be told from
    // a missing one.
    QTest::newRow("unreachable DISPLAY")
        << QStringLiteral(":4711") << QString() << 1 << QStringLiteral("display :4711");
    QTest::newRow("help needs none")
        << QString() << QStringLiteral("--help") << 0 << QStringLiteral("--screenshot <FILE>");
    // Options are judged before anything needs the window system, as with one.
    QTest::newRow("unknown option") << QString() << QStringLiteral("--bogus") << 2
                                    << QStringLiteral("Unknown option 'bogus'. (see --help)");
    QTest::newRow("option without its value") << QString() << QStringLiteral("--app") << 2
                                              << QStringLiteral("Missing value after '--app'");
    // Both the value and the display are wrong here. Exit code 2 and the message about --app show
    // that the options are checked first.
    QTest::newRow("bad value, unreachable DISPLAY")
        << QStringLiteral(":4711") << QStringLiteral("--app word") << 2
        << QStringLiteral("--app wants one of document");
    // Qt takes "-platform xcb" for itself. The host still has to find the unknown option after it,
    // before Qt tries to reach a display.
    QTest::newRow("Qt's option before a bad one")
        << QString() << QStringLiteral("-platform xcb --bogus") << 2
        << QStringLiteral("Unknown option 'bogus'");
}

void TestKveskHost::withoutADisplay()
{
    QFETCH(QString, display);
    QFETCH(QString, options);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QTemporaryDir home;
    QVERIFY2(home.isValid(), qPrintable(home.errorString()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Any of these could give the host a window system: the first two through a session of the
    // person running the test, the third by naming a platform such as offscreen.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);

    const Run run = runHost(home.path(), options, {}, environment);
    // Help goes to one stream and errors to the other, so the rows search both together.
    const QString text = run.output + run.errors;
    QVERIFY2(run.exitCode == exitCode,
             qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(text)));
    QVERIFY2(text.contains(said), qPrintable(text));
    // Qt's own message about a platform plugin that cannot start advises reinstalling the
    // application. The user has to see the host's advice instead.
    QVERIFY2(!text.contains(QLatin1String("Reinstalling")), qPrintable(text));
    if (exitCode == 1)
        QVERIFY2(text.contains(QLatin1String("./kvesk run")), qPrintable(text));
    // Someone who mistyped an option should not be told about the display as well.
    if (exitCode == 2)
        QVERIFY2(!text.contains(QLatin1String("cannot open a window")), qPrintable(text));
}

void TestKveskHost::homeThatCannotBeMadeSaysWhy_data()
{
    QTest::addColumn<QString>("below"); // where the home goes, below the test's folder
    QTest::addColumn<QString>("reason");

    // The reasons are the system's texts for the two errors: a path that leads through a regular
    // file, and a folder to be made where a file already stands.
    QTest::newRow("below a file") << QStringLiteral("file/home")
                                  << QStringLiteral("Not a directory");
    QTest::newRow("its office folder is a file")
        << QStringLiteral("home") << QStringLiteral("File exists");
}

void TestKveskHost::homeThatCannotBeMadeSaysWhy()
{
    QFETCH(QString, below);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("home")));
    // Puts an empty file in the way of each row: "file" blocks the home "file/home", and
    // "home/office" takes the place of the office folder in "home". Opening for writing is enough
    // to create them.
    for (const QString& name : {QStringLiteral("file"), QStringLiteral("home/office")}) {
        QFile file(dir.filePath(name));
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    }

    // Should the host start after all, the short time makes it end soon, and the exit code then
    // fails the test.
    const Run run = runHost(dir.filePath(below), QStringLiteral("--quit-after 1"));
    QVERIFY2(run.exitCode == 1,
             qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.errors)));
    // Passing both values in one arg() call fills them in together, so a "%2" inside the path
    // would not be taken for a placeholder.
    const QString said = QStringLiteral("cannot create the folders below %1: %2; choose a folder "
                                        "where you may write with --home DIR")
                             .arg(dir.filePath(below), reason);
    QVERIFY2(run.errors.contains(said), qPrintable(run.errors));
}

// A cached configuration names the stored port in its links: a run on another port says so.
void TestKveskHost::takenServicePortIsLogged()
{
    QTemporaryDir home;
    QVERIFY2(home.isValid(), qPrintable(home.errorString()));
    // Listens on a port picked by the system and holds it until the test ends, so the port is
    // certain to be taken while the host runs.
    QTcpServer taken;
    QVERIFY2(taken.listen(QHostAddress::LocalHost), qPrintable(taken.errorString()));
    {
        // The file in which the host looks for its stored port. QSettings writes its values out at
        // the latest when it is destroyed, hence the block: the file has to be complete before the
        // host starts.
        QSettings hostSettings(home.filePath(QStringLiteral("config/kvesk/kvesk-host.ini")),
                               QSettings::IniFormat);
        hostSettings.setValue(QStringLiteral("service/port"), taken.serverPort());
    }

    const Run run = runHost(home.path(), QStringLiteral("--loading-ms 500 --quit-after 1000"));
    // A taken port is no reason to give up; the host goes on and ends normally.
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    const QStringList said = hostLines(home.filePath(QStringLiteral("host.log")),
                                       QStringLiteral("tips service: the stored port "));
    // The new port cannot be known in advance, so the comparison stops just before it.
    QVERIFY2(said.size() == 1
                 && said.first().startsWith(
                     QStringLiteral("%1 is taken; listening on ").arg(taken.serverPort())),
             qPrintable(said.join(QLatin1Char('\n'))));
}

// The help comes from the host program as it is, before anything is built: a build folder
// holding nothing but the staged program stays without a build.
void TestKveskHost::runHelpBuildsNothing()
{
    QTemporaryDir build;
    QVERIFY2(build.isValid(), qPrintable(build.errorString()));
    QVERIFY(QDir(build.path()).mkpath(QStringLiteral("stage/bin")));
    // The link is the one thing in the build folder, so the script finds a program to ask for help
    // but no configured build.
    QVERIFY(QFile::link(QStringLiteral(KVESK_STAGE_DIR "/bin/kvesk-host"),
                        build.filePath(QStringLiteral("stage/bin/kvesk-host"))));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KVESK_BUILD_DIR"), build.path());

    QProcess script;
    script.setProcessEnvironment(environment);
    script.start(QStringLiteral(KVESK_SOURCE_DIR "/kvesk"),
                 {QStringLiteral("run"), QStringLiteral("--help")});
    const bool finished = script.waitForFinished(kRunTimeoutMs);
    if (!finished)
        script.kill();
    // Collects a process that has just been killed. After a normal end there is nothing left to
    // wait for and it returns at once.
    script.waitForFinished();
    const QString output = QString::fromLocal8Bit(script.readAllStandardOutput());
    QVERIFY2(finished && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0,
             qPrintable(QString::fromLocal8Bit(script.readAllStandardError())));
    QVERIFY2(output.contains(QLatin1String("--screenshot <FILE>")), qPrintable(output));
    // CMake writes this file when it configures a build folder, so its absence shows that no build
    // was even begun.
    QVERIFY2(!QFile::exists(build.filePath(QStringLiteral("CMakeCache.txt"))),
             "the help waited for a build");
}

void TestKveskHost::windowFitsTheScreen_data()
{
    QTest::addColumn<bool>("x11"); // else the offscreen platform, whose screen is 800x600
    QTest::addColumn<int>("scale");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("designFits"); // 960x640 at that scale fits the screen
    // 960x640 is too large for 800x600 in width and in height, so the window has to shrink.
    QTest::newRow("offscreen screen") << false << 1 << QSize(800, 600) << false;
    QTest::newRow("1280x800") << true << 1 << QSize(1280, 800) << true;
    // At factor 2 the design size takes 1920x1280 pixels, which the same screen cannot hold
    // although it can at factor 1.
    QTest::newRow("1280x800 at scale factor 2") << true << 2 << QSize(1280, 800) << false;
}

void TestKveskHost::windowFitsTheScreen()
{
    QFETCH(bool, x11);
    QFETCH(int, scale);
    QFETCH(QSize, screen);
    QFETCH(bool, designFits);
    QProcessEnvironment environment = offscreen();
    // Lives until the end of the test, because the host needs the X server for as long as it runs.
    // For the offscreen row it stays empty.
    std::unique_ptr<PrivateDisplay> display;
    if (x11) {
        display = std::make_unique<PrivateDisplay>(screen);
        if (display->display().isEmpty())
            QSKIP("no Xvfb to open a screen of that size");
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display->display());
        // The window's size needs no OpenGL; Xvfb's software driver, once loaded, keeps an
        // allocation that a sanitizer build reports as a leak at exit.
        environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    }
    // Qt multiplies sizes by this factor, so a window of 640x400 covers 1280x800 pixels at factor
    // 2.
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString screenshot = home.path() + QLatin1String("/shot.png");
    const Run run = runHost(home.path(), QStringLiteral("--loading-ms 3000 --quit-after 1500"),
                            {QStringLiteral("--screenshot"), screenshot}, environment);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));

    // The screenshot is the window at the screen's pixel ratio.
    const QImage image(screenshot);
    QVERIFY2(!image.isNull(), "no screenshot");
    // Both sides are in pixels, so the scale factor is already part of the image size and must not
    // be applied again.
    QVERIFY2(image.width() <= screen.width() && image.height() <= screen.height(),
             qPrintable(QStringLiteral("a window of %1x%2 pixels on a screen of %3x%4")
                            .arg(image.width())
                            .arg(image.height())
                            .arg(screen.width())
                            .arg(screen.height())));
    // Where there is room, the window must have exactly its design size, so one that shrinks
    // without need fails too. In the other rows the size is left open as long as it fits.
    if (designFits)
        QCOMPARE(image.size(), QSize(960, 640) * scale);
}

KVESK_TEST_MAIN(TestKveskHost)

#include "tst_kveskhost.moc"
