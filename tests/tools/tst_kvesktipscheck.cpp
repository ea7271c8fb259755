// kvesk-tips check, run as staged: the reason it reports for documents with one fault each, the
// documents it passes, the ones it rejects, and the embedded service's sample as served.

#include "kvesktestenv.h"
#include "loopbackserver.h"
#include "tipstool.h"

#include "ktipscontent.h"
#include "ktipsservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace TipsTool;

namespace {

// "index id tip app reason" of every fault, "-" for what a fault does not carry.
QStringList signatures(const QJsonObject& report)
{
    QStringList list;
    const QJsonArray faults = report.value(QLatin1String("faults")).toArray();
    for (const QJsonValue& value : faults) {
        const QJsonObject fault = value.toObject();
        const QJsonValue id = fault.value(QLatin1String("id"));
        list << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(fault.value(QLatin1String("index")).toInt())
                    .arg(id.isDouble() ? QString::number(id.toInt()) : QStringLiteral("-"))
                    .arg(fault.contains(QLatin1String("tip"))
                             ? QString::number(fault.value(QLatin1String("tip")).toInt())
                             : QStringLiteral("-"))
                    .arg(fault.value(QLatin1String("app")).toString(QStringLiteral("-")),
                         fault.value(QLatin1String("reason")).toString());
    }
    return list;
}

struct FaultCase
{
    QByteArray document;
    QStringList options;
    QString expected; // signature of the one fault
};

} // namespace

Q_DECLARE_METATYPE(FaultCase)

class tst_KveskTipsCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void oneFault_data();
    void oneFault();
    void clean_data();
    void clean();
    void rejected_data();
    void rejected();
    void appFilter();

    void sampleAsServed();
    void urlInputBounded();

private:
    TipsTool::Result check(const QByteArray& document, const QStringList& options);

    QTemporaryDir m_dir;
};

void tst_KveskTipsCheck::initTestCase()
{
    QVERIFY2(m_dir.isValid(), "no temporary folder");
}

TipsTool::Result tst_KveskTipsCheck::check(const QByteArray& document, const QStringList& options)
{
    const QString path = m_dir.filePath(QStringLiteral("tips.json"));
    if (!TipsTool::writeFile(path, document))
        return TipsTool::Result();
    return TipsTool::run(QStringList{QStringLiteral("check"), path, QStringLiteral("--json")}
                         + options);
}

void tst_KveskTipsCheck::oneFault_data()
{
    QTest::addColumn<FaultCase>("row");
    const QJsonObject good = loadingItem(1);
    const auto second = [&good](const QJsonObject& faulty) {
        return reply(QJsonArray{good, faulty});
    };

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
    QTest::newRow("end as a number")
        << FaultCase{second(with(loadingItem(7), "end_time", 20300101)), {}, "1 7 - - end-format"};
    QTest::newRow("end before start") << FaultCase{
        second(with(with(loadingItem(7), "start_time", stamp(kDay)), "end_time", stamp(-kDay))),
        {},
        "1 7 - - end-before-start"};
    QTest::newRow("window over") << FaultCase{
        second(
            with(with(loadingItem(7), "start_time", stamp(-2 * kDay)), "end_time", stamp(-kDay))),
        {},
        "1 7 - - window-over"};
    QTest::newRow("window not yet begun") << FaultCase{
        second(with(loadingItem(7), "start_time", stamp(kDay / 2))), {}, "1 7 - - not-yet-begun"};
    QTest::newRow("window over at --at")
        << FaultCase{reply({with(good, "end_time", stamp(10 * kDay)), loadingItem(7)}),
                     {QStringLiteral("--at"), stamp(2 * kDay)},
                     "1 7 - - window-over"};
    QTest::newRow("picture suffix with a dash")
        << FaultCase{second(with(loadingItem(7), "pic_url", "https://p.example/a/tip.sv-g")),
                     {},
                     "1 7 - - picture-suffix"};
    QTest::newRow("picture suffix of 11 characters")
        << FaultCase{second(with(loadingItem(7), "pic_url", "https://p.example/tip.abcdefghijk")),
                     {},
                     "1 7 - - picture-suffix"};
    QTest::newRow("duplicate id") << FaultCase{
        second(with(skillItem(1), "title", "other")), {}, "1 1 - - duplicate-id"};

    QTest::newRow("default: tip without text")
        << FaultCase{defaultDocument({group("document", {"a"}), group("pdf", {"b", QString()})}),
                     {},
                     "1 - 1 pdf empty-title"};
    QTest::newRow("default: tip not an object") << FaultCase{
        defaultDocument({QJsonObject{{"appName", "pdf"}, {"skillTips", QJsonArray{"b"}}}}),
        {},
        "0 - 0 pdf not-object"};
    QTest::newRow("default: group not an object")
        << FaultCase{defaultDocument({group("pdf", {"a"}), 7}), {}, "1 - - - not-object"};
    QTest::newRow("default: group of the same application later") << FaultCase{
        defaultDocument({group("pdf", {"a"}), group("pdf", {"b"})}), {}, "0 - - pdf replaced"};
    QTest::newRow("default: unknown application")
        << FaultCase{defaultDocument({group("pdf", {"a"}), group("writer", {"b"})}),
                     {},
                     "1 - - writer unknown-app"};
    QTest::newRow("default: group without appName") << FaultCase{
        defaultDocument({QJsonObject{{"skillTips", QJsonArray()}}}), {}, "0 - - - app-missing"};
    QTest::newRow("default: group without tips")
        << FaultCase{defaultDocument({group("pdf", {})}), {}, "0 - - pdf no-tips"};
}

void tst_KveskTipsCheck::oneFault()
{
    QFETCH(FaultCase, row);
    const TipsTool::Result result = check(row.document, row.options);
    QVERIFY2(result.finished, result.describe());
    QVERIFY2(result.exitCode == 1, result.describe());
    QVERIFY2(result.report.value(QLatin1String("accepted")).toBool(), result.describe());
    QCOMPARE(signatures(result.report), QStringList{row.expected});
}

void tst_KveskTipsCheck::clean_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("options");

    QTest::newRow("loading information and skill tips")
        << reply({loadingItem(1), loadingItem(2), skillItem(3)}) << QStringList();
    QTest::newRow("skill tip without dates, with a malformed one")
        << reply({with(skillItem(3), "start_time", "tomorrow")}) << QStringList();
    QTest::newRow("picture suffix in capitals, with a query")
        << reply({with(loadingItem(1), "pic_url", "https://p.example/tip.PNG?size=2")})
        << QStringList();
    QTest::newRow("picture file name without a dot")
        << reply({with(loadingItem(1), "pic_url", "https://p.example/v1.2/tip")}) << QStringList();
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

    QTest::newRow("cut short") << reply({loadingItem(1)}).left(40) << "not-json";
    QTest::newRow("empty file") << QByteArray() << "not-json";
    QTest::newRow("an array") << QByteArray("[{\"code\": 200}]") << "not-object";
    QTest::newRow("code 404") << QByteArray("{\"code\": 404, \"data\": {}}") << "bad-code";
    QTest::newRow("code missing") << QByteArray("{\"data\": {\"items\": []}}") << "bad-code";
    QTest::newRow("code as a string") << QByteArray("{\"code\": \"200\"}") << "bad-code";
}

void tst_KveskTipsCheck::rejected()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, reason);
    const TipsTool::Result result = check(document, {});
    QVERIFY2(result.finished && result.exitCode == 2, result.describe());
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

    const TipsTool::Result forDocument = check(document, {QStringLiteral("--app"), "document"});
    QVERIFY2(forDocument.finished && forDocument.exitCode == 0, forDocument.describe());
    const TipsTool::Result forPdf = check(document, {QStringLiteral("--app"), "pdf"});
    QVERIFY2(forPdf.finished && forPdf.exitCode == 1, forPdf.describe());
    QCOMPARE(signatures(forPdf.report), QStringList{"1 2 - - empty-title"});
    const QJsonObject applications = forPdf.report.value(QLatin1String("applications")).toObject();
    QCOMPARE(applications.keys(), QStringList{"pdf"});
}

void tst_KveskTipsCheck::sampleAsServed()
{
    KTipsService service;
    QString error;
    QVERIFY2(service.start(0, &error), qPrintable(error));
    const QString url = service.requestUrl();

    const TipsTool::Result served
        = TipsTool::run({QStringLiteral("check"), url, QStringLiteral("--json")});
    service.stop();
    QVERIFY2(served.finished && served.exitCode == 0, served.describe());
    QCOMPARE(signatures(served.report), QStringList());
    const QJsonObject applications = served.report.value(QLatin1String("applications")).toObject();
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
    const auto idOf = [&items](int index) {
        return items.at(index).toObject().value(QLatin1String("id")).toInt();
    };
    const auto breakItem = [&items](int index, const QString& key, const QJsonValue& value) {
        items.replace(index, with(items.at(index).toObject(), key, value));
    };
    // Faults come in item order.
    QMap<int, QString> expected;
    for (int index = 0; index < items.size(); ++index) {
        if (items.at(index).toObject().value(QLatin1String("type")).toInt() == 2) {
            breakItem(index, QStringLiteral("end_time"), QStringLiteral("2020-02-30 10:00:00"));
            expected.insert(index,
                            QStringLiteral("%1 %2 - - end-format").arg(index).arg(idOf(index)));
            break;
        }
    }
    const int last = items.size() - 1;
    breakItem(last, QStringLiteral("app"), QStringLiteral("pdf"));
    expected.insert(last, QStringLiteral("%1 %2 - - app-not-array").arg(last).arg(idOf(last)));
    breakItem(last - 1, QStringLiteral("title"), QString());
    expected.insert(last - 1,
                    QStringLiteral("%1 %2 - - empty-title").arg(last - 1).arg(idOf(last - 1)));
    data.insert(QStringLiteral("items"), items);
    root.insert(QStringLiteral("data"), data);

    const TipsTool::Result broken = check(QJsonDocument(root).toJson(), {});
    QVERIFY2(broken.finished && broken.exitCode == 1, broken.describe());
    QCOMPARE(signatures(broken.report), expected.values());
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

    for (const QString& path : {QStringLiteral("/missing"), QStringLiteral("/endless")}) {
        const TipsTool::Result failed
            = TipsTool::run({QStringLiteral("check"), server.url(path).toString(), "--json"});
        QVERIFY2(failed.finished && failed.exitCode == 3, failed.describe());
        QVERIFY2(failed.out.isEmpty(), failed.describe());
        QVERIFY2(failed.err.contains(path == QLatin1String("/missing") ? "404" : "larger"),
                 failed.describe());
    }
    server.stop();
}

KVESK_TEST_MAIN(tst_KveskTipsCheck)

#include "tst_kvesktipscheck.moc"
