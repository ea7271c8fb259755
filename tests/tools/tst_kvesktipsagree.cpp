// kvesk-tips check against the strip: over generated documents (the reasons of the check crossed
// with good entries, several application types, windows around --at), the entries check calls
// showable for each application type are exactly those the strip's provider ever shows through
// preview, and the exit code of check follows from them, for the whole document and for each
// type alone (--app).

#include "kvesktestenv.h"
#include "tipstool.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace TipsTool;

namespace {

// The first entry of document d is changed by mutation d % 21, the list holding 21 of them, so
// documents 0 to 20 already try each one once. A count below the size of the list would leave
// reasons untested.
constexpr int kDocuments = 32;
// A fixed seed makes the same documents on each run, so a row that failed can be run again by its
// name.
constexpr quint32 kSeed = 20261221;
const QString kAt = QStringLiteral("2030-05-01 12:00:00");
const QStringList kApps = {QStringLiteral("document"), QStringLiteral("spreadsheet"),
                           QStringLiteral("presentation"), QStringLiteral("pdf")};
// Window edges lie a minute or more from --at: preview moves the dates to now to the second.
const QList<qint64> kStartOffsets = {-2 * qint64(kDay), -60, 60, 2 * qint64(kDay)};
// Added to a start offset to give the end. A start of -60 with 3600 is open at --at, a start of
// two days ago with 3600 is over, and -kDay puts the end before the start.
const QList<qint64> kLengths = {-kDay, 3600, 3 * qint64(kDay)};

// Shifts kAt by whole seconds and writes it back in the format the entries use: at(-60) is
// "2030-05-01 11:59:00".
QString at(qint64 seconds)
{
    return QDateTime::fromString(kAt, QStringLiteral("yyyy-MM-dd hh:mm:ss"))
        .addSecs(seconds)
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Each a way an entry goes wrong in a real document, or a warning that leaves it shown.
using Mutation = std::function<QJsonValue(const QJsonObject&)>;
// The list is built once, at the first call. Rows pick from it by position, so inserting or
// reordering mutations changes which document gets which one.
const QList<Mutation>& mutations()
{
    static const QList<Mutation> list = {
        [](const QJsonObject&) { return QJsonValue(QStringLiteral("tip")); },
        [](const QJsonObject& item) { return QJsonValue(with(item, "type", "2")); },
        [](const QJsonObject& item) { return QJsonValue(with(item, "type", 3)); },
        [](const QJsonObject& item) { return QJsonValue(without(item, "type")); },
        [](const QJsonObject& item) { return QJsonValue(with(item, "app", "document")); },
        [](const QJsonObject& item) { return QJsonValue(with(item, "app", QJsonArray())); },
        [](const QJsonObject& item) {
            QJsonArray apps = item.value("app").toArray();
            // The known names stay in the array behind the number, so the entry still names its
            // applications. That makes it a fault for the whole document but not for one type
            // asked about alone.
            apps.prepend(5);
            return QJsonValue(with(item, "app", apps));
        },
        [](const QJsonObject& item) {
            QJsonArray apps = item.value("app").toArray();
            apps.append(QString());
            return QJsonValue(with(item, "app", apps));
        },
        [](const QJsonObject& item) {
            QJsonArray apps = item.value("app").toArray();
            apps.append(QStringLiteral("writer"));
            return QJsonValue(with(item, "app", apps));
        },
        [](const QJsonObject& item) { return QJsonValue(with(item, "title", "")); },
        [](const QJsonObject& item) { return QJsonValue(without(item, "title")); },
        [](const QJsonObject& item) { return QJsonValue(with(item, "title", 42)); },
        [](const QJsonObject& item) { return QJsonValue(without(item, "start_time")); },
        [](const QJsonObject& item) { return QJsonValue(without(item, "end_time")); },
        [](const QJsonObject& item) {
            return QJsonValue(
                with(item, "start_time", item.value("start_time").toString().replace(' ', 'T')));
        },
        [](const QJsonObject& item) { return QJsonValue(with(item, "end_time", 20300101)); },
        [](const QJsonObject& item) {
            return QJsonValue(with(item, "end_time", "2030-02-30 10:00:00"));
        },
        [](const QJsonObject& item) {
            return QJsonValue(with(item, "pic_url", "https://p.example/tip.sv_g"));
        },
        [](const QJsonObject& item) { return QJsonValue(with(item, "id", "13")); },
        [](const QJsonObject& item) { return QJsonValue(with(item, "url", 5)); },
        [](const QJsonObject& item) {
            // The suffix keeps the unique start of the title, such as "d3i0", so the entry can
            // still be told from the others after it grows too wide.
            const QString title = item.value("title").toString() + QString(100, QLatin1Char('w'));
            return QJsonValue(with(item, "title", title));
        },
    };
    return list;
}

// Good in form only: the window of a loading entry may well be closed at --at. Ids run from 1 to 5
// and list_order from 0 to 3, so both repeat within a document, while the title, made of document
// and index, is unique and serves as the key for comparing.
QJsonObject goodItem(QRandomGenerator& random, int document, int index)
{
    const bool loading = random.bounded(2) == 0;
    QJsonArray apps;
    for (const QString& app : kApps) {
        if (random.bounded(3) == 0)
            apps.append(app);
    }
    // Each type is taken with a chance of one in three, so the array can come out empty. An empty
    // array is a fault, hence one type is drawn for it.
    if (apps.isEmpty())
        apps.append(kApps.at(random.bounded(kApps.size())));
    QJsonObject item{{"id", int(random.bounded(1, 6))},
                     {"type", loading ? 2 : 1},
                     {"title", QStringLiteral("d%1i%2").arg(document).arg(index)},
                     {"url", QString()},
                     {"list_order", int(random.bounded(4))},
                     {"app", apps}};
    if (loading) {
        // Skill tips get no dates. The two extra draws for a loading entry shift the random
        // sequence for whatever is generated after it.
        const qint64 start = kStartOffsets.at(random.bounded(kStartOffsets.size()));
        item.insert("start_time", at(start));
        item.insert("end_time", at(start + kLengths.at(random.bounded(kLengths.size()))));
    }
    return item;
}

// Turns the indices that check reports into titles, which is what preview reports. A position that
// holds no object or no string title yields an empty string, so a wrongly listed entry still
// leaves a mark in the set.
QSet<QString> titlesOf(const QJsonArray& items, const QJsonArray& indices)
{
    QSet<QString> titles;
    for (const QJsonValue& index : indices)
        titles.insert(items.at(index.toInt()).toObject().value("title").toString());
    return titles;
}

} // namespace

class tst_KveskTipsAgree : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void checkAgreesWithTheStrip_data();
    void checkAgreesWithTheStrip();

private:
    QTemporaryDir m_dir;
};

void tst_KveskTipsAgree::initTestCase()
{
    QVERIFY2(m_dir.isValid(), "no temporary folder");
}

void tst_KveskTipsAgree::checkAgreesWithTheStrip_data()
{
    QTest::addColumn<QJsonArray>("items");
    // One generator serves the whole table. Adding or removing a single draw changes the documents
    // that follow, not just the current one.
    QRandomGenerator random(kSeed);
    const int mutationCount = mutations().size();
    for (int document = 0; document < kDocuments; ++document) {
        QJsonArray items;
        const int count = random.bounded(2, 8);
        for (int index = 0; index < count; ++index) {
            const QJsonObject item = goodItem(random, document, index);
            // Every reason comes up in some document; the rest of the entries stay good.
            const bool mutate = random.bounded(5) < 2 || index == 0;
            // Document 4, index 2 gives (4 + 14) % 21 = 18, the id as a string. Since 7 divides
            // 21, the entries of one document cycle through three mutations, and index 3 would get
            // the same one as index 0.
            const int which = (document + index * 7) % mutationCount;
            items.append(mutate ? mutations().at(which)(item) : QJsonValue(item));
        }
        QTest::newRow(qPrintable(QStringLiteral("document %1").arg(document))) << items;
    }
}

void tst_KveskTipsAgree::checkAgreesWithTheStrip()
{
    QFETCH(QJsonArray, items);
    const QString path = m_dir.filePath(QStringLiteral("%1.json").arg(QTest::currentDataTag()));
    QVERIFY(writeFile(path, reply(items)));

    const Result checked = run({"check", path, "--at", kAt, "--json"});
    QVERIFY2(checked.finished && checked.report.value("accepted").toBool(), checked.describe());
    const QJsonObject applications = checked.report.value("applications").toObject();

    // These two flags collect what the exit code of the first, unfiltered check has to be. They
    // are filled from what preview showed, not from what check claimed.
    bool everyEntryShown = true;
    bool anythingShown = false;
    for (const QString& app : kApps) {
        const QJsonObject counts = applications.value(app).toObject();
        const QSet<QString> showable
            = titlesOf(items, counts.value("loading").toObject().value("shown").toArray())
              + titlesOf(items, counts.value("skill").toObject().value("shown").toArray());

        // The number of steps grows with the document, 24 for 5 entries, so that a tip whose turn
        // comes late still gets into the set.
        const Result previewed = run({"preview", path, "--app", app, "--at", kAt, "--steps",
                                      QString::number(4 * items.size() + 4), "--json"});
        QVERIFY2(previewed.finished && previewed.exitCode == 0, previewed.describe());
        QSet<QString> shown;
        const QJsonArray tips = previewed.report.value("tips").toArray();
        for (const QJsonValue& tip : tips)
            shown.insert(tip.toObject().value("title").toString());
        // Sets are compared, so the order of the tips and how often one comes round play no part
        // here.
        QVERIFY2(
            showable == shown,
            qPrintable(QStringLiteral("%1: check calls {%2} showable, the strip shows {%3}\n%4")
                           .arg(app, QStringList(showable.values()).join(", "),
                                QStringList(shown.values()).join(", "),
                                QString::fromUtf8(QJsonDocument(items).toJson()))));
        anythingShown = anythingShown || !shown.isEmpty();

        // Every application an entry names must see it. Entries without an array of
        // applications belong to no strip, so every strip's check counts them.
        bool everyEntryOfAppShown = true;
        for (const QJsonValue& value : qAsConst(items)) {
            const QJsonArray apps = value.toObject().value("app").toArray();
            if ((apps.contains(app) && !shown.contains(value.toObject().value("title").toString()))
                || apps.isEmpty())
                everyEntryOfAppShown = false;
        }
        everyEntryShown = everyEntryShown && everyEntryOfAppShown;

        // Asked about this type alone, check says the same of it.
        const Result alone = run({"check", path, "--app", app, "--at", kAt, "--json"});
        const QJsonObject own = alone.report.value("applications").toObject().value(app).toObject();
        QVERIFY2(titlesOf(items, own.value("loading").toObject().value("shown").toArray())
                         + titlesOf(items, own.value("skill").toObject().value("shown").toArray())
                     == showable,
                 alone.describe());
        // A type alone can pass where the whole document fails: an entry for "document" and
        // "writer" that is shown in document leaves this exit code at 0, while the loop below
        // makes the expected code of the unfiltered check 1.
        QVERIFY2(alone.exitCode == (everyEntryOfAppShown && !shown.isEmpty() ? 0 : 1),
                 alone.describe());
    }
    // Entries that name no known application as a string are never shown.
    for (const QJsonValue& value : qAsConst(items)) {
        const QJsonArray apps = value.toObject().value("app").toArray();
        bool known = !apps.isEmpty();
        // A number in the array turns into an empty string, which is not among kApps, so [5,
        // "pdf"] counts as not known just like ["pdf", "writer"].
        for (const QJsonValue& app : apps)
            known = known && kApps.contains(app.toString());
        everyEntryShown = everyEntryShown && known;
    }
    // Both conditions are needed: a document whose entries are fine but of which no strip shows
    // anything must not pass.
    const int expected = everyEntryShown && anythingShown ? 0 : 1;
    QVERIFY2(checked.exitCode == expected, checked.describe());
}

KVESK_TEST_MAIN(tst_KveskTipsAgree)

#include "tst_kvesktipsagree.moc"
