// The two configuration documents: what a reply, a cached reply and the default document become,
// what is rejected without touching the tables or the stored version tag, and that malformed
// JSON of every kind is turned away without a crash.

#include "kvesktestenv.h"
#include "tipstestdata.h"

#include "carousel/kskillcarouselinfoprovider.h"
#include "data/kloadingtipssettings.h"
#include "data/kveskloadingtipsconfigloader.h"
#include "orvlite/kasyncscheduler.h"
#include "orvlite/kcoreapplication.h"
#include "orvlite/kxloggerlite.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace TipsTestData;

namespace {

// The tag init() puts in the store before each row. It differs from the tags the test documents
// carry (h1, h2, h3) and from the empty one, so finding it again proves that a rejected document
// left the store alone.
const QString kOldHash = QStringLiteral("old-hash");
constexpr int kSchedulerWaitMs = 10000;

// "app:id" for every record of a table, in key order then list order.
QStringList summary(const CarouselInfoTable& table)
{
    QStringList lines;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        // A key whose list is empty adds no line, so the summary cannot tell it from a missing
        // key. Where that matters, callers also check the bool the getter returns.
        for (const CarouselInfo& info : it.value())
            lines.append(it.key() + QLatin1Char(':') + QString::number(info.id));
    }
    return lines;
}

// The tag as stored once the scheduler's task has set it.
QString storedHash()
{
    // The tag is set by a task on the scheduler, so a read before that task has run could still
    // give the old tag. On a timeout the sentence returned equals no expected tag, and the
    // caller's comparison fails with the reason in its output.
    if (!KCoreApplication::instance()->asyncScheduler()->waitForDone(kSchedulerWaitMs))
        return QStringLiteral("(the tag was never stored)");
    return pluginSettings()->value(KLoadingTipsSettings::kHashValue).toString();
}

// The items are raw JSON text, so a row can also pass something that is no array. The tag is fixed
// at h1, which replyRecords() expects to find stored.
QByteArray replyWith(const QByteArray& items)
{
    return replyDocument(QStringLiteral("h1"), items);
}

} // namespace

// Every test but withinPeriod() builds its own loader, feeds it JSON text and reads the outcome
// back through the loader's getters, so no record passes from one row to the next. What the rows
// do share lies outside the loader: the stored version tag and the captured log lines.
class tst_ConfigParse : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init() before and cleanup() after every data row, not once per test function,
    // so each row starts with the old tag and no log lines.
    void init();
    void cleanup() { KveskTestEnv::resetStores(); }

    // QtTest finds the rows of a test through the slot of the same name with _data added, and
    // QFETCH finds a column by its name and type, so these have to change together.
    void replyRecords_data();
    void replyRecords();
    void recordTakesEveryField();
    void missingAndMistypedFields_data();
    void missingAndMistypedFields();
    void titlesAreBounded_data();
    void titlesAreBounded();
    void replyAcceptance_data();
    void replyAcceptance();
    void pictureSuffix_data();
    void pictureSuffix();
    void dates_data();
    void dates();
    void withinPeriod_data();
    void withinPeriod();
    void defaultDocument_data();
    void defaultDocument();
    void shippedDefaultDocument();
    void corpusIsNeverTakenOver_data();
    void corpusIsNeverTakenOver();
};

void tst_ConfigParse::init()
{
    // replyAcceptance() compares the whole list of info lines, so a line left over from an earlier
    // row would make it fail.
    KxLoggerLite::clearLines();
    pluginSettings()->setValue(KLoadingTipsSettings::kHashValue, kOldHash);
}

// Both expectation columns hold summary() lines. Records of type 1 are expected in the skill table
// and those of type 2 in the loading lists; a record with another type appears in neither.
void tst_ConfigParse::replyRecords_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QStringList>("skills");
    QTest::addColumn<QStringList>("loadings");

    // One item becomes one record for each application it names. The array says pdf, document,
    // spreadsheet, but the expected lines follow the key order of the table.
    QTest::newRow("three apps give three records")
        << QByteArray(R"([{"id": 7, "type": 1, "app": ["pdf", "document", "spreadsheet"]}])")
        << QStringList{"document:7", "pdf:7", "spreadsheet:7"} << QStringList();
    // A bare string is not taken as an array of one element.
    QTest::newRow("app a string gives none")
        << QByteArray(R"([{"id": 7, "type": 1, "app": "document"}])") << QStringList()
        << QStringList();
    QTest::newRow("app an empty array gives none")
        << QByteArray(R"([{"id": 7, "type": 2, "app": []}])") << QStringList() << QStringList();
    QTest::newRow("type 0 dropped") << QByteArray(R"([{"id": 7, "type": 0, "app": ["document"]}])")
                                    << QStringList() << QStringList();
    QTest::newRow("type 3 dropped") << QByteArray(R"([{"id": 7, "type": 3, "app": ["document"]}])")
                                    << QStringList() << QStringList();
    QTest::newRow("type missing dropped")
        << QByteArray(R"([{"id": 7, "app": ["document"]}])") << QStringList() << QStringList();
    // There is no conversion from text to number: "1" does not count as 1, so the record is
    // dropped just as if type were missing.
    QTest::newRow("type a string dropped")
        << QByteArray(R"([{"id": 7, "type": "1", "app": ["document"]}])") << QStringList()
        << QStringList();
    // The ids and the types are crossed, id 1 with type 2 and id 2 with type 1, so a parser that
    // chose the table by the wrong member would fail here.
    QTest::newRow("types go to their tables")
        << QByteArray(R"([{"id": 1, "type": 2, "app": ["pdf"]},
                          {"id": 2, "type": 1, "app": ["pdf"]}])")
        << QStringList{"pdf:2"} << QStringList{"pdf:1"};
    // Both the ids (5, 3) and list_order (9, 1) fall, so an ascending sort by either would turn
    // the expected order round.
    QTest::newRow("array order kept, not sorted")
        << QByteArray(R"([{"id": 5, "type": 2, "list_order": 9, "app": ["document"]},
                          {"id": 3, "type": 2, "list_order": 1, "app": ["document"]}])")
        << QStringList() << QStringList{"document:5", "document:3"};
    // Elements that are not objects cost only themselves; the record after them is still read.
    QTest::newRow("item not an object skipped")
        << QByteArray(R"([42, "x", null, {"id": 1, "type": 1, "app": ["pdf"]}])")
        << QStringList{"pdf:1"} << QStringList();
    QTest::newRow("items not an array read as empty")
        << QByteArray(R"({"id": 1, "type": 1, "app": ["pdf"]})") << QStringList() << QStringList();
    QTest::newRow("empty items") << QByteArray("[]") << QStringList() << QStringList();
}

void tst_ConfigParse::replyRecords()
{
    QFETCH(QByteArray, items);
    QFETCH(QStringList, skills);
    QFETCH(QStringList, loadings);

    KVeskLoadingTipsConfigLoader loader(nullptr);
    // This holds for the rows without any record too: a wrong item never turns a reply down, and
    // the tag h1 is stored all the same.
    QVERIFY2(loader.parseConfigReply(replyWith(items)), "a reply with code 200 is taken over");

    CarouselInfoTable skillTable;
    // The getter must return false when the table stays empty, not just leave it without records.
    QCOMPARE(loader.getSkillInfos(skillTable), !skills.isEmpty());
    QCOMPARE(summary(skillTable), skills);

    CarouselInfoTable loadingTable;
    // The loading lists are fetched for one application at a time, so the table is put together
    // again from the known ones. A record filed under a name outside knownAppTypes() would not
    // show up here.
    for (const QString& app : KSkillCarouselInfoProvider::knownAppTypes()) {
        QList<CarouselInfo> list;
        if (loader.getLoadingInfos(list, app))
            loadingTable.insert(app, list);
    }
    QCOMPARE(summary(loadingTable), loadings);
    QCOMPARE(storedHash(), QStringLiteral("h1"));
}

// The values are neither zero nor empty and differ from each other, so a field that is not read,
// or is filled from the wrong member, fails its own comparison.
void tst_ConfigParse::recordTakesEveryField()
{
    KVeskLoadingTipsConfigLoader loader(nullptr);
    const QByteArray items = R"([{"id": 42, "type": 2, "title": "Split the window",
        "url": "https://help.kvesk.example/split", "start_time": "2024-01-02 03:04:05",
        "end_time": "2031-12-30 23:59:58", "list_order": 6, "app": ["document", "pdf"],
        "pic_url": "http://127.0.0.1/pics/split.svg", "pic_id": "p-9"}])";
    QVERIFY(loader.parseConfigReply(replyWith(items)));

    // The item names two applications and must give two complete records that differ in app alone,
    // so both are held against the same values.
    for (const QString& app : QStringList{"document", "pdf"}) {
        QList<CarouselInfo> list;
        QVERIFY2(loader.getLoadingInfos(list, app), qPrintable(app));
        QCOMPARE(list.size(), 1);
        const CarouselInfo& info = list.first();
        QCOMPARE(info.app, app);
        QCOMPARE(info.id, 42);
        QCOMPARE(info.type, 2);
        QCOMPARE(info.title, QStringLiteral("Split the window"));
        QCOMPARE(info.url, QStringLiteral("https://help.kvesk.example/split"));
        // The text carries no time zone. A QDateTime built from a date and a time alone is local
        // time, so this also fixes that the dates are read as local time.
        QCOMPARE(info.startTime, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
        QCOMPARE(info.endTime, QDateTime(QDate(2031, 12, 30), QTime(23, 59, 58)));
        QCOMPARE(info.listOrder, 6);
        QCOMPARE(info.picUrl, QStringLiteral("http://127.0.0.1/pics/split.svg"));
        // The suffix has no member of its own in the document; it is derived from pic_url, here
        // the text after the last dot of split.svg.
        QCOMPARE(info.picSuffix, QStringLiteral("svg"));
        QCOMPARE(info.picId, QStringLiteral("p-9"));
        // This compares with the real clock, so the period written into the item has to enclose
        // the day on which the test runs.
        QVERIFY2(info.isWithinPeriod(), "now lies between 2024 and 2031");
    }
}

void tst_ConfigParse::missingAndMistypedFields_data()
{
    QTest::addColumn<QByteArray>("items");

    // Every row needs a valid type and app, because without them the item gives no record and
    // there would be nothing to inspect.
    QTest::newRow("only type and app") << QByteArray(R"([{"type": 2, "app": ["pdf"]}])");
    // Each of the other members has a wrong JSON type. The id "7" must come out as 0 and not as 7,
    // and a null URL must leave the suffix empty as well.
    QTest::newRow("mistyped") << QByteArray(
        R"([{"type": 2, "app": ["pdf"], "id": "7", "title": 5, "url": [], "start_time": 1,
            "end_time": {}, "list_order": "3", "pic_url": null, "pic_id": true}])");
    // Names are compared with their case, so "ID": 7 leaves the id at 0. The unknown member extra
    // is ignored.
    QTest::newRow("names differ in case only") << QByteArray(
        R"([{"type": 2, "app": ["pdf"], "ID": 7, "Title": "x", "URL": "u", "List_order": 3,
            "PIC_URL": "http://127.0.0.1/a.svg", "pic_Id": "p", "extra": 1}])");
}

// A member that is absent or of another type reads as zero or an empty string, never as the
// record's own defaults.
void tst_ConfigParse::missingAndMistypedFields()
{
    QFETCH(QByteArray, items);

    KVeskLoadingTipsConfigLoader loader(nullptr);
    QVERIFY(loader.parseConfigReply(replyWith(items)));
    QList<CarouselInfo> list;
    QVERIFY(loader.getLoadingInfos(list, QStringLiteral("pdf")));
    QCOMPARE(list.size(), 1);
    const CarouselInfo& info = list.first();
    QCOMPARE(info.id, 0);
    QCOMPARE(info.listOrder, 0);
    // QString compares a null and an empty string as equal, so these checks accept either.
    QCOMPARE(info.title, QString());
    QCOMPARE(info.url, QString());
    QVERIFY2(!info.startTime.isValid() && !info.endTime.isValid(), "no dates");
    QCOMPARE(info.picUrl, QString());
    QCOMPARE(info.picSuffix, QString());
    QCOMPARE(info.picId, QString());
}

void tst_ConfigParse::titlesAreBounded_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("kept");
    const QString limit(kMaxTitleLength, QLatin1Char('t'));
    // This character takes four bytes in UTF-8 and two QChars in a QString, a surrogate pair. The
    // limit counts QChars, so the pair uses up two places.
    const QString pair = QString::fromUtf8("\xF0\x9F\x93\x84");
    QTest::newRow("at the limit") << limit << limit;
    QTest::newRow("one past") << limit + QLatin1Char('x') << limit;
    QTest::newRow("3.5 MB") << QString(3500000, QLatin1Char('t')) << limit;
    // A character outside the 16-bit plane whose halves straddle the limit goes whole.
    QTest::newRow("pair across the limit")
        << limit.left(kMaxTitleLength - 1) + pair << limit.left(kMaxTitleLength - 1);
    // The prefix of kMaxTitleLength - 2 and the pair fill the limit exactly, so the pair stays and
    // only the x after it is cut.
    QTest::newRow("pair just inside") << limit.left(kMaxTitleLength - 2) + pair + QLatin1Char('x')
                                      << limit.left(kMaxTitleLength - 2) + pair;
}

void tst_ConfigParse::titlesAreBounded()
{
    QFETCH(QString, title);
    QFETCH(QString, kept);
    // QJsonDocument takes an array or an object at its top, not a lone string, so the title is
    // wrapped in an array and the brackets are cut off again. From ["tt"] remains "tt", quoted and
    // escaped as JSON needs it.
    const QByteArray text = QJsonDocument(QJsonArray{title}).toJson(QJsonDocument::Compact);
    const QByteArray quoted = text.mid(1, text.size() - 2);
    KVeskLoadingTipsConfigLoader loader(nullptr);
    QVERIFY(loader.parseConfigReply(
        replyWith(R"([{"id": 1, "type": 2, "app": ["document"], "title": )" + quoted + "}]")));
    QList<CarouselInfo> list;
    QVERIFY(loader.getLoadingInfos(list, QStringLiteral("document")));
    QCOMPARE(list.first().title, kept);

    // The bound has to hold on the second way in as well, where the title comes from the member
    // text of a default tip.
    QVERIFY(loader.parseDefaultConfig(R"({"data": [{"appName": "pdf", "skillTips": [{"text": )"
                                      + quoted + "}]}]}"));
    QVERIFY(loader.getDefaultSkillTips(list, QStringLiteral("pdf")));
    QCOMPARE(list.first().title, kept);
}

// The column hash is what the store must hold afterwards: the old tag for a rejected document, the
// document's own for an accepted one. The column lines is the complete info log of the parse.
void tst_ConfigParse::replyAcceptance_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("hash");

    const QStringList none;
    const QByteArray good = replyDocument(QStringLiteral("h2"), skillItems({"a"}));

    // This row and the next four have no object at the top and are turned down before a code is
    // read, so no line is logged. From "code missing" on there is an object, and the code read
    // from it is logged whether or not the reply is accepted.
    QTest::newRow("empty") << QByteArray() << false << none << kOldHash;
    QTest::newRow("not json") << QByteArray("code=200") << false << none << kOldHash;
    QTest::newRow("html error page")
        << QByteArray("<html><body><h1>502 Bad Gateway</h1></body></html>") << false << none
        << kOldHash;
    QTest::newRow("top-level array")
        << QByteArray(R"([{"code": 200}])") << false << none << kOldHash;
    // The same document is accepted whole in the row "code 200", so the cut alone accounts for the
    // refusal.
    QTest::newRow("truncated") << good.left(good.size() / 2) << false << none << kOldHash;
    // An absent code reads as 0. The tag h2 is present and must still not replace the old one.
    QTest::newRow("code missing") << QByteArray(R"({"data": {"ver_hash": "h2", "items": []}})")
                                  << false << QStringList{"parse cfg data  code=0"} << kOldHash;
    QTest::newRow("code 500") << QByteArray(
        R"({"code": 500, "data": {"ver_hash": "h2", "items": []}})")
                              << false << QStringList{"parse cfg data  code=500"} << kOldHash;
    QTest::newRow("code a string")
        << QByteArray(R"({"code": "200", "data": {"ver_hash": "h2", "items": []}})") << false
        << QStringList{"parse cfg data  code=0"} << kOldHash;
    QTest::newRow("code 200") << good << true << QStringList{"parse cfg data  code=200"}
                              << QStringLiteral("h2");
    QTest::newRow("empty items store the tag")
        << QByteArray(R"({"code": 200, "data": {"ver_hash": "h3", "items": []}})") << true
        << QStringList{"parse cfg data  code=200"} << QStringLiteral("h3");
    // The code alone decides on acceptance. Without data the tag reads as empty, and that empty
    // tag does overwrite the old one.
    QTest::newRow("no data stores an empty tag")
        << QByteArray(R"({"code": 200})") << true << QStringList{"parse cfg data  code=200"}
        << QString();
}

void tst_ConfigParse::replyAcceptance()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, accepted);
    QFETCH(QStringList, lines);
    QFETCH(QString, hash);

    KVeskLoadingTipsConfigLoader loader(nullptr);
    QCOMPARE(loader.parseConfigReply(document), accepted);
    QCOMPARE(infoLines(), lines);
    QCOMPARE(storedHash(), hash);
    QVERIFY2(warningLines().isEmpty(), "the parse itself warns about nothing");
    CarouselInfoTable skills;
    // Accepted rows are left out, since some of them carry no items and then the getter returns
    // false as well.
    if (!accepted)
        QVERIFY2(!loader.getSkillInfos(skills), "a rejected reply adds no record");
}

void tst_ConfigParse::pictureSuffix_data()
{
    QTest::addColumn<QString>("picUrl");
    QTest::addColumn<QString>("suffix");

    // Both texts go through fromUtf8() because one row expects a suffix outside ASCII.
    const auto row = [](const char* name, const char* picUrl, const char* suffix) {
        QTest::newRow(name) << QString::fromUtf8(picUrl) << QString::fromUtf8(suffix);
    };
    row("plain", "https://cdn.example.com/p/tip.svg", "svg");
    // Only the path counts: the .gif in the query must not win over the PNG, which also keeps its
    // capitals.
    row("query ignored, case kept", "http://127.0.0.1/p/tip.PNG?x=1.gif", "PNG");
    // The last segment, tip, has no dot, so the dot of v1.2 must not yield "2/tip".
    row("dot in an earlier segment only", "http://127.0.0.1/v1.2/tip", "");
    row("last dot counts", "http://127.0.0.1/p/a.b.svg", "svg");
    row("fragment ignored", "http://127.0.0.1/p/tip.svg#part.png", "svg");
    // %2E is a dot, so the path is decoded before the dot is looked for.
    row("decoded path", "http://127.0.0.1/p/tip%2Ejpg", "jpg");
    row("folder path", "http://127.0.0.1/p.d/", "");
    row("trailing dot", "http://127.0.0.1/p/tip.", "");
    row("no path", "http://127.0.0.1", "");
    // With no path at all, neither com from the host nor b from the query may pass for a suffix.
    row("dot in the host only", "http://example.com?a.b", "");
    // %2F becomes a slash that separates segments, so the last one is b, which has no dot.
    row("decoded slash", "http://127.0.0.1/p/a.svg%2Fb", "");
    row("decoded unicode", "http://127.0.0.1/p/tip.%C3%A9", "\u00e9");
    // The bracket is never closed, so the host is invalid. The suffix is expected all the same,
    // which a reader that gives up on an invalid QUrl would not deliver.
    row("host QUrl refuses", "http://[::1/p/tip.svg", "svg");
    row("port", "http://127.0.0.1:8080/p/tip.svg", "svg");
    // No slash follows the host and port, so .c belongs to them and not to a path.
    row("letters after the port", "http://h:80x.c", "");
    row("other scheme", "ftp://127.0.0.1/p/tip.svg", "svg");
    row("relative", "p/tip.svg", "svg");
    row("no url", "", "");
}

void tst_ConfigParse::pictureSuffix()
{
    QFETCH(QString, picUrl);
    QFETCH(QString, suffix);

    KVeskLoadingTipsConfigLoader loader(nullptr);
    // The URL is pasted into the JSON text without escaping, so a new row must not contain a quote
    // or a backslash.
    const QByteArray items
        = R"([{"id": 1, "type": 2, "app": ["pdf"], "pic_url": ")" + picUrl.toUtf8() + R"("}])";
    QVERIFY(loader.parseConfigReply(replyWith(items)));
    QList<CarouselInfo> list;
    QVERIFY(loader.getLoadingInfos(list, QStringLiteral("pdf")));
    QCOMPARE(list.first().picSuffix, suffix);
}

void tst_ConfigParse::dates_data()
{
    // This is raw JSON with its own quotes, which lets one row pass a number in place of a string.
    QTest::addColumn<QByteArray>("startTime");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("expected format")
        << QByteArray(R"("2024-03-05 14:07:09")")
        << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::LocalTime);
    QTest::newRow("empty") << QByteArray(R"("")") << QDateTime();
    QTest::newRow("letter T") << QByteArray(R"("2024-03-05T14:07:09")") << QDateTime();
    QTest::newRow("date only") << QByteArray(R"("2024-03-05")") << QDateTime();
    QTest::newRow("day first") << QByteArray(R"("05-03-2024 14:07:09")") << QDateTime();
    QTest::newRow("a number") << QByteArray("1709647629") << QDateTime();
    // The text has the right form, but February 2024 ends on the 29th; the date must be invalid
    // and not roll over into March.
    QTest::newRow("no such day") << QByteArray(R"("2024-02-30 10:00:00")") << QDateTime();
}

void tst_ConfigParse::dates()
{
    QFETCH(QByteArray, startTime);
    QFETCH(QDateTime, expected);

    KVeskLoadingTipsConfigLoader loader(nullptr);
    // The end lies far in the future, so only the start time decides what isWithinPeriod() returns
    // below.
    const QByteArray items = R"([{"id": 1, "type": 2, "app": ["pdf"], "start_time": )" + startTime
                             + R"(, "end_time": "2099-01-01 00:00:00"}])";
    QVERIFY(loader.parseConfigReply(replyWith(items)));
    QList<CarouselInfo> list;
    QVERIFY(loader.getLoadingInfos(list, QStringLiteral("pdf")));
    QCOMPARE(list.first().startTime.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(list.first().startTime, expected);
    // An invalid start is never within the period, even though the end has not come yet; the one
    // valid start, in 2024, is long past.
    QCOMPARE(list.first().isWithinPeriod(), expected.isValid());
}

void tst_ConfigParse::withinPeriod_data()
{
    // Offsets are in seconds from now. An offset whose valid flag is false goes unused and is
    // there only to fill the column.
    QTest::addColumn<int>("startOffsetS");
    QTest::addColumn<int>("endOffsetS");
    QTest::addColumn<bool>("validStart");
    QTest::addColumn<bool>("validEnd");
    QTest::addColumn<bool>("within");

    QTest::newRow("started 1 s ago, ends in 1 s") << -1 << 1 << true << true << true;
    QTest::newRow("ended 1 s ago") << -2 << -1 << true << true << false;
    QTest::newRow("starts in 1 s") << 1 << 2 << true << true << false;
    // A missing bound does not mean an open end: without a start, or without an end, the record is
    // outside its period.
    QTest::newRow("no start") << -1 << 1 << false << true << false;
    QTest::newRow("no end") << -1 << 1 << true << false << false;
}

void tst_ConfigParse::withinPeriod()
{
    QFETCH(int, startOffsetS);
    QFETCH(int, endOffsetS);
    QFETCH(bool, validStart);
    QFETCH(bool, validEnd);
    QFETCH(bool, within);

    // It is taken once, so both bounds are measured from the same instant. isWithinPeriod() has no
    // argument and looks at the clock itself a moment later, so the first row has one second
    // before its end passes.
    const QDateTime now = QDateTime::currentDateTime();
    CarouselInfo info;
    // Otherwise the date stays as the record is created, and the last two rows rely on that being
    // an invalid date.
    if (validStart)
        info.startTime = now.addSecs(startOffsetS);
    if (validEnd)
        info.endTime = now.addSecs(endOffsetS);
    QCOMPARE(info.isWithinPeriod(), within);
}

void tst_ConfigParse::defaultDocument_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("accepted");
    // "app:[title][title]" for each application asked about afterwards; "app:-" for none.
    QTest::addColumn<QStringList>("tips");

    // defaultDocument() loads a tip titled kept before every row, so a rejected document must
    // leave exactly this behind.
    const QStringList untouched{"pdf:[kept]"};
    QTest::newRow("groups in order")
        << QByteArray(R"({"data": [
               {"appName": "document", "skillTips": [{"text": "a", "url": "u"}, {"text": "b"}]},
               {"appName": "pdf", "skillTips": [{"text": "c"}]}]})")
        << true << QStringList{"document:[a][b]", "pdf:[c]", "spreadsheet:-"};
    // The second group replaces the first instead of adding to it, so "first" is gone.
    QTest::newRow("repeated appName: the later group wins")
        << QByteArray(R"({"data": [
               {"appName": "pdf", "skillTips": [{"text": "first"}]},
               {"appName": "pdf", "skillTips": [{"text": "second"}, {"text": "third"}]}]})")
        << true << QStringList{"pdf:[second][third]"};
    // "pdf:" with nothing after the colon means that the application is found with an empty list,
    // unlike "pdf:-", where it is not found.
    QTest::newRow("no skillTips stores an empty list")
        << QByteArray(R"({"data": [{"appName": "pdf"}]})") << true << QStringList{"pdf:"};
    // The empty brackets stand for one tip with an empty title, so a tip without text is kept and
    // not skipped.
    QTest::newRow("tip without text has an empty title")
        << QByteArray(R"({"data": [{"appName": "pdf", "skillTips": [{"url": "u"}]}]})") << true
        << QStringList{"pdf:[]"};
    QTest::newRow("data an object")
        << QByteArray(R"({"data": {"appName": "pdf"}})") << false << untouched;
    QTest::newRow("data missing") << QByteArray("{}") << false << untouched;
    QTest::newRow("top-level array") << QByteArray(R"([{"data": []}])") << false << untouched;
    QTest::newRow("truncated") << QByteArray(R"({"data": [{"appName": "pdf", "skil)") << false
                               << untouched;
}

void tst_ConfigParse::defaultDocument()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, accepted);
    QFETCH(QStringList, tips);

    KVeskLoadingTipsConfigLoader loader(nullptr);
    QVERIFY(loader.parseDefaultConfig(
        R"({"data": [{"appName": "pdf", "skillTips": [{"text": "kept"}]}]})"));
    QCOMPARE(loader.parseDefaultConfig(document), accepted);

    for (const QString& expected : tips) {
        // The first section is the application and everything after the first colon the titles:
        // "document:[a][b]" gives document and [a][b].
        const QString app = expected.section(QLatin1Char(':'), 0, 0);
        const QString titles = expected.section(QLatin1Char(':'), 1);
        QList<CarouselInfo> list;
        const bool found = loader.getDefaultSkillTips(list, app);
        if (titles == QLatin1String("-")) {
            QVERIFY2(!found, qPrintable(app + " has no tips"));
            continue;
        }
        QVERIFY2(found, qPrintable(app));
        QStringList got;
        for (const CarouselInfo& info : list) {
            QCOMPARE(info.app, app);
            // Default tips keep an id of -1, unlike reply records, where a missing id reads as 0.
            QCOMPARE(info.id, -1);
            QVERIFY2(!info.startTime.isValid(), "default tips have no period");
            // The brackets keep titles apart once they are joined: [a][b] differs from [ab], and
            // an empty title still shows as [].
            got.append(QLatin1Char('[') + info.title + QLatin1Char(']'));
        }
        QCOMPARE(got.join(QString()), titles);
    }
}

// The file in the source tree has to keep up with knownAppTypes(): an application added there
// fails here until the document gives it at least three tips, each with a title and an https link.
void tst_ConfigParse::shippedDefaultDocument()
{
    const QByteArray document
        = readFile(QStringLiteral(KVESK_SOURCE_DIR "/res/loadingtips_default.json"));
    KVeskLoadingTipsConfigLoader loader(nullptr);
    QVERIFY2(loader.parseDefaultConfig(document), "the shipped default document parses");
    for (const QString& app : KSkillCarouselInfoProvider::knownAppTypes()) {
        QList<CarouselInfo> list;
        QVERIFY2(loader.getDefaultSkillTips(list, app), qPrintable(app + " has default tips"));
        QVERIFY2(list.size() >= 3, qPrintable(app + " has several tips"));
        for (const CarouselInfo& info : list) {
            QVERIFY2(!info.title.isEmpty(), qPrintable(app));
            QVERIFY2(info.url.startsWith(QLatin1String("https://")), qPrintable(info.url));
        }
    }
}

void tst_ConfigParse::corpusIsNeverTakenOver_data()
{
    QTest::addColumn<QString>("file");

    const QDir corpus(QStringLiteral(KVESK_JSON_TEST_SUITE_DIR "/test_parsing"));
    // QSKIP in a data slot skips the whole test, so a machine without the corpus reports a skip
    // and not a failure.
    if (!corpus.exists())
        QSKIP("the JSON parsing test suite corpus is not installed here");
    // Malformed and odd documents, deep nesting, other encodings, and valid JSON that is not a
    // tips document: none of them is a reply with code 200 or a default document.
    const char* const files[] = {
        "n_structure_100000_opening_arrays.json",
        "n_structure_open_object.json",
        "n_object_trailing_comma.json",
        "n_structure_null-byte-outside-string.json",
        "n_string_unescaped_newline.json",
        "n_structure_UTF8_BOM_no_data.json",
        "i_structure_500_nested_arrays.json",
        "i_string_UTF-16LE_with_BOM.json",
        "i_string_invalid_utf-8.json",
        "y_object_duplicated_key.json",
        "y_object_long_strings.json",
        "y_structure_lonely_int.json",
    };
    // Only the path goes into the row. The file is opened in the test, so a listed name that the
    // corpus lacks fails its own row.
    for (const char* file : files)
        QTest::newRow(file) << corpus.filePath(QLatin1String(file));
}

void tst_ConfigParse::corpusIsNeverTakenOver()
{
    QFETCH(QString, file);

    QFile input(file);
    QVERIFY2(input.open(QIODevice::ReadOnly), qPrintable(file));
    const QByteArray document = input.readAll();

    KVeskLoadingTipsConfigLoader loader(nullptr);
    QVERIFY2(!loader.parseConfigReply(document), "not a tips reply");
    QVERIFY2(!loader.parseDefaultConfig(document), "not a default document");
    CarouselInfoTable skills;
    QVERIFY(!loader.getSkillInfos(skills));
    // Neither parser may have queued a new tag. storedHash() waits for the scheduler first, so a
    // late write would be seen too.
    QCOMPARE(storedHash(), kOldHash);
}

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included below
// it; without that its meta-object would be missing at link time.
KVESK_TEST_MAIN(tst_ConfigParse)
#include "tst_configparse.moc"
