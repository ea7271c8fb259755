// kvesk-tips check, run as staged: the reason it reports for documents with one fault each, the
// warnings that leave an entry shown, the documents it passes, the ones it rejects, the size
// each of the module's paths takes, usage errors, and the embedded service's sample as served.

#include "kvesktestenv.h"
#include "loopbackserver.h"
#include "tipstool.h"

#include "ktipscontent.h"
#include "ktipsservice.h"
#include "ui/kveskscrolllabel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace TipsTool;

namespace {

// "index id tip app reason" of every fault (or warning), "-" for what it does not carry.
QStringList signatures(const QJsonObject& report, const char* kind = "faults")
{
    // Five fields with fixed places make a finding comparable as one string. Index 1, id 7 and
    // reason "bad-type" without tip or app give "1 7 - - bad-type". An id that is not a number
    // prints as "-", the same as a missing one, so a row with a string id expects "-" there.
    QStringList list;
    const QJsonArray faults = report.value(QLatin1String(kind)).toArray();
    for (const QJsonValue& value : faults) {
        const QJsonObject fault = value.toObject();
        const QJsonValue id = fault.value(QLatin1String("id"));
        list << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(fault.contains(QLatin1String("index"))
                             ? QString::number(fault.value(QLatin1String("index")).toInt())
                             : QStringLiteral("-"))
                    .arg(id.isDouble() ? QString::number(id.toInt()) : QStringLiteral("-"))
                    .arg(fault.contains(QLatin1String("tip"))
                             ? QString::number(fault.value(QLatin1String("tip")).toInt())
                             : QStringLiteral("-"))
                    .arg(fault.value(QLatin1String("app")).toString(QStringLiteral("-")),
                         fault.value(QLatin1String("reason")).toString());
    }
    return list;
}

QStringList messages(const QJsonObject& report, const char* kind)
{
    QStringList list;
    const QJsonArray findings = report.value(QLatin1String(kind)).toArray();
    for (const QJsonValue& value : findings)
        list << value.toObject().value(QLatin1String("message")).toString();
    return list;
}

// One row of oneFault. The members are filled by position in braces, so a new member belongs at
// the end with a default, as said has, or the rows stop meaning what they say.
struct FaultCase
{
    QByteArray document;
    // Put after "check", the file and --json on the command line.
    QStringList options;
    QString expected; // signature of the one fault
    QString said = {}; // a part of its message, when it matters
};

// One row of warnings. The expected signatures need not be the complete list, since a small
// document also draws warnings about application types it has no entries for.
struct WarningCase
{
    QByteArray document;
    QStringList expected; // signatures among the warnings
    QString absent;       // a reason that must not be warned about
};

// A reply padded to the given size with white space, which the parse passes over.
QByteArray paddedReply(int size)
{
    QByteArray bytes = reply({loadingItem(1)});
    // The size must be at least the length of the one-item reply for the result to come out
    // exactly that long. The padding goes after the closing brace, so the content is the same at
    // each size and only the length is tested.
    bytes.append(QByteArray(size - bytes.size(), ' '));
    return bytes;
}

} // namespace

// QTest::addColumn and QFETCH carry the rows through QVariant, which needs both structs declared
// as metatypes. The macro has to stand outside a namespace.
Q_DECLARE_METATYPE(FaultCase)
Q_DECLARE_METATYPE(WarningCase)

class tst_KveskTipsCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    // Qt Test calls each _data slot before the test of the same name and then runs the test once
    // for each row it added.
    void oneFault_data();
    void oneFault();
    void warnings_data();
    void warnings();
    void clean_data();
    void clean();
    void rejected_data();
    void rejected();
    void appFilter();
    void picturesAndLinks_data();
    void picturesAndLinks();
    void titleBesideItsPicture_data();
    void titleBesideItsPicture();
    void sizePerPath_data();
    void sizePerPath();
    void usage_data();
    void usage();
    void onlyItsOwnWords();

    void sampleAsServed();
    void shippedDefaultDocumentFits();
    void urlInputBounded();

private:
    // Private and not a slot, so Qt Test does not take it for a test.
    TipsTool::Result check(const QByteArray& document, const QStringList& options);

    // Holds the documents the tests write, and is removed together with its content when the test
    // object goes.
    QTemporaryDir m_dir;
};

void tst_KveskTipsCheck::initTestCase()
{
    // Later tests and usage_data write into this folder, so a failure here stops the run before
    // they give misleading results.
    QVERIFY2(m_dir.isValid(), "no temporary folder");
}

TipsTool::Result tst_KveskTipsCheck::check(const QByteArray& document, const QStringList& options)
{
    // The same file is overwritten at each call, which works because a run is over before the next
    // document is written. A test that needs two documents side by side must name its own files,
    // as usage_data does.
    const QString path = m_dir.filePath(QStringLiteral("tips.json"));
    // A default Result has finished false, so a failed write ends in the caller's first QVERIFY2
    // instead of passing as a run.
    if (!TipsTool::writeFile(path, document))
        return TipsTool::Result();
    return TipsTool::run(QStringList{QStringLiteral("check"), path, QStringLiteral("--json")}
                         + options);
}

void tst_KveskTipsCheck::oneFault_data()
{
    QTest::addColumn<FaultCase>("row");
    // The good entry keeps a strip showing something. Without it the report would also carry a
    // fault about nothing being shown, and the rows could not expect exactly one.
    const QJsonObject good = loadingItem(1);
    // Puts the faulty entry at index 1. With id 7 on it and id 1 on the good one, a signature that
    // begins with "1 7" proves that index and id were not swapped and that the right entry was
    // blamed.
    const auto second = [&good](const QJsonObject& faulty) {
        return reply(QJsonArray{good, faulty});
    };

    // An entry that is no object has no id to report, so only its position names it.
    QTest::newRow("item not an object")
        << FaultCase{reply(QJsonArray{good, QStringLiteral("tip")}), {}, "1 - - - not-object"};
    QTest::newRow("type as a string")
        << FaultCase{second(with(loadingItem(7), "type", "2")), {}, "1 7 - - bad-type"};
    QTest::newRow("type 3") << FaultCase{
        second(with(loadingItem(7), "type", 3)), {}, "1 7 - - bad-type"};
    QTest::newRow("type missing") << FaultCase{
        second(without(loadingItem(7), "type")), {}, "1 7 - - bad-type"};
    QTest::newRow("app a string") << FaultCase{
        second(with(loadingItem(7), "app", "document")), {}, "1 7 - - app-not-array"};
    QTest::newRow("app empty") << FaultCase{
        second(with(loadingItem(7), "app", QJsonArray())), {}, "1 7 - - app-empty"};
    // The known application does not excuse the unknown one beside it. The fault carries the
    // offending name in its fourth field, where most entry faults leave a dash.
    QTest::newRow("skill tip for an unknown application") << FaultCase{
        second(with(skillItem(7), "app",
                    QJsonArray{QStringLiteral("spreadsheet"), QStringLiteral("writer")})),
        {},
        "1 7 - writer unknown-app"};
    QTest::newRow("empty title") << FaultCase{
        second(with(loadingItem(7), "title", "")), {}, "1 7 - - empty-title"};
    QTest::newRow("skill tip with an empty title")
        << FaultCase{second(with(skillItem(7), "title", "")), {}, "1 7 - - empty-title"};
    QTest::newRow("start missing")
        << FaultCase{second(without(loadingItem(7), "start_time")), {}, "1 7 - - start-missing"};
    QTest::newRow("end missing") << FaultCase{
        second(without(loadingItem(7), "end_time")), {}, "1 7 - - end-missing"};
    QTest::newRow("start with a T")
        << FaultCase{second(with(loadingItem(7), "start_time",
                                 stamp(-kDay).replace(QLatin1Char(' '), QLatin1Char('T')))),
                     {},
                     "1 7 - - start-format"};
    // A number as a date is reported as a format fault of that date, unlike a number as a title
    // further down, which is reported as wrong-type.
    QTest::newRow("end as a number")
        << FaultCase{second(with(loadingItem(7), "end_time", 20300101)), {}, "1 7 - - end-format"};
    // At the present time this window has not begun and its end has passed as well. Only the order
    // of the two dates may be reported, so one entry does not yield three faults.
    QTest::newRow("end before start") << FaultCase{
        second(with(with(loadingItem(7), "start_time", stamp(kDay)), "end_time", stamp(-kDay))),
        {},
        "1 7 - - end-before-start"};
    QTest::newRow("window over") << FaultCase{
        second(
            with(with(loadingItem(7), "start_time", stamp(-2 * kDay)), "end_time", stamp(-kDay))),
        {},
        "1 7 - - window-over"};
    // The start moves to 43200 seconds ahead, still before the end that loadingItem sets at one
    // day ahead. The window is valid and merely lies in the future.
    QTest::newRow("window not yet begun") << FaultCase{
        second(with(loadingItem(7), "start_time", stamp(kDay / 2))), {}, "1 7 - - not-yet-begun"};
    // The window of the second entry ends one day from now, so it is over when judged two days
    // ahead. The first entry is extended to ten days to stay open at that time and keep the report
    // to one fault.
    QTest::newRow("window over at --at")
        << FaultCase{reply({with(good, "end_time", stamp(10 * kDay)), loadingItem(7)}),
                     {QStringLiteral("--at"), stamp(2 * kDay)},
                     "1 7 - - window-over"};
    QTest::newRow("title a number") << FaultCase{second(with(loadingItem(7), "title", 42)),
                                                 {},
                                                 "1 7 - - wrong-type",
                                                 "found a number (42) where a string was expected"};
    // The message has to name the element by its position as well as its value, because the
    // signature only leads to the entry.
    QTest::newRow("app element a number")
        << FaultCase{second(with(loadingItem(7), "app", QJsonArray{5, "document"})),
                     {},
                     "1 7 - - wrong-type",
                     "\"app\" element 0: found a number (5) where a string was expected"};
    // Entry 1 has the same array as in the row above, yet asking about document alone must not
    // report its number, since the entry is still shown there. The third entry adds a fault that
    // does concern document, which proves the filter does not simply silence the report.
    QTest::newRow("app element a number, --app of its other element")
        << FaultCase{reply({good, with(loadingItem(7), "app", QJsonArray{5, "document"}),
                            with(loadingItem(8), "title", "")}),
                     {"--app", "document"},
                     "2 8 - - empty-title"};
    // The unknown application here is an empty string, and the fault carries no app field for it:
    // the fourth place is a dash, where "writer" was named.
    QTest::newRow("app element an empty string") << FaultCase{
        second(with(loadingItem(7), "app", QJsonArray{"document", ""})), {}, "1 7 - - unknown-app"};
    // A missing "data" is treated like an empty list of items and not like a malformed one; the
    // row for empty items expects the same reason.
    QTest::newRow("no data") << FaultCase{
        QByteArray("{\"code\": 200}"), {}, "- - - - no-items", "no strip shows anything"};
    QTest::newRow("data a string")
        << FaultCase{QByteArray("{\"code\": 200, \"data\": \"x\"}"), {}, "- - - - data-not-object"};
    QTest::newRow("items an object")
        << FaultCase{QByteArray("{\"code\": 200, \"data\": {\"items\": {}}}"),
                     {},
                     "- - - - items-not-array",
                     "found an object ({}) where an array was expected"};
    QTest::newRow("items empty") << FaultCase{reply({}), {}, "- - - - no-items"};
    // The only entry is fine but belongs to document. The fault concerns the strip as a whole, so
    // it has an application and no index.
    QTest::newRow("nothing for the application asked for")
        << FaultCase{reply({loadingItem(1)}), {"--app", "pdf"}, "- - - pdf nothing-shown"};

    // For default documents the first field is the group and the third the tip within it, both
    // counted from 0. The tip without text is the second one of the second group, hence "1 - 1
    // pdf".
    QTest::newRow("default: tip without text")
        << FaultCase{defaultDocument({group("document", {"a"}), group("pdf", {"b", QString()})}),
                     {},
                     "1 - 1 pdf empty-title"};
    QTest::newRow("default: tip not an object") << FaultCase{
        defaultDocument({QJsonObject{{"appName", "pdf"}, {"skillTips", QJsonArray{"b"}}},
                         group("document", {"a"})}),
        {},
        "0 - 0 pdf not-object"};
    QTest::newRow("default: text a number") << FaultCase{
        defaultDocument(
            {QJsonObject{{"appName", "pdf"}, {"skillTips", QJsonArray{QJsonObject{{"text", 3}}}}},
             group("document", {"a"})}),
        {},
        "0 - 0 pdf wrong-type"};
    QTest::newRow("default: group not an object")
        << FaultCase{defaultDocument({group("pdf", {"a"}), 7}), {}, "1 - - - not-object"};
    // The blame falls on the earlier group, index 0, because the later one for the same
    // application takes its place.
    QTest::newRow("default: group of the same application later") << FaultCase{
        defaultDocument({group("pdf", {"a"}), group("pdf", {"b"})}), {}, "0 - - pdf replaced"};
    QTest::newRow("default: unknown application")
        << FaultCase{defaultDocument({group("pdf", {"a"}), group("writer", {"b"})}),
                     {},
                     "1 - - writer unknown-app"};
    // The group has no tips either, but without a name there is no strip they could be missing
    // from, so only the name is reported.
    QTest::newRow("default: group without appName") << FaultCase{
        defaultDocument({QJsonObject{{"skillTips", QJsonArray()}}, group("pdf", {"a"})}),
        {},
        "0 - - - app-missing"};
    QTest::newRow("default: group without tips") << FaultCase{
        defaultDocument({group("pdf", {}), group("document", {"a"})}), {}, "0 - - pdf no-tips"};
    // Without groups the reason is nothing-shown, whereas a service reply without items gives
    // no-items.
    QTest::newRow("default: no groups")
        << FaultCase{defaultDocument({}), {}, "- - - - nothing-shown"};
}

void tst_KveskTipsCheck::oneFault()
{
    QFETCH(FaultCase, row);
    const TipsTool::Result result = check(row.document, row.options);
    QVERIFY2(result.finished, result.describe());
    // Code 1 stands for a document that was accepted but has faults. The other tests here expect 0
    // when there are none, 2 when the document is rejected and 3 when the command could not run.
    QVERIFY2(result.exitCode == 1, result.describe());
    QVERIFY2(result.report.value(QLatin1String("accepted")).toBool(), result.describe());
    // The complete list is compared, so a row also fails when its fault brings a second one along.
    QCOMPARE(signatures(result.report), QStringList{row.expected});
    if (!row.said.isEmpty()) {
        // Taking the first message is possible only because the comparison above has already left
        // the test unless there is exactly one fault.
        QVERIFY2(messages(result.report, "faults").first().contains(row.said), result.describe());
    }
    // No row for an application type without a name.
    QVERIFY2(!result.report.value(QLatin1String("applications")).toObject().contains(QString()),
             result.describe());
}

void tst_KveskTipsCheck::warnings_data()
{
    QTest::addColumn<WarningCase>("row");
    const QJsonObject good = loadingItem(1);

    // Of two entries with the same id the warning goes to the later one, index 1. The title is
    // changed so that the two differ in something other than their place.
    QTest::newRow("ids shared, a suffix with an underscore")
        << WarningCase{reply({skillItem(1), with(skillItem(1), "title", "other"),
                              with(skillItem(2), "pic_url", "https://p.example/tip.sv_g")}),
                       {"1 1 - - duplicate-id", "2 2 - - picture-suffix"},
                       QString()};
    QTest::newRow("picture suffix of 11 characters") << WarningCase{
        reply({good, with(loadingItem(7), "pic_url", "https://p.example/tip.abcdefghijk")}),
        {"1 7 - - picture-suffix"},
        QString()};
    // A string id and a missing id are both no number. If they were counted as equal, or as 0, the
    // two entries would be called duplicates of each other, which the last field rules out.
    QTest::newRow("id a string, then an entry without id") << WarningCase{
        reply({good, with(loadingItem(2), "id", "13"), without(loadingItem(3), "id")}),
        {"1 - - - wrong-type"},
        "duplicate-id"};
    QTest::newRow("link a number") << WarningCase{
        reply({good, with(loadingItem(2), "url", 5)}), {"1 2 - - wrong-type"}, QString()};
    QTest::newRow("title of 110 characters")
        << WarningCase{reply({good, with(loadingItem(2), "title", QString(110, QLatin1Char('w')))}),
                       {"1 2 - - title-too-wide"},
                       QString()};
    // A default tip has no id, so group 0, tip 0 and the application name identify it.
    QTest::newRow("default tip of 110 characters")
        << WarningCase{defaultDocument({group("pdf", {QString(110, QLatin1Char('w'))})}),
                       {"0 - 0 pdf title-too-wide"},
                       QString()};
    // The two entries serve document and spreadsheet. The strips of the other two types stay
    // empty, which is worth a warning but leaves the exit code at 0.
    QTest::newRow("an application type without entries")
        << WarningCase{reply({good, skillItem(2)}),
                       {"- - - pdf empty-strip", "- - - presentation empty-strip"},
                       QString()};
    // 4608 * 1024 is 4718592 bytes, above the 4 MiB that sizePerPath expects to pass without a
    // warning and below the 8 MiB it expects to be the limit.
    QTest::newRow("4.5 MiB: not through Qt's path")
        << WarningCase{paddedReply(4608 * 1024), {"- - - - qt-too-large"}, QString()};
}

void tst_KveskTipsCheck::warnings()
{
    QFETCH(WarningCase, row);
    const TipsTool::Result result = check(row.document, {});
    QVERIFY2(result.finished && result.exitCode == 0, result.describe());
    QCOMPARE(signatures(result.report), QStringList());
    const QStringList warned = signatures(result.report, "warnings");
    // Only presence is tested. Warnings such as empty-strip come up beside the expected ones in
    // rows whose entries serve few application types.
    for (const QString& expected : qAsConst(row.expected))
        QVERIFY2(warned.contains(expected), result.describe());
    // The whole output is searched and not just the list of warnings, so the reason may not turn
    // up in another part of the report either.
    if (!row.absent.isEmpty())
        QVERIFY2(!result.out.contains(row.absent.toUtf8()), result.describe());

    // Every entry of the document stays shown.
    int entries = 0;
    int usable = 0;
    const QJsonObject applications = result.report.value(QLatin1String("applications")).toObject();
    // Adds up the counts of both kinds over the application types. An entry that a warning had
    // hidden would be in entries and missing from usable.
    for (const QJsonValue& app : applications) {
        const QJsonObject kinds = app.toObject();
        for (const QJsonValue& kind : kinds) {
            entries += kind.toObject().value(QLatin1String("entries")).toInt();
            usable += kind.toObject().value(QLatin1String("usable")).toInt();
        }
    }
    // Without the first condition a report that lacks its counts would pass, as 0 equals 0.
    QVERIFY2(entries > 0 && usable == entries, result.describe());
}

// These documents must have no faults. Warnings are not looked at, so a row here says nothing
// about whether its document draws any.
void tst_KveskTipsCheck::clean_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("options");

    QTest::newRow("loading information and skill tips")
        << reply({loadingItem(1), loadingItem(2), skillItem(3)}) << QStringList();
    // Dates decide only over loading information. A skill tip is shown whatever its start_time
    // says, so "tomorrow" is no fault.
    QTest::newRow("skill tip without dates, with a malformed one")
        << reply({with(skillItem(3), "start_time", "tomorrow")}) << QStringList();
    // Neither the capitals nor the query after the name may turn the suffix into a fault.
    QTest::newRow("picture suffix in capitals, with a query")
        << reply({with(loadingItem(1), "pic_url", "https://p.example/tip.PNG?size=2")})
        << QStringList();
    // The only dot of the path sits in the folder "v1.2". A search for the last dot of the whole
    // URL would take "2/tip" for the suffix.
    QTest::newRow("picture file name without a dot")
        << reply({with(loadingItem(1), "pic_url", "https://p.example/v1.2/tip")}) << QStringList();
    // Both ends belong to the window: this row sits exactly on the start and the next exactly on
    // the end, and a strict comparison on either side would break one of them.
    QTest::newRow("--at on the first second of the window")
        << reply({with(with(loadingItem(1), "start_time", "2030-05-01 08:00:00"), "end_time",
                       "2030-05-02 08:00:00")})
        << QStringList{QStringLiteral("--at"), QStringLiteral("2030-05-01 08:00:00")};
    QTest::newRow("--at on the last second of the window")
        << reply({with(with(loadingItem(1), "start_time", "2030-05-01 08:00:00"), "end_time",
                       "2030-05-02 08:00:00")})
        << QStringList{QStringLiteral("--at"), QStringLiteral("2030-05-02 08:00:00")};
    QTest::newRow("default document")
        << defaultDocument({group("document", {"a", "b"}), group("pdf", {"c"})}) << QStringList();
}

void tst_KveskTipsCheck::clean()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, options);
    const TipsTool::Result result = check(document, options);
    QVERIFY2(result.finished && result.exitCode == 0, result.describe());
    QVERIFY2(result.report.value(QLatin1String("accepted")).toBool(), result.describe());
    QCOMPARE(signatures(result.report), QStringList());
}

void tst_KveskTipsCheck::rejected_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("reason");

    // Forty bytes end inside the item, so the brackets are never closed and the parse fails.
    QTest::newRow("cut short") << reply({loadingItem(1)}).left(40) << "not-json";
    QTest::newRow("empty file") << QByteArray() << "not-json";
    QTest::newRow("an array") << QByteArray("[{\"code\": 200}]") << "not-object";
    QTest::newRow("code 404") << QByteArray("{\"code\": 404, \"data\": {}}") << "bad-code";
    // The data is well formed with an empty list. The expected reason shows that the code is
    // judged first, since an accepted document of this kind would get no-items.
    QTest::newRow("code missing") << QByteArray("{\"data\": {\"items\": []}}") << "bad-code";
    // The code has to be the number 200; text that reads the same is not converted.
    QTest::newRow("code as a string") << QByteArray("{\"code\": \"200\"}") << "bad-code";
}

void tst_KveskTipsCheck::rejected()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, reason);
    const TipsTool::Result result = check(document, {});
    QVERIFY2(result.finished && result.exitCode == 2, result.describe());
    // The default of true makes a report without the field fail, so the field has to be present
    // and false.
    QVERIFY2(!result.report.value(QLatin1String("accepted")).toBool(true), result.describe());
    QCOMPARE(result.report.value(QLatin1String("rejection"))
                 .toObject()
                 .value(QLatin1String("reason"))
                 .toString(),
             reason);
}

void tst_KveskTipsCheck::appFilter()
{
    // A fault in an entry that only pdf shows.
    const QByteArray document = reply(
        {loadingItem(1), with(with(loadingItem(2), "app", QJsonArray{"pdf"}), "title", "")});

    // The faulty entry belongs to pdf alone, so asking about document must pass even though the
    // file as a whole has a fault.
    const TipsTool::Result forDocument = check(document, {QStringLiteral("--app"), "document"});
    QVERIFY2(forDocument.finished && forDocument.exitCode == 0, forDocument.describe());
    const TipsTool::Result forPdf = check(document, {QStringLiteral("--app"), "pdf"});
    QVERIFY2(forPdf.finished && forPdf.exitCode == 1, forPdf.describe());
    // The entry is the only one for pdf, so its fault also empties the strip. The comparison fixes
    // the order: the fault of the entry comes before that of the strip.
    QCOMPARE(signatures(forPdf.report),
             (QStringList{"1 2 - - empty-title", "- - - pdf nothing-shown"}));
    const QJsonObject applications = forPdf.report.value(QLatin1String("applications")).toObject();
    // The filter applies to the table of applications too, where a row for document would suggest
    // that it had been checked.
    QCOMPARE(applications.keys(), QStringList{"pdf"});
}

void tst_KveskTipsCheck::picturesAndLinks_data()
{
    // "SERVER" stands for the loopback server's address, "FOLDER" for a folder holding tip.svg
    // and tip.png as the server serves them.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("reason"); // empty: no warning about the picture or the link
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("downloads"); // requests the server answers

    // Without this option or a folder a picture is judged by its URL alone, so the server must not
    // see a request.
    const QStringList fetch{QStringLiteral("--fetch-pictures")};
    const QStringList folder{QStringLiteral("--pictures"), QStringLiteral("FOLDER")};
    const QString absolute = QStringLiteral("is not an absolute http or https URL");
    QTest::newRow("SVG picture") << "pic_url"
                                 << "SERVER/tip.svg" << QStringList() << QString() << QString()
                                 << 0;
    // By name alone a PNG is a matter of its suffix. With the bytes at hand, in the rows further
    // down, the same picture is reported as missing because the picture check refuses it.
    QTest::newRow("PNG picture") << "pic_url"
                                 << "SERVER/tip.png" << QStringList() << "picture-type"
                                 << "ends in \".png\"" << 0;
    QTest::newRow("relative picture")
        << "pic_url"
        << "pictures/tip.svg" << QStringList() << "picture-url" << absolute << 0;
    QTest::newRow("ftp picture") << "pic_url"
                                 << "ftp://127.0.0.1/tip.svg" << QStringList() << "picture-url"
                                 << absolute << 0;
    // Nothing is asked of the server here, so the 404 cannot be known and the tip gets no warning.
    QTest::newRow("picture that answers 404, by name")
        << "pic_url"
        << "SERVER/gone.svg" << QStringList() << QString() << QString() << 0;
    QTest::newRow("link to a local file")
        << "url"
        << "file:///etc/passwd" << QStringList() << "link-url" << absolute << 0;
    QTest::newRow("relative link") << "url"
                                   << "help/x.html" << QStringList() << "link-url" << absolute << 0;
    // Fetching concerns pictures only. The link is still judged by its form, and the count of 0
    // shows that it is not requested.
    QTest::newRow("link with fetched pictures")
        << "url"
        << "help/x.html" << fetch << "link-url" << absolute << 0;
    QTest::newRow("SVG picture, fetched")
        << "pic_url"
        << "SERVER/tip.svg" << fetch << QString() << QString() << 1;
    QTest::newRow("PNG picture, fetched")
        << "pic_url"
        << "SERVER/tip.png" << fetch << "picture-missing"
        << "its download failed: picture refused: not an SVG document" << 1;
    QTest::newRow("picture that answers 404, fetched")
        << "pic_url"
        << "SERVER/gone.svg" << fetch << "picture-missing"
        << "answers HTTP 404" << 1;
    // A relative URL is refused before a request is made, hence 0 downloads. The reason changes
    // from picture-url to picture-missing because the download now decides.
    QTest::newRow("relative picture, fetched") << "pic_url"
                                               << "pictures/tip.svg" << fetch << "picture-missing"
                                               << "only http and https URLs are downloaded" << 0;
    QTest::newRow("PNG picture in the folder")
        << "pic_url"
        << "SERVER/tip.png" << folder << "picture-missing"
        << "the picture check: refused: not an SVG document" << 0;
    // The folder is searched for the last part of the URL's path, and the message names that file
    // so that the author knows what to add.
    QTest::newRow("picture not in the folder") << "pic_url"
                                               << "SERVER/gone.svg" << folder << "picture-missing"
                                               << "no file \"gone.svg\"" << 0;
    // tip.svg does lie in the folder, but a copy at hand does not make a relative URL usable for
    // the strip, so the warning about its form remains.
    QTest::newRow("relative picture in the folder")
        << "pic_url"
        << "pictures/tip.svg" << folder << "picture-url" << absolute << 0;
}

// A tip without its picture, or with a link that opens no page, is still shown: warnings. The
// picture's fate is the module's own, from its download and its picture check.
void tst_KveskTipsCheck::picturesAndLinks()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QStringList, options);
    QFETCH(QString, reason);
    QFETCH(QString, said);
    QFETCH(int, downloads);
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" "
                           "height=\"16\"><rect width=\"16\" height=\"16\"/></svg>";
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    LoopbackServer server;
    server.serve(QStringLiteral("/tip.svg"), svg);
    server.serve(QStringLiteral("/tip.png"), png);
    server.serve(QStringLiteral("/gone.svg"), QByteArray("not here"), 404);
    QVERIFY2(server.start(), "the loopback server did not start");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(writeFile(folder.filePath(QStringLiteral("tip.svg")), svg));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("tip.png")), png));
    // The address is filled in only now that the server runs. The rows were written before it
    // existed and hold the placeholder instead.
    value.replace(QLatin1String("SERVER"), server.url(QString()).toString());
    options.replaceInStrings(QStringLiteral("FOLDER"), folder.path());

    // A skill tip is used because loadingItem brings a picture of its own, which would add to the
    // downloads and warnings of the rows about links.
    const TipsTool::Result result = check(reply({with(skillItem(1), key, value)}), options);
    QVERIFY2(result.finished && result.exitCode == 0, result.describe());
    QStringList found;
    const QJsonArray warnings = result.report.value(QLatin1String("warnings")).toArray();
    for (const QJsonValue& warning : warnings) {
        const QString name = warning.toObject().value(QLatin1String("reason")).toString();
        // The lone spreadsheet tip also draws warnings about the other application types. Picking
        // out the picture and link reasons keeps those away from the comparison.
        if (name.startsWith(QLatin1String("picture-")) || name == QLatin1String("link-url")) {
            found << name;
            QVERIFY2(warning.toObject().value(QLatin1String("message")).toString().contains(said),
                     result.describe());
        }
    }
    QCOMPARE(found, reason.isEmpty() ? QStringList() : QStringList{reason});
    // Counts requests for any path, so a link that was followed or a picture that was loaded twice
    // shows up here.
    QCOMPARE(server.totalRequests(), downloads);
    server.stop();
}

void tst_KveskTipsCheck::titleBesideItsPicture_data()
{
    QTest::addColumn<bool>("pictureAtHand");
    QTest::addColumn<bool>("warned");
    QTest::newRow("picture at hand") << true << true;
    QTest::newRow("without the picture") << false << false;
}

void tst_KveskTipsCheck::titleBesideItsPicture()
{
    QFETCH(bool, pictureAtHand);
    QFETCH(bool, warned);
    constexpr int kPictureWidth = 100;
    // The longest title that fits the line alone: beside the picture it does not.
    QString title;
    // displayedTitle returns its input unchanged as long as it fits and something else once it has
    // to cut. The loop stops at the longest title that fits with no picture, where one more "w"
    // would be cut.
    while (KVeskScrollLabel::displayedTitle(title + QLatin1Char('w'), 0)
           == title + QLatin1Char('w'))
        title += QLatin1Char('w');
    // Makes sure of the premise: with 100 taken by the picture the same title is cut. If this did
    // not hold, the expected warning could not come up and the row would blame the tool.
    QVERIFY(KVeskScrollLabel::displayedTitle(title, kPictureWidth) != title);

    QTemporaryDir pictures;
    QVERIFY(pictures.isValid());
    QVERIFY(TipsTool::writeFile(
        pictures.filePath(QStringLiteral("wide.svg")),
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"16\">"
                       "<rect width=\"%1\" height=\"16\"/></svg>")
            .arg(kPictureWidth)
            .toUtf8()));
    const QByteArray document = reply({with(with(loadingItem(1), "title", title), "pic_url",
                                            "https://pictures.example/wide.svg")});
    // The width is known only from the file. Without the folder the title is measured as if it had
    // the line to itself, where it just fits, so no warning is due.
    const TipsTool::Result result = check(
        document, pictureAtHand ? QStringList{"--pictures", pictures.path()} : QStringList());
    QVERIFY2(result.finished && result.exitCode == 0, result.describe());
    QCOMPARE(signatures(result.report, "warnings").contains("0 1 - - title-too-wide"), warned);
    // The message has to say that the picture takes the room, as the title on its own would be
    // short enough.
    if (warned)
        QVERIFY2(result.out.contains("beside its picture,"), result.describe());
}

void tst_KveskTipsCheck::sizePerPath_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // the warning or the rejection

    constexpr int kMiB = 1024 * 1024;
    QTest::newRow("4 MiB: every path") << 4 * kMiB << 0 << QString();
    // 5500000 bytes lie between the 4194304 of the row above and the 8388608 of the row below. The
    // document is accepted with exit code 0 and the size is only warned about.
    QTest::newRow("5.5 MB: knetwork and the cache") << 5500000 << 0 << "qt-too-large";
    QTest::newRow("8 MiB: still knetwork") << 8 * kMiB << 0 << "qt-too-large";
    // One byte past 8 MiB, 8388609, turns the warning into a rejection. Together with the row
    // above it pins the limit as inclusive.
    QTest::newRow("8 MiB and a byte: no path") << 8 * kMiB + 1 << 2 << "too-large";
}

void tst_KveskTipsCheck::sizePerPath()
{
    QFETCH(int, size);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    const TipsTool::Result result = check(paddedReply(size), {});
    QVERIFY2(result.finished && result.exitCode == exitCode, result.describe());
    QStringList reasons;
    const QJsonArray warnings = result.report.value(QLatin1String("warnings")).toArray();
    for (const QJsonValue& warning : warnings)
        reasons << warning.toObject().value(QLatin1String("reason")).toString();
    // A document is either warned about or rejected for its size, and both are gathered in one
    // list, so the row needs just one expected word.
    reasons << result.report.value(QLatin1String("rejection"))
                   .toObject()
                   .value(QLatin1String("reason"))
                   .toString();
    // The padded reply has a single entry for document, so the other types warn about empty
    // strips. An accepted document also adds an empty string for the rejection it does not have.
    // Both are taken out before the comparison.
    reasons.removeAll(QStringLiteral("empty-strip"));
    reasons.removeAll(QString());
    QCOMPARE(reasons, said.isEmpty() ? QStringList() : QStringList{said});
}

void tst_KveskTipsCheck::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // a part of what it says, on stdout with --json

    // Its own file name keeps it apart from tips.json, which check overwrites. The data slot can
    // write it because initTestCase has already verified the folder.
    const QString file = m_dir.filePath(QStringLiteral("usage.json"));
    QVERIFY(TipsTool::writeFile(file, reply({loadingItem(1)})));
    QTest::newRow("no command") << QStringList() << 3 << "kvesk-tips --help";
    // The error must be reported as JSON even though no command was recognised, so the option has
    // to be seen independently of the command.
    QTest::newRow("no command, --json") << QStringList{"--json"} << 3 << "\"error\"";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: kvesk-tips COMMAND";
    QTest::newRow("unknown command") << QStringList{"chek", file} << 3 << "kvesk-tips --help";
    QTest::newRow("check without a file")
        << QStringList{"check"} << 3 << "(see kvesk-tips check --help)";
    QTest::newRow("preview without --app, --json")
        << QStringList{"preview", file, "--json"} << 3 << "kvesk-tips preview --help";
    // --app is an option of check and preview. The hint has to lead to the help of status, the
    // command that was given, and not to the general help.
    QTest::newRow("unknown option")
        << QStringList{"status", "--app", "pdf"} << 3 << "kvesk-tips status --help";
    QTest::newRow("missing file, --json")
        << QStringList{"check", m_dir.filePath("none.json"), "--json"} << 3 << "none.json";
    // The path exists but cannot be read as a document. The text looked for includes the space
    // after the colon, so it also depends on the JSON being printed indented.
    QTest::newRow("a folder, --json")
        << QStringList{"check", m_dir.path(), "--json"} << 3 << "\"command\": \"check\"";
    // The bracket of the IPv6 address is not closed. The argument must be recognised as a URL and
    // refused as such, not looked up as a file name.
    QTest::newRow("a URL cut short")
        << QStringList{"check", "http://[::1", "--json"} << 3 << "http://[::1 is not a valid URL";
    QTest::newRow("pictures from two places")
        << QStringList{"check", file, "--fetch-pictures", "--pictures", m_dir.path()} << 3
        << "--fetch-pictures and --pictures DIR exclude each other";
    QTest::newRow("fetched pictures for preview")
        << QStringList{"preview", file, "--app", "pdf", "--fetch-pictures"} << 3
        << "Unknown option 'fetch-pictures'";
}

void tst_KveskTipsCheck::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    const TipsTool::Result result = TipsTool::run(arguments);
    QVERIFY2(result.finished && result.exitCode == exitCode, result.describe());
    const bool json = arguments.contains(QStringLiteral("--json"));
    // Help that was asked for goes to standard output, and so does anything with --json. Only
    // plain error messages go to standard error.
    const QByteArray& where = json || exitCode == 0 ? result.out : result.err;
    QVERIFY2(where.contains(said.toUtf8()), result.describe());
    if (json) {
        // One JSON document and nothing else.
        QVERIFY2(result.err.isEmpty(), result.describe());
        // The rows with --json are errors throughout. A row for a successful JSON run would fail
        // here and needs this condition changed.
        QVERIFY2(result.report.value(QLatin1String("error")).isString(), result.describe());
    }
}

void tst_KveskTipsCheck::onlyItsOwnWords()
{
    // What Qt says when the runtime folder is missing, or when a reply is read after an abort,
    // is not the tool's to print.
    LoopbackServer server;
    // At 64 MiB this reply is far larger than the tool takes, so the transfer has to be broken off
    // midway, which is what provokes the second of the two messages.
    server.serveEndless(QStringLiteral("/endless"), qint64(64) * 1024 * 1024);
    QVERIFY2(server.start(), "the loopback server did not start");
    const QString file = m_dir.filePath(QStringLiteral("quiet.json"));
    QVERIFY(TipsTool::writeFile(file, reply({loadingItem(1)})));
    // Covers a check from a file, a preview, the status and a check from a URL. None uses --json,
    // so stray lines would land in text that a person reads.
    for (const QStringList& arguments :
         {QStringList{"check", file}, QStringList{"preview", file, "--app", "document"},
          QStringList{"status"}, QStringList{"check", server.url("/endless").toString()}}) {
        const TipsTool::Result result
            = TipsTool::run(arguments, {QStringLiteral("XDG_RUNTIME_DIR")});
        // Code 3 would mean that the command gave up early and never reached the place where Qt
        // speaks up. Other codes are fine, as the endless reply is rejected with 2.
        QVERIFY2(result.finished && result.exitCode != 3, result.describe());
        QVERIFY2(result.err.isEmpty(), result.describe());
        // Standard error is already known to be empty. This looks for the same messages in
        // standard output, among the tool's own lines.
        QVERIFY2(!result.out.contains("QStandardPaths") && !result.out.contains("QIODevice"),
                 result.describe());
    }
    server.stop();
}

void tst_KveskTipsCheck::sampleAsServed()
{
    KTipsService service;
    QString error;
    QVERIFY2(service.start(0, &error), qPrintable(error));
    // Taken while the service runs, and the service is stopped only after the tool has finished
    // reading from it.
    const QString url = service.requestUrl();

    const TipsTool::Result served
        = TipsTool::run({QStringLiteral("check"), url, QStringLiteral("--json")});
    service.stop();
    QVERIFY2(served.finished && served.exitCode == 0, served.describe());
    QCOMPARE(signatures(served.report), QStringList());
    const QJsonObject applications = served.report.value(QLatin1String("applications")).toObject();
    // Each of the four types must have at least one usable entry of both kinds, so the sample
    // demonstrates loading information and skill tips on each strip.
    for (const char* app : {"document", "spreadsheet", "presentation", "pdf"}) {
        const QJsonObject counts = applications.value(QLatin1String(app)).toObject();
        QVERIFY2(
            counts.value(QLatin1String("loading")).toObject().value(QLatin1String("usable")).toInt()
                > 0,
            app);
        QVERIFY2(
            counts.value(QLatin1String("skill")).toObject().value(QLatin1String("usable")).toInt()
                > 0,
            app);
    }

    // A broken copy: each fault is named with its entry.
    KTipsContent content;
    QVERIFY2(content.load(&error), qPrintable(error));
    QJsonObject root = QJsonDocument::fromJson(
                           content.configuration(service.baseUrl(), QDateTime::currentDateTime()))
                           .object();
    QJsonObject data = root.value(QLatin1String("data")).toObject();
    QJsonArray items = data.value(QLatin1String("items")).toArray();
    QVERIFY2(items.size() > 4, "the sample has too few items");
    // Reads the id from the array as it is now. The edits below leave ids alone, so it does not
    // matter whether it is called before or after them.
    const auto idOf = [&items](int index) {
        return items.at(index).toObject().value(QLatin1String("id")).toInt();
    };
    // An element of a QJsonArray cannot be changed in place through at(), which is why a changed
    // copy replaces the entry.
    const auto breakItem = [&items](int index, const QString& key, const QJsonValue& value) {
        items.replace(index, with(items.at(index).toObject(), key, value));
    };
    // Faults come in item order.
    QMap<int, QString> expected;
    for (int index = 0; index < items.size(); ++index) {
        // Only loading information, type 2, is held to its dates. The same end_time on a skill tip
        // would be no fault and the expected entry would never appear.
        if (items.at(index).toObject().value(QLatin1String("type")).toInt() == 2) {
            // The text has the right form, but February has no 30th, so it must be refused as a
            // date and not rolled over into March.
            breakItem(index, QStringLiteral("end_time"), QStringLiteral("2020-02-30 10:00:00"));
            expected.insert(index,
                            QStringLiteral("%1 %2 - - end-format").arg(index).arg(idOf(index)));
            break;
        }
    }
    // The last two entries get faults that do not depend on their type, so it does not matter
    // which kind the sample ends with.
    const int last = items.size() - 1;
    breakItem(last, QStringLiteral("app"), QStringLiteral("pdf"));
    expected.insert(last, QStringLiteral("%1 %2 - - app-not-array").arg(last).arg(idOf(last)));
    // A null QString becomes an empty JSON string here, so the title is present and empty, which
    // is the empty-title case.
    breakItem(last - 1, QStringLiteral("title"), QString());
    expected.insert(last - 1,
                    QStringLiteral("%1 %2 - - empty-title").arg(last - 1).arg(idOf(last - 1)));
    // items and data are copies taken out of root. They have to be put back from the inside out,
    // or the document written below would still be the intact sample.
    data.insert(QStringLiteral("items"), items);
    root.insert(QStringLiteral("data"), data);

    const TipsTool::Result broken = check(QJsonDocument(root).toJson(), {});
    QVERIFY2(broken.finished && broken.exitCode == 1, broken.describe());
    // The map is keyed by index, so values() comes in item order although the last entry was added
    // before the one in front of it.
    QCOMPARE(signatures(broken.report), expected.values());
}

// The module's own fallback tips are shown whole on every strip: no warning at all.
void tst_KveskTipsCheck::shippedDefaultDocumentFits()
{
    const TipsTool::Result result = TipsTool::run(
        {QStringLiteral("check"),
         QStringLiteral(KVESK_STAGE_DIR "/plugins/kveskloadingtips/res/loadingtips_default.json"),
         QStringLiteral("--json")});
    QVERIFY2(result.finished && result.exitCode == 0, result.describe());
    // The kind is recognised from the content and must be "default", otherwise the rules for a
    // service reply would have been applied.
    QCOMPARE(result.report.value(QLatin1String("document")).toString(), QStringLiteral("default"));
    QCOMPARE(signatures(result.report), QStringList());
    // Stricter than clean(), which looks only at faults: a tip that is too wide or a type without
    // tips fails here.
    QCOMPARE(signatures(result.report, "warnings"), QStringList());
    const QJsonObject applications = result.report.value(QLatin1String("applications")).toObject();
    // QJsonObject gives its keys in alphabetical order, so the expected list has to be written
    // that way and not in the order of the file.
    QCOMPARE(applications.keys(),
             (QStringList{QStringLiteral("document"), QStringLiteral("pdf"),
                          QStringLiteral("presentation"), QStringLiteral("spreadsheet")}));
}

void tst_KveskTipsCheck::urlInputBounded()
{
    LoopbackServer server;
    const QByteArray document = reply({loadingItem(1)});
    server.serve(QStringLiteral("/tips"), document);
    server.serve(QStringLiteral("/missing"), QByteArray("not here"), 404);
    // Larger than any reply the module takes; cut off by the server well after that.
    server.serveEndless(QStringLiteral("/endless"), 64 * 1024 * 1024);
    QVERIFY2(server.start(), "the loopback server did not start");

    const TipsTool::Result fetched = TipsTool::run(
        {QStringLiteral("check"), server.url(QStringLiteral("/tips")).toString(), "--json"});
    QVERIFY2(fetched.finished && fetched.exitCode == 0, fetched.describe());
    QVERIFY2(fetched.report.value(QLatin1String("accepted")).toBool(), fetched.describe());
    // Fetched as the module fetches, and said so.
    const QJsonObject fetch = fetched.report.value(QLatin1String("fetch")).toObject();
    // The report has to say how the document was obtained, since the accepted size depends on the
    // path it takes.
    QCOMPARE(fetch.value(QLatin1String("via")).toString(), QStringLiteral("knetwork"));
    QCOMPARE(fetch.value(QLatin1String("url")).toString(),
             server.url(QStringLiteral("/tips")).toString());
    // The same request without --json: the way it was fetched must be in the plain text as well.
    const TipsTool::Result told
        = TipsTool::run({QStringLiteral("check"), server.url(QStringLiteral("/tips")).toString()});
    QVERIFY2(told.out.contains("through knetwork"), told.describe());

    // More than knetwork takes is a verdict: the module's request fails.
    const TipsTool::Result endless
        = TipsTool::run({QStringLiteral("check"), server.url("/endless").toString(), "--json"});
    // The same verdict as for a file one byte over 8 MiB: the reply is judged as a document and
    // rejected with 2, although the transfer itself was never completed.
    QVERIFY2(endless.finished && endless.exitCode == 2, endless.describe());
    QCOMPARE(endless.report.value(QLatin1String("rejection"))
                 .toObject()
                 .value(QLatin1String("reason"))
                 .toString(),
             QStringLiteral("too-large"));

    // A fetch that fails is a command that could not run, named with its URL.
    // Nothing listens on port 1 of loopback: the connection is refused at once.
    const QUrl closed(QStringLiteral("ftp://127.0.0.1:1/tips.json"));
    // One URL answers with an error status and the other gives no answer at all. Both leave no
    // document to judge, so the code is 3 and not the 2 of a rejected one.
    for (const QString& url :
         {server.url(QStringLiteral("/missing")).toString(), closed.toString()}) {
        const TipsTool::Result failed = TipsTool::run({QStringLiteral("check"), url, "--json"});
        QVERIFY2(failed.finished && failed.exitCode == 3, failed.describe());
        const QString error = failed.report.value(QLatin1String("error")).toString();
        // The URL has to appear in the message exactly as it was given, so that the author can
        // find the argument that failed.
        QVERIFY2(error.contains(url) && !error.contains(QLatin1String("cannot read")),
                 failed.describe());
    }
    // Checked apart from the loop because only the URL that answers has a status to name.
    QVERIFY2(TipsTool::run({QStringLiteral("check"), server.url("/missing").toString(), "--json"})
                 .out.contains("404"),
             "the status is not named");
    server.stop();
}

KVESK_TEST_MAIN(tst_KveskTipsCheck)

#include "tst_kvesktipscheck.moc"
