// Which tip a strip shows next, with the tips data coming through a real coordinator from a
// configuration cache or from the default document.

#include "kvesktestenv.h"
#include "loopbackserver.h"
#include "tipsfixture.h"

#include "carousel/kloadinginfoprovider.h"
#include "data/kloadingtipssettings.h"
#include "data/kveskloadingtipshelper.h"

#include <QtTest>

using TipsFixture::Item;

namespace {

// One row of sequence(): what is stored before the coordinator starts and what the provider must
// then give. The length of expected is also the number of nextInfo() calls, so a row shows the
// wrap to the start only when it lists more titles than one round holds.
struct ProviderCase
{
    // Cache items; without any the coordinator falls back to the default document.
    QList<Item> items;
    // Application name and tip texts per group. Left empty, no default document is written, and
    // prepare() relies on the cache instead.
    QList<QPair<QString, QStringList>> defaults;
    // Written to the carousel record under the "document" key before the coordinator exists. It
    // counts from 0: with S1, S2 and S3, a stored 1 makes the first skill round begin at S2.
    int storedSkillIndex = 0;
    // Titles of successive nextInfo() calls; kNothing where it gives nothing.
    QStringList expected;
    // Compared with hasMultipleInfos() after the last call. The row with one ended and one
    // untitled entry expects true, so the value follows the entries held for the application, not
    // those that can be shown now.
    bool multiple = false;
};

// Takes the place of a title when nextInfo() returns false, so that a failed call keeps its
// position in the list and cannot be mistaken for an empty title.
const QString kNothing = QStringLiteral("<nothing>");

// Sets the sort key apart from the id, which the fixture's entry() does not allow. The other
// fields keep Item's defaults: a loading information entry for "document", valid from yesterday to
// tomorrow.
Item entry(int id, const QString& title, int listOrder)
{
    Item item;
    item.id = id;
    item.title = title;
    item.listOrder = listOrder;
    return item;
}

// Works on its own copy and takes the dates as raw text, so a row can pass an empty or malformed
// one.
Item dated(Item item, const QString& start, const QString& end)
{
    item.startTime = start;
    item.endTime = end;
    return item;
}

} // namespace

// addColumn() and QFETCH carry the row through QVariant, which needs the type declared. The macro
// specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(ProviderCase)

class tst_LoadingInfoProvider : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void sequence_data();
    void sequence();
    void fillsWhenReady_data();
    void fillsWhenReady();
    void lastSkillTipRestartsEveryStrip();
    void coordinatorGone();

private:
    bool prepare(const ProviderCase& c);

    LoopbackServer m_server;
    // A QPointer becomes null when the coordinator is deleted, so cleanup() can delete it without
    // knowing whether the test has already done so.
    QPointer<KVeskLoadingTipsHelper> m_helper;
};

void tst_LoadingInfoProvider::initTestCase()
{
    // The default document is used only after the configuration service failed.
    m_server.serve(QStringLiteral("/client/loading"), QByteArrayLiteral("unavailable"), 503,
                   QStringLiteral("text/plain"));
    QVERIFY(m_server.start());
}

// Runs after each data row, not just after each test function, so no row sees the cache, record or
// default document of the one before. Providers are locals of the test functions and are gone by
// now.
void tst_LoadingInfoProvider::cleanup()
{
    delete m_helper;
    TipsFixture::removeDefaultDocument();
    KveskTestEnv::resetStores();
}

// Puts the service address, the rotation record and the tips data in place before the coordinator
// is made, then waits for it. False means that a file could not be written or that the coordinator
// did not become ready; m_helper is left to cleanup() either way.
bool tst_LoadingInfoProvider::prepare(const ProviderCase& c)
{
    TipsFixture::setRequestUrl(
        m_server.url(QStringLiteral("/client/loading?ver_hash=")).toString());
    QSettings record(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kCarouselRecordPath),
                     KLoadingTipsSettings::format());
    // Stored for each row, 0 included, so the starting position does not depend on a missing key.
    record.setValue(KLoadingTipsSettings::kLastIndexPattern.arg(QStringLiteral("document")),
                    c.storedSkillIndex);
    // Writes the index to disk now. The record object lives until the function returns, and by
    // then the coordinator has long been started.
    record.sync();
    // Without items no cache is written. The coordinator then asks the service, gets the 503 set
    // up in initTestCase() and turns to the default document.
    if (!c.items.isEmpty() && !TipsFixture::writeCache(c.items))
        return false;
    if (!c.defaults.isEmpty() && !TipsFixture::writeDefaultDocument(c.defaults))
        return false;
    m_helper = new KVeskLoadingTipsHelper(nullptr);
    return TipsFixture::makeReady(m_helper);
}

void tst_LoadingInfoProvider::sequence_data()
{
    QTest::addColumn<ProviderCase>("c");

    ProviderCase sorted;
    // The items are given out of order on purpose. Sorted by (listOrder, id) they are (1, 3), (1,
    // 9), (2, 7), and the fourth call wraps to id 3.
    sorted.items
        = {entry(7, QStringLiteral("order 2 id 7"), 2), entry(9, QStringLiteral("order 1 id 9"), 1),
           entry(3, QStringLiteral("order 1 id 3"), 1)};
    sorted.expected = QStringList{QStringLiteral("order 1 id 3"), QStringLiteral("order 1 id 9"),
                                  QStringLiteral("order 2 id 7"), QStringLiteral("order 1 id 3")};
    sorted.multiple = true;
    QTest::newRow("sorted by listOrder then id, repeating without skill tips") << sorted;

    ProviderCase skipped;
    // Two of the seven can be shown, ids 1 and 7. Id 2 ended a second ago, 3 begins in an hour, 4
    // has an empty start, 5 has a "T" where the date format wants a space, and 6 has no title.
    skipped.items = {
        entry(1, QStringLiteral("A"), 1),
        dated(entry(2, QStringLiteral("ended"), 2), TipsFixture::stamp(-86400),
              TipsFixture::stamp(-1)),
        dated(entry(3, QStringLiteral("not begun"), 3), TipsFixture::stamp(3600),
              TipsFixture::stamp(86400)),
        dated(entry(4, QStringLiteral("no start"), 4), QString(), TipsFixture::stamp(86400)),
        dated(entry(5, QStringLiteral("malformed end"), 5), TipsFixture::stamp(-86400),
              TipsFixture::stamp(86400).replace(QLatin1Char(' '), QLatin1Char('T'))),
        entry(6, QString(), 6),
        entry(7, QStringLiteral("C"), 7),
    };
    // A second round, to show that the five are passed over again after the wrap.
    skipped.expected = QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("A"),
                                   QStringLiteral("C")};
    skipped.multiple = true;
    QTest::newRow("skips entries out of period or untitled") << skipped;

    ProviderCase defaults;
    // The "pdf" group checks the choice by application: P1 must not turn up among the titles for
    // "document".
    defaults.defaults = {{QStringLiteral("document"),
                          {QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D3")}},
                         {QStringLiteral("pdf"), {QStringLiteral("P1")}}};
    defaults.expected
        = QStringList{QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D3"),
                      QStringLiteral("D1"), QStringLiteral("D2")};
    defaults.multiple = true;
    QTest::newRow("default tips in document order, repeating") << defaults;

    ProviderCase oneDefault;
    oneDefault.defaults = {{QStringLiteral("document"), {QStringLiteral("D1")}}};
    oneDefault.expected = QStringList{QStringLiteral("D1"), QStringLiteral("D1")};
    oneDefault.multiple = false;
    QTest::newRow("one default tip") << oneDefault;

    ProviderCase otherApp;
    // The item is valid and titled, so its application is the one reason for it not to be shown.
    Item spreadsheet = entry(1, QStringLiteral("S"), 1);
    spreadsheet.apps = QStringList{QStringLiteral("spreadsheet")};
    otherApp.items = {spreadsheet};
    otherApp.expected = QStringList{kNothing, kNothing};
    otherApp.multiple = false;
    QTest::newRow("nothing for this application") << otherApp;

    ProviderCase rotation;
    // Traced from the stored index 1: A and C, then S2 and S3, which ends the skill round and
    // returns to A and C. The next skill round starts from the beginning with S1, S2, S3, and the
    // tenth call is A again.
    rotation.items = {entry(1, QStringLiteral("A"), 1), entry(2, QStringLiteral("C"), 2),
                      TipsFixture::skillTip(11, QStringLiteral("S1"), 1),
                      TipsFixture::skillTip(12, QStringLiteral("S2"), 2),
                      TipsFixture::skillTip(13, QStringLiteral("S3"), 3)};
    rotation.storedSkillIndex = 1;
    rotation.expected = QStringList{
        QStringLiteral("A"),  QStringLiteral("C"), QStringLiteral("S2"), QStringLiteral("S3"),
        QStringLiteral("A"),  QStringLiteral("C"), QStringLiteral("S1"), QStringLiteral("S2"),
        QStringLiteral("S3"), QStringLiteral("A")};
    rotation.multiple = true;
    QTest::newRow("entries, then skill tips from the stored position") << rotation;

    ProviderCase unusable;
    // Both entries are passed over and there is no skill tip to go on to. The call has to return
    // false rather than circle through the entries for ever.
    unusable.items = {dated(entry(1, QStringLiteral("ended"), 1), TipsFixture::stamp(-86400),
                            TipsFixture::stamp(-1)),
                      entry(2, QString(), 2)};
    unusable.expected = QStringList{kNothing, kNothing};
    unusable.multiple = true;
    QTest::newRow("no usable entry and no skill tips ends the search") << unusable;

    ProviderCase unusableThenSkills;
    // The ended entry is passed over at the start of each round, so the calls give S1, S2 and,
    // after the restart, S1, S2 again.
    unusableThenSkills.items = {dated(entry(1, QStringLiteral("ended"), 1),
                                      TipsFixture::stamp(-86400), TipsFixture::stamp(-1)),
                                TipsFixture::skillTip(11, QStringLiteral("S1"), 1),
                                TipsFixture::skillTip(12, QStringLiteral("S2"), 2)};
    unusableThenSkills.expected = QStringList{QStringLiteral("S1"), QStringLiteral("S2"),
                                              QStringLiteral("S1"), QStringLiteral("S2")};
    unusableThenSkills.multiple = true;
    QTest::newRow("no usable entry goes on with the skill tips") << unusableThenSkills;

    ProviderCase oneEntry;
    oneEntry.items = {entry(1, QStringLiteral("A"), 1)};
    oneEntry.expected = QStringList{QStringLiteral("A"), QStringLiteral("A")};
    oneEntry.multiple = false;
    QTest::newRow("one entry") << oneEntry;

    ProviderCase entryAndSkill;
    // One of each kind already counts as multiple, though neither kind has a second item.
    entryAndSkill.items
        = {entry(1, QStringLiteral("A"), 1), TipsFixture::skillTip(11, QStringLiteral("S1"), 1)};
    entryAndSkill.expected
        = QStringList{QStringLiteral("A"), QStringLiteral("S1"), QStringLiteral("A")};
    entryAndSkill.multiple = true;
    QTest::newRow("one entry and one skill tip") << entryAndSkill;
}

void tst_LoadingInfoProvider::sequence()
{
    QFETCH(ProviderCase, c);
    QVERIFY2(prepare(c), "the coordinator did not become ready");

    KLoadingInfoProvider provider(QStringLiteral("document"), m_helper, nullptr);
    provider.reSetIndex();
    QStringList got;
    for (int i = 0; i < c.expected.size(); ++i) {
        // Fresh for each call, so a title left from the previous call cannot pass for a new one.
        CarouselInfo info;
        got << (provider.nextInfo(info) ? info.title : kNothing);
    }
    QCOMPARE(got, c.expected);
    QCOMPARE(provider.hasMultipleInfos(), c.multiple);
}

void tst_LoadingInfoProvider::fillsWhenReady_data()
{
    QTest::addColumn<bool>("madeBeforeReady");
    QTest::newRow("made before ready") << true;
    QTest::newRow("made after ready") << false;
}

// A provider may be made on either side of sigReady(). One made before starts empty and must fill
// itself from the signal; one made after finds the data there. The test calls nothing on the
// provider between the two.
void tst_LoadingInfoProvider::fillsWhenReady()
{
    QFETCH(bool, madeBeforeReady);
    QVERIFY(TipsFixture::writeCache({entry(1, QStringLiteral("A"), 1)}));
    m_helper = new KVeskLoadingTipsHelper(nullptr);

    // Held by pointer because the row decides when it is made. It goes when the function returns,
    // before cleanup() deletes the coordinator.
    std::unique_ptr<KLoadingInfoProvider> provider;
    CarouselInfo info;
    if (madeBeforeReady) {
        provider.reset(new KLoadingInfoProvider(QStringLiteral("document"), m_helper, nullptr));
        QVERIFY2(!provider->nextInfo(info), "an empty provider gave an entry");
    }
    QVERIFY(TipsFixture::makeReady(m_helper));
    if (!madeBeforeReady)
        provider.reset(new KLoadingInfoProvider(QStringLiteral("document"), m_helper, nullptr));
    QVERIFY2(provider->nextInfo(info), "the provider did not fill itself");
    QCOMPARE(info.title, QStringLiteral("A"));
}

// The skill rotation is the coordinator's: whichever strip takes the last skill tip of its type
// sends every strip back to its first entry, a strip of another type too.
void tst_LoadingInfoProvider::lastSkillTipRestartsEveryStrip()
{
    Item sheetA = entry(21, QStringLiteral("sheet A"), 1);
    Item sheetB = entry(22, QStringLiteral("sheet B"), 2);
    // Two entries are needed for this type: with one alone, "sheet A" would follow itself and a
    // restart could not be told from an ordinary step.
    sheetA.apps = sheetB.apps = QStringList{QStringLiteral("spreadsheet")};
    QVERIFY(TipsFixture::writeCache({entry(1, QStringLiteral("A"), 1), sheetA, sheetB,
                                     TipsFixture::skillTip(11, QStringLiteral("S1"), 1)}));
    m_helper = new KVeskLoadingTipsHelper(nullptr);
    QVERIFY(TipsFixture::makeReady(m_helper));
    KLoadingInfoProvider document(QStringLiteral("document"), m_helper, nullptr);
    KLoadingInfoProvider sheet(QStringLiteral("spreadsheet"), m_helper, nullptr);

    CarouselInfo info;
    // This moves the sheet strip past its first entry; undisturbed, it would give "sheet B" next.
    QVERIFY(sheet.nextInfo(info));
    QCOMPARE(info.title, QStringLiteral("sheet A"));
    QVERIFY(document.nextInfo(info));
    QCOMPARE(info.title, QStringLiteral("A"));
    // The document strip has used its one entry, so it takes S1, which is the first and also the
    // last skill tip.
    QVERIFY(document.nextInfo(info));
    QCOMPARE(info.title, QStringLiteral("S1"));
    QVERIFY(sheet.nextInfo(info));
    QCOMPARE(info.title, QStringLiteral("sheet A"));
}

void tst_LoadingInfoProvider::coordinatorGone()
{
    // Two entries, so B is still to come when the coordinator goes and a false result cannot mean
    // that the provider ran out.
    QVERIFY(TipsFixture::writeCache(
        {entry(1, QStringLiteral("A"), 1), entry(2, QStringLiteral("B"), 2)}));
    m_helper = new KVeskLoadingTipsHelper(nullptr);
    QVERIFY(TipsFixture::makeReady(m_helper));
    KLoadingInfoProvider provider(QStringLiteral("document"), m_helper, nullptr);
    CarouselInfo info;
    QVERIFY(provider.nextInfo(info));

    // The provider outlives its coordinator here and must notice that rather than use the old
    // pointer. m_helper is null afterwards.
    delete m_helper;
    QVERIFY2(!provider.nextInfo(info), "an entry without a coordinator");
}

KVESK_TEST_MAIN(tst_LoadingInfoProvider)

#include "tst_loadinginfoprovider.moc"
