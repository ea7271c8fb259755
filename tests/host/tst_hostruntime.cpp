// The runtime library as the module uses it: translations found by locale and removed again,
// usage events recorded and written as JSON lines, log lines, theme colours with their
// fallback, the clickable label's theme and link look, DPI scaling and icons from resources.

#include "kvesktestenv.h"

#include "orvlite/kapptranslators.h"
#include "orvlite/kcoreapplication.h"
#include "orvlite/kdcinfoc.h"
#include "orvlite/kdrawhelper.h"
#include "orvlite/kliteclickablelabel.h"
#include "orvlite/klitestyle.h"
#include "orvlite/kxloggerlite.h"
#include "orvlite/perfproxy.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QResource>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// QCoreApplication::translate() looks up by both context and source text and returns the source
// text itself when no installed translator has the pair. The tests therefore read kSource as
// "nothing is installed", and a .qm file only takes effect here if it was built with this same
// pair.
const char kContext[] = "KveskHostTest";
const char kSource[] = "Good morning";

// Asks the application's translators afresh on each call, so the same call made before and after
// an install or uninstall shows the change.
QString translated()
{
    return QCoreApplication::translate(kContext, kSource);
}

// Copies the built translation of the given variant to <dir>/<sub>/greeting.qm.
bool placeTranslation(const QString& dir, const QString& sub, const QString& variant)
{
    // An empty sub puts the file directly into dir, which is the plain case without a language
    // folder.
    const QString target = sub.isEmpty() ? dir : dir + QLatin1Char('/') + sub;
    // mkpath() also succeeds when the folder exists, but QFile::copy() does not overwrite. A test
    // that swaps a translation has to remove the old file first, or this returns false.
    return QDir().mkpath(target)
           && QFile::copy(QStringLiteral(KVESK_TEST_QM_DIR "/greeting_") + variant
                              + QStringLiteral(".qm"),
                          target + QStringLiteral("/greeting.qm"));
}

// Text is decoded as UTF-8 and empty parts are dropped, so the newline that ends the last line
// does not count as one more line. A file that cannot be opened gives an empty list, which the
// callers notice through their size checks.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Qt Test runs each private slot as a test, once per row of its _data partner where there is one.
// Many of these tests act on state that outlives them: the default locale, the theme colours, the
// log's file and kept lines, and the application's event service. What one test leaves behind is
// visible to the next unless cleanup() or the test itself resets it.
class tst_HostRuntime : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void translationLookupOrder_data();
    void translationLookupOrder();
    void uninstallRemovesTranslation();
    void reinstallReadsNoFile_data();
    void reinstallReadsNoFile();

    void eventsAreRecorded();
    void eventsAreWrittenAsJsonLines();
    void eventsKeepABoundedTail_data();
    void eventsKeepABoundedTail();
    void applicationCanDropEventService();

    void logLinesCarryLevelModuleText_data();
    void logLinesCarryLevelModuleText();
    void logKeepsCompleteLinesFromThreads();
    void logStampsAreLocalTimeOfWriting();

    void perfScopesAreTimedPerOperation();

    void themeColorOrFallback_data();
    void themeColorOrFallback();
    void clickableLabelTakesThemeColor();
    void clickableLabelUnderline_data();
    void clickableLabelUnderline();
    void clickableLabelHandCursorInHoverMode();
    void clickableLabelClick_data();
    void clickableLabelClick();

    void dpiScaledTruncates_data();
    void dpiScaledTruncates();
    void iconFromRegisteredResource();
};

// Qt Test calls this after each test function and each data row, also after a failed one. It
// dereferences getDcInfo() without a check, so a test that drops the application's event service
// must set a new one before it ends.
void tst_HostRuntime::cleanup()
{
    QLocale::setDefault(QLocale::system());
    KDrawHelper::clearTheme();
    KxLoggerLite::setLogFile(QString());
    KxLoggerLite::clearLines();
    KCoreApplication::instance()->getDcInfo()->setJsonLinesFile(QString());
    KCoreApplication::instance()->getDcInfo()->clear();
}

void tst_HostRuntime::translationLookupOrder_data()
{
    QTest::addColumn<QStringList>("present"); // sub-folders holding a greeting.qm
    QTest::addColumn<QString>("expected");

    // The empty string stands for the given folder itself, the last place to be looked in after
    // the full locale and the bare language.
    const QStringList all{QStringLiteral("de_DE"), QStringLiteral("de"), QString()};
    QTest::newRow("all three: locale first") << all << QStringLiteral("Guten Morgen (de_DE)");
    QTest::newRow("language and plain: language")
        << QStringList{QStringLiteral("de"), QString()} << QStringLiteral("Guten Morgen (de)");
    QTest::newRow("plain only") << QStringList{QString()} << QStringLiteral("Guten Morgen");
    // The locale is German, so a file in the fr folder must not be picked up. An empty expected
    // value means that nothing is installed and the source text comes back.
    QTest::newRow("other language only") << QStringList{QStringLiteral("fr")} << QString();
    QTest::newRow("none") << QStringList{} << QString();
}

void tst_HostRuntime::translationLookupOrder()
{
    QFETCH(QStringList, present);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& sub : present) {
        // The fr folder receives the German file. If the lookup wrongly took it, translated()
        // would return German text instead of the source text and the row would fail.
        const QString variant = sub.isEmpty()                ? QStringLiteral("plain")
                                : sub == QLatin1String("fr") ? QStringLiteral("de")
                                                             : sub;
        QVERIFY2(placeTranslation(dir.path(), sub, variant), "could not place a .qm file");
    }
    // The locale has to be set before installTranslation(), because the expected folder follows
    // from it: de_DE leads to de_DE, then de, then the plain folder.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));

    // Nothing here uninstalls explicitly. The rows that expect the source text run after rows that
    // installed a translation, so they also rely on the translation going away together with this
    // local object.
    krt::KAppTranslators translators;
    const int count = translators.installTranslation(dir.path(), {QStringLiteral("greeting.qm")});
    // The count is of files installed, not of places where one was found: with all three folders
    // filled it is still 1, since the first match ends the search for that name.
    QCOMPARE(count, expected.isEmpty() ? 0 : 1);
    QCOMPARE(translators.installedFiles().size(), count);
    QCOMPARE(translated(), expected.isEmpty() ? QString::fromLatin1(kSource) : expected);
}

void tst_HostRuntime::uninstallRemovesTranslation()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(placeTranslation(dir.path(), QStringLiteral("de"), QStringLiteral("de")));
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));

    krt::KAppTranslators* translators = KCoreApplication::instance()->translator();
    QVERIFY2(translators, "the application owns a translator");
    // A name that is found nowhere is left out of the count and does not keep the other names from
    // being installed, so two names give 1 here.
    QCOMPARE(translators->installTranslation(
                 dir.path(), {QStringLiteral("greeting.qm"), QStringLiteral("missing.qm")}),
             1);
    QCOMPARE(translated(), QStringLiteral("Guten Morgen (de)"));
    QCOMPARE(translators->installedFiles(),
             QStringList{dir.filePath(QStringLiteral("de/greeting.qm"))});

    // The folder was installed without a trailing slash and is removed with one; both spellings
    // must mean the same folder.
    translators->uninstallTranslation(dir.path() + QLatin1Char('/'));
    QCOMPARE(translated(), QString::fromLatin1(kSource));
    QVERIFY(translators->installedFiles().isEmpty());
}

void tst_HostRuntime::reinstallReadsNoFile_data()
{
    QTest::addColumn<QString>("secondLocale");
    QTest::addColumn<QString>("expected");

    // The file on disk says (de_DE) by the time of the second install, so the old text (de) can
    // only come from what was kept in memory.
    QTest::newRow("same languages: kept from the first time")
        << QStringLiteral("de_DE") << QStringLiteral("Guten Morgen (de)");
    // de_CH has no folder of its own and falls back to de, where the replaced file now lies. Its
    // text (de_DE) shows that a change of languages makes the file be read again.
    QTest::newRow("other languages: looked up again")
        << QStringLiteral("de_CH") << QStringLiteral("Guten Morgen (de_DE)");
}

// Installed, removed and installed again after the file on disk was replaced: the second
// installation shows whether the file was read again.
void tst_HostRuntime::reinstallReadsNoFile()
{
    QFETCH(QString, secondLocale);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(placeTranslation(dir.path(), QStringLiteral("de"), QStringLiteral("de")));
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    krt::KAppTranslators translators;
    const QStringList files{QStringLiteral("greeting.qm")};
    QCOMPARE(translators.installTranslation(dir.path(), files), 1);
    translators.uninstallTranslation(dir.path());
    // Keeping a translation for later must not leave it active: after the uninstall the source
    // text has to be back.
    QCOMPARE(translated(), QString::fromLatin1(kSource));

    const QString file = dir.filePath(QStringLiteral("de/greeting.qm"));
    // The removal is needed because placeTranslation() cannot copy over an existing file.
    QVERIFY(QFile::remove(file));
    QVERIFY(placeTranslation(dir.path(), QStringLiteral("de"), QStringLiteral("de_DE")));
    QLocale::setDefault(QLocale(secondLocale));
    QCOMPARE(translators.installTranslation(dir.path(), files), 1);
    QCOMPARE(translated(), expected);
    QCOMPARE(translators.installedFiles(), QStringList{file});
    translators.uninstallTranslation(dir.path());
    QCOMPARE(translated(), QString::fromLatin1(kSource));
}

void tst_HostRuntime::eventsAreRecorded()
{
    KDcInfoC* dc = KCoreApplication::instance()->getDcInfo();
    QVERIFY(dc);
    // The spy has to be connected before the first event is posted, as it only counts signals
    // emitted from then on.
    QSignalSpy posted(dc, &KDcInfoC::eventPosted);
    const QMap<QString, QString> fields{{QStringLiteral("app"), QStringLiteral("DOCUMENT")}};
    dc->postGeneralEvent(QStringLiteral("doc_open_tips_show"), fields, 0, 0, KDcProbability1000);
    // The probability is stored with the event and does not thin events out here: the one posted
    // with KDcProbability1 is recorded and signalled like the other.
    dc->postGeneralEvent(QStringLiteral("doc_open_tips_click"), {}, 0, 0, KDcProbability1);

    QCOMPARE(posted.count(), 2);
    QCOMPARE(posted.at(0).at(0).toString(), QStringLiteral("doc_open_tips_show"));
    QCOMPARE(dc->events().size(), 2);
    const QList<KDcInfoC::Event> shows = dc->events(QStringLiteral("doc_open_tips_show"));
    QCOMPARE(shows.size(), 1);
    QCOMPARE(shows.first().fields, fields);
    QCOMPARE(shows.first().probability, 1000);
    QCOMPARE(dc->events(QStringLiteral("doc_open_tips_click")).first().probability, 1);
    dc->clear();
    QVERIFY(dc->events().isEmpty());
}

void tst_HostRuntime::eventsAreWrittenAsJsonLines()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("events.jsonl"));
    // A separate object keeps this test's events and file apart from those of the application's
    // own service.
    KDcInfoC dc;
    QVERIFY(dc.setJsonLinesFile(path));
    // The refused path must leave the earlier file in use, since the events posted below are
    // expected in it.
    QVERIFY2(!dc.setJsonLinesFile(dir.path()), "a folder is not a writable file");

    // Quotes, a backslash and non-ASCII text must survive the trip.
    const QString name = QStringLiteral("doc_open \"tips\"\\ \u00e9v\u00e9nement");
    // The line break inside the url value must be written as an escape. Written raw, it would
    // split the event in two and the file would no longer have exactly two lines.
    const QMap<QString, QString> fields{{QStringLiteral("url"), QStringLiteral("a\"b\nc")},
                                        {QStringLiteral("app"), QStringLiteral("PDF")}};
    dc.postGeneralEvent(name, fields, 0, 0, KDcProbability1000);
    dc.postGeneralEvent(QStringLiteral("second"), {}, 0, 0, KDcProbability1);

    // The file is read while dc still exists and has it set, so each event must have reached the
    // file by the time postGeneralEvent() returns.
    const QStringList lines = readLines(path);
    QCOMPARE(lines.size(), 2);
    // The leading key is checked on the raw text, because a parsed QJsonObject does not tell in
    // which order the keys were written.
    QVERIFY2(lines.first().startsWith(QLatin1String("{\"name\":")), qPrintable(lines.first()));
    QJsonParseError error;
    const QJsonObject first = QJsonDocument::fromJson(lines.first().toUtf8(), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(first.value(QLatin1String("name")).toString(), name);
    QCOMPARE(first.value(QLatin1String("probability")).toInt(), 1000);
    const QJsonObject jsonFields = first.value(QLatin1String("fields")).toObject();
    QCOMPARE(jsonFields.size(), 2);
    QCOMPARE(jsonFields.value(QLatin1String("url")).toString(), QStringLiteral("a\"b\nc"));
    const QJsonObject second = QJsonDocument::fromJson(lines.at(1).toUtf8()).object();
    QCOMPARE(second.value(QLatin1String("name")).toString(), QStringLiteral("second"));
    QCOMPARE(second.value(QLatin1String("probability")).toInt(), 1);
    QVERIFY(second.value(QLatin1String("fields")).toObject().isEmpty());
}

void tst_HostRuntime::eventsKeepABoundedTail_data()
{
    QTest::addColumn<int>("posted");
    // The rows sit around the limit: below it and exactly on it nothing may be dropped, one above
    // it exactly one event goes, and at twice the limit the whole first half goes.
    QTest::newRow("fewer than the tail") << 3;
    QTest::newRow("exactly the tail") << KDcInfoC::kTailLength;
    QTest::newRow("one more than the tail") << KDcInfoC::kTailLength + 1;
    QTest::newRow("twice the tail") << 2 * KDcInfoC::kTailLength;
}

void tst_HostRuntime::eventsKeepABoundedTail()
{
    QFETCH(int, posted);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("events.jsonl"));
    KDcInfoC dc;
    QVERIFY(dc.setJsonLinesFile(path));
    const QString name = QStringLiteral("doc_open_tips_show");
    // Each event carries its running number, so the numbers at both ends of the kept list show
    // which events were dropped and whether the order held.
    for (int i = 0; i < posted; ++i) {
        dc.postGeneralEvent(name, {{QStringLiteral("n"), QString::number(i)}}, 0, 0,
                            KDcProbability1000);
    }

    // Memory holds the latest events in order; the file holds every one.
    const int kept = qMin(posted, int(KDcInfoC::kTailLength));
    const QList<KDcInfoC::Event> events = dc.events(name);
    QCOMPARE(events.size(), kept);
    QCOMPARE(dc.events().size(), kept);
    // With kTailLength + 1 events posted, kept is kTailLength, so the first kept number is 1 and
    // event 0 is gone. With 3 posted, all are kept and the first number is 0.
    QCOMPARE(events.first().fields.value(QStringLiteral("n")), QString::number(posted - kept));
    QCOMPARE(events.last().fields.value(QStringLiteral("n")), QString::number(posted - 1));
    QCOMPARE(readLines(path).size(), posted);
}

void tst_HostRuntime::applicationCanDropEventService()
{
    KCoreApplication* app = KCoreApplication::instance();
    // A QPointer turns null when its object is destroyed, so the check below does not touch freed
    // memory. No event loop runs in between, so setDcInfo() has to delete the old service at once
    // and not through deleteLater().
    QPointer<KDcInfoC> old = app->getDcInfo();
    app->setDcInfo(nullptr);
    QVERIFY(!app->getDcInfo());
    QVERIFY2(!old, "the replaced service was not deleted");
    // The application becomes the parent and so the owner of the new service. Setting one again is
    // also required by cleanup(), which calls through getDcInfo().
    app->setDcInfo(new KDcInfoC);
    QVERIFY(app->getDcInfo());
    QCOMPARE(app->getDcInfo()->parent(), app);
}

void tst_HostRuntime::logLinesCarryLevelModuleText_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("levelText");

    QTest::newRow("info") << int(KxLoggerLite::Level::Info) << QStringLiteral("INFO");
    QTest::newRow("warning") << int(KxLoggerLite::Level::Warning) << QStringLiteral("WARNING");
    QTest::newRow("error") << int(KxLoggerLite::Level::Error) << QStringLiteral("ERROR");
}

void tst_HostRuntime::logLinesCarryLevelModuleText()
{
    QFETCH(int, level);
    QFETCH(QString, levelText);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("host.log"));
    QVERIFY(KxLoggerLite::setLogFile(path));
    QCOMPARE(KxLoggerLite::logFile(), path);
    const std::wstring module = L"kveskloadingtips";
    // The non-ASCII letter checks both conversions of the wide string: to UTF-8 in the file and to
    // QString in the kept lines.
    const std::wstring text = L"loaded 3 tips \u00fcber";
    switch (static_cast<KxLoggerLite::Level>(level)) {
    case KxLoggerLite::Level::Info:
        KxLoggerLite::writeInfo(module, text);
        break;
    case KxLoggerLite::Level::Warning:
        KxLoggerLite::writeWarning(module, text);
        break;
    case KxLoggerLite::Level::Error:
        KxLoggerLite::writeError(module, text);
        break;
    }

    const QStringList lines = readLines(path);
    QCOMPARE(lines.size(), 1);
    // The pattern is anchored at both ends, so a line has exactly a stamp with milliseconds, the
    // level, the module in brackets and the text. For a warning the part after the stamp reads
    // "WARNING [kveskloadingtips] loaded 3 tips über".
    const QRegularExpression format(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} %1 "
                       "\\[kveskloadingtips\\] loaded 3 tips \u00fcber$")
            .arg(levelText));
    QVERIFY2(format.match(lines.first()).hasMatch(), qPrintable(lines.first()));
    // The same line is also kept in memory, in separate fields. A count of 1 holds for every row
    // only because cleanup() clears the kept lines between rows.
    const QList<KxLoggerLite::Line> kept = KxLoggerLite::lines();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(int(kept.first().level), level);
    QCOMPARE(kept.first().module, QStringLiteral("kveskloadingtips"));
    QCOMPARE(kept.first().text, QString::fromStdWString(text));
}

// The stamp of each line is the local time at which it was written, to the millisecond, also
// across the turn of a second (the text of a second is kept between lines).
void tst_HostRuntime::logStampsAreLocalTimeOfWriting()
{
    constexpr qint64 kSpanMs = 2500; // long enough to cross at least two seconds
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("host.log"));
    QVERIFY(KxLoggerLite::setLogFile(path));

    QVector<QPair<qint64, qint64>> windows;
    const qint64 begin = QDateTime::currentMSecsSinceEpoch();
    while (QDateTime::currentMSecsSinceEpoch() - begin < kSpanMs) {
        // The clock is read just before and just after the write, so the pair brackets the moment
        // of writing. Both ends are allowed, as a write often starts and ends within the same
        // millisecond.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        KxLoggerLite::writeInfo(L"kveskloadingtips", L"tick");
        windows.append({before, QDateTime::currentMSecsSinceEpoch()});
        // The pause is 700 microseconds, short enough that many lines fall within one second and
        // the kept text of that second is really reused.
        QThread::usleep(700);
    }
    QVERIFY(KxLoggerLite::setLogFile(QString()));

    const QStringList lines = readLines(path);
    QCOMPARE(lines.size(), windows.size());
    QSet<qint64> seconds;
    for (int i = 0; i < lines.size(); ++i) {
        // The stamp "yyyy-MM-dd hh:mm:ss.zzz" is 23 characters long: 10 for the date, one space
        // and 12 for the time.
        const QString stampText = lines.at(i).left(23);
        const QDateTime stamp
            = QDateTime::fromString(stampText, QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        QVERIFY2(stamp.isValid(), qPrintable(lines.at(i)));
        // The text names no time zone, so it was parsed as local time. A stamp written in UTC
        // would land outside its window wherever local time differs from UTC.
        const qint64 at = stamp.toMSecsSinceEpoch();
        QVERIFY2(
            at >= windows.at(i).first && at <= windows.at(i).second,
            qPrintable(
                stampText + QStringLiteral(" outside ")
                + QDateTime::fromMSecsSinceEpoch(windows.at(i).first).toString(Qt::ISODateWithMs)));
        // Whole seconds are collected to prove that the run crossed a turn: stamps at 5999 and
        // 6000 ms give the two entries 5 and 6.
        seconds.insert(at / 1000);
    }
    QVERIFY(seconds.size() >= 2);
}

void tst_HostRuntime::logKeepsCompleteLinesFromThreads()
{
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 3000; // together more than the log keeps in memory
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("host.log"));
    QVERIFY(KxLoggerLite::setLogFile(path));

    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop changes it while the threads are already
        // running.
        threads.emplace_back(QThread::create([t] {
            for (int i = 0; i < kLinesEach; ++i)
                KxLoggerLite::writeInfo(L"m" + std::to_wstring(t), L"line " + std::to_wstring(i));
        }));
        threads.back()->start();
    }
    // All threads must have finished before the file is read, and a QThread must not be destroyed
    // while it runs. The time limit turns a deadlock in the log into a failure instead of a hang.
    for (auto& thread : threads)
        QVERIFY(thread->wait(30000));

    const QStringList lines = readLines(path);
    QCOMPARE(lines.size(), kThreads * kLinesEach);
    // Text of two threads mixed into one line would not match. The module is "m" with a single
    // digit, so the pattern holds for up to ten threads.
    const QRegularExpression whole(QStringLiteral("^\\S+ \\S+ INFO \\[m\\d\\] line \\d+$"));
    for (const QString& line : lines)
        QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
    // The file has all 12000 lines while memory is capped. The comparison needs the total to be at
    // least kKeptLines, so the numbers above must grow if that limit does.
    QCOMPARE(KxLoggerLite::lines().size(), KxLoggerLite::kKeptLines);
}

void tst_HostRuntime::perfScopesAreTimedPerOperation()
{
    const PerfProxy::KEnvState outer("KTest::outer", "");
    const PerfProxy::KEnvState inner("KTest::inner", "");
    // An operation is known by its name: a second state with the same name gets the same id, and
    // another name gets a different one.
    const PerfProxy::KEnvState outerAgain("KTest::outer", "");
    QCOMPARE(outerAgain.operationId(), outer.operationId());
    QVERIFY(inner.operationId() != outer.operationId());
    QCOMPARE(PerfProxy::operationName(inner.operationId()), QStringLiteral("KTest::inner"));

    PerfProxy::clearRecords();
    QVERIFY2(!PerfProxy::g_perfToolEnabled, "the tool is off by default");
    // With the tool off, a matched begin and end must leave no record.
    PerfProxy::PerfLogBegin(1, outer.operationId(), outer.detailId());
    PerfProxy::PerfLogEnd(1, outer.operationId(), outer.detailId());
    QVERIFY2(PerfProxy::records().isEmpty(), "a scope was timed while the tool was off");

    // The scopes are nested, and a record is made when a scope ends. The inner one therefore comes
    // first in the list, and the outer one, which encloses it, cannot have taken less time.
    PerfProxy::g_perfToolEnabled = true;
    PerfProxy::PerfLogBegin(1, outer.operationId(), outer.detailId());
    PerfProxy::PerfLogBegin(1, inner.operationId(), inner.detailId());
    PerfProxy::PerfLogEnd(1, inner.operationId(), inner.detailId());
    PerfProxy::PerfLogEnd(1, outer.operationId(), outer.detailId());
    PerfProxy::PerfLogEnd(1, outer.operationId(), outer.detailId()); // unmatched: ignored
    // The flag is global and cleanup() does not reset it, so it is switched off here for the tests
    // that follow.
    PerfProxy::g_perfToolEnabled = false;

    const QList<PerfProxy::PerfRecord> records = PerfProxy::records();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).operation, QStringLiteral("KTest::inner"));
    QCOMPARE(records.at(1).operation, QStringLiteral("KTest::outer"));
    QVERIFY(records.at(1).durationNs >= records.at(0).durationNs);
    PerfProxy::clearRecords();
    QVERIFY(PerfProxy::records().isEmpty());
}

void tst_HostRuntime::themeColorOrFallback_data()
{
    QTest::addColumn<QString>("themeClass");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QColor>("expected");

    // The fallback differs from the stored colour, so the result tells which of the two was
    // returned. It must stay the same colour that themeColorOrFallback() passes in.
    const QColor fallback(Qt::magenta);
    QTest::newRow("entry present") << QStringLiteral("KVeskLoadingTipsWidget")
                                   << QStringLiteral("descTextColor") << QColor(0x12, 0x34, 0x56);
    QTest::newRow("key absent") << QStringLiteral("KVeskLoadingTipsWidget")
                                << QStringLiteral("textColor") << fallback;
    QTest::newRow("class absent") << QStringLiteral("OtherWidget")
                                  << QStringLiteral("descTextColor") << fallback;
}

void tst_HostRuntime::themeColorOrFallback()
{
    QFETCH(QString, themeClass);
    QFETCH(QString, key);
    QFETCH(QColor, expected);

    KDrawHelper::setThemeColor(QStringLiteral("KVeskLoadingTipsWidget"),
                               QStringLiteral("descTextColor"), QColor(0x12, 0x34, 0x56));
    QCOMPARE(KDrawHelper::getColorFromTheme(themeClass, key, QColor(Qt::magenta)), expected);
}

void tst_HostRuntime::clickableLabelTakesThemeColor()
{
    const QString themeClass = QStringLiteral("KVeskLoadingTipsWidget");
    KDrawHelper::setThemeColor(themeClass, QStringLiteral("textColor"), QColor(Qt::red));
    KDrawHelper::setThemeColor(themeClass, QStringLiteral("descTextColor"), QColor(Qt::blue));

    KLiteClickableLabel label;
    // The colour before any theme is remembered, because a class without theme entries must leave
    // the palette as it was.
    const QColor before = label.palette().color(QPalette::WindowText);
    label.applyThemeClass(QStringLiteral("Unthemed"), false);
    QCOMPARE(label.palette().color(QPalette::WindowText), before);

    label.applyThemeClass(themeClass, false);
    // The class name is stored on the label as a property, which lets a later change of the text
    // key look up the colour again.
    QCOMPARE(label.property(KDrawHelper::ObjectThemeClassName).toString(), themeClass);
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::red));
    // Changing the key takes effect at once, without another applyThemeClass(): the label goes
    // from red (textColor) to blue (descTextColor), in both text roles of the palette.
    label.setCustomTextPropName(QStringLiteral("descTextColor"));
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::blue));
    QCOMPARE(label.palette().color(QPalette::Text), QColor(Qt::blue));
}

void tst_HostRuntime::clickableLabelUnderline_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("underlinedIdle");
    QTest::addColumn<bool>("underlinedHovered");

    QTest::newRow("none") << int(KLiteClickableLabel::NoUnderline) << false << false;
    QTest::newRow("hover") << int(KLiteClickableLabel::HoverUnderline) << false << true;
    QTest::newRow("always") << int(KLiteClickableLabel::AlwaysUnderline) << true << true;
}

void tst_HostRuntime::clickableLabelUnderline()
{
    QFETCH(int, mode);
    QFETCH(bool, underlinedIdle);
    QFETCH(bool, underlinedHovered);

    KLiteClickableLabel label;
    // Starting from the always mode makes the "none" and "hover" rows prove that an underline
    // already set is taken away again.
    label.setUnderlineMode(KLiteClickableLabel::AlwaysUnderline);
    label.setUnderlineMode(mode); // a later mode replaces an earlier one
    QCOMPARE(label.font().underline(), underlinedIdle);
    // The label is not shown, so no real pointer enters it. sendEvent() delivers the event before
    // it returns, and the font can be checked on the next line.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&label, &enter);
    QCOMPARE(label.font().underline(), underlinedHovered);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&label, &leave);
    QCOMPARE(label.font().underline(), underlinedIdle);
}

void tst_HostRuntime::clickableLabelHandCursorInHoverMode()
{
    KLiteClickableLabel label;
    // Hover cursor mode is on from the start; switching it off gives the arrow, and switching it
    // on brings the hand back.
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
    label.setHoverCursorMode(false);
    QCOMPARE(label.cursor().shape(), Qt::ArrowCursor);
    label.setHoverCursorMode(true);
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
}

void tst_HostRuntime::clickableLabelClick_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<int>("clicks");

    QTest::newRow("left inside") << true << int(Qt::LeftButton) << true << 1;
    QTest::newRow("left outside") << true << int(Qt::LeftButton) << false << 0;
    QTest::newRow("right inside") << true << int(Qt::RightButton) << true << 0;
    QTest::newRow("inactive") << false << int(Qt::LeftButton) << true << 0;
}

void tst_HostRuntime::clickableLabelClick()
{
    QFETCH(bool, active);
    QFETCH(int, button);
    QFETCH(bool, inside);
    QFETCH(int, clicks);

    KLiteClickableLabel label;
    label.resize(100, 20);
    label.setStateActive(active);
    QSignalSpy clicked(&label, &KLiteClickableLabel::clicked);
    // Only a release is sent, with no press before it, so the label decides on the release alone.
    // It is 100 wide, which puts x = 150 outside and x = 5 inside.
    QTest::mouseRelease(&label, Qt::MouseButton(button), {},
                        inside ? QPoint(5, 5) : QPoint(150, 5));
    QCOMPARE(clicked.count(), clicks);
}

void tst_HostRuntime::dpiScaledTruncates_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("expected");

    // At 120 dpi every design pixel is 1.25 screen pixels.
    QTest::newRow("40x40") << 40 << 40 << QSize(50, 50);
    // 30 x 22 scales to 37.5 x 27.5 and is cut to 37 x 27, where rounding would give 38 x 28. In
    // the next row 3.75 becomes 3, not 4.
    QTest::newRow("30x22") << 30 << 22 << QSize(37, 27);
    QTest::newRow("3x1") << 3 << 1 << QSize(3, 1);
    QTest::newRow("0x0") << 0 << 0 << QSize(0, 0);
}

void tst_HostRuntime::dpiScaledTruncates()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, expected);

    // The expected sizes hold only at 120 dpi, so a run with another setting stops here with a
    // hint instead of failing on odd numbers. The factor is 120 / 96 = 1.25.
    QVERIFY2(qFuzzyCompare(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 120.0),
             "run through CTest, which sets QT_FONT_DPI=120");
    QCOMPARE(KLiteStyle::scaleFactor(), 1.25);
    QCOMPARE(KLiteStyle::dpiScaledSize(width, height), expected);
    QCOMPARE(KLiteStyle::dpiScaledSize(QSize(width, height)), expected);
    // Only the sizes are cut to whole pixels; the single value keeps its fraction, so 30 gives
    // 37.5.
    QCOMPARE(KLiteStyle::dpiScaled(width), width * 1.25);
}

void tst_HostRuntime::iconFromRegisteredResource()
{
    const QString rcc = QStringLiteral(KVESK_TEST_RCC);
    // This miss must not be remembered: the same name has to be found as soon as the resource is
    // registered below.
    QVERIFY(KDrawHelper::loadIcon(QStringLiteral("kvesktest_probe")).isNull());
    QVERIFY2(QResource::registerResource(rcc), qPrintable(rcc));
    const QIcon icon = KDrawHelper::loadIcon(QStringLiteral("kvesktest_probe"));
    QVERIFY2(!icon.isNull(), "the registered icon was not found");
    QVERIFY(!icon.pixmap(16, 16).isNull());
    // Decoded once: every caller shares the first icon.
    QCOMPARE(KDrawHelper::loadIcon(QStringLiteral("kvesktest_probe")).cacheKey(), icon.cacheKey());
    QVERIFY(KDrawHelper::loadIcon(QStringLiteral("kvesktest_absent")).isNull());
    // unregisterResource() returns true only if nothing refers to the resource any more. The icon
    // is still alive here, so it must not hold on to the file's data.
    QVERIFY(QResource::unregisterResource(rcc));
    // The shared icon must not outlive its resource: after the removal the name has to give a null
    // icon again, although it was loaded before.
    QVERIFY(KDrawHelper::loadIcon(QStringLiteral("kvesktest_probe")).isNull());
}

KVESK_TEST_MAIN(tst_HostRuntime)
#include "tst_hostruntime.moc"
