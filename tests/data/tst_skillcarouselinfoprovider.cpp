// The skill rotation: the order tips are handed out in, where the end of a list is signalled,
// the positions taken from and written to the registry, and the cases that must give nothing.

#include "kvesktestenv.h"

#include "carousel/kskillcarouselinfoprovider.h"
#include "data/kloadingtipssettings.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace KLoadingTipsSettings;

namespace {

// The tests store positions and hand out tips under this key. It has to be one of the provider's
// known application types, since a type outside that set has no position and gives no tip even
// when its list is loaded.
const QString kApp = QStringLiteral("document");

// Each call opens the record file anew. When the returned object goes out of scope its pending
// changes are flushed, so a value set through a temporary is stored before the next statement
// runs.
std::unique_ptr<QSettings> recordSettings()
{
    return std::make_unique<QSettings>(fileName(kCarouselRecordPath), format());
}

// One tip per "id:listOrder:title" entry, all for kApp.
QList<CarouselInfo> tips(const QStringList& entries)
{
    QList<CarouselInfo> list;
    for (const QString& entry : entries) {
        CarouselInfo info;
        info.app = kApp;
        info.id = entry.section(QLatin1Char(':'), 0, 0).toInt();
        info.listOrder = entry.section(QLatin1Char(':'), 1, 1).toInt();
        // With no end index, section() returns everything after the second colon, so a title may
        // itself contain colons. "2:2:" yields an empty title, which is how the rows describe a
        // tip that must be skipped.
        info.title = entry.section(QLatin1Char(':'), 2);
        list.append(info);
    }
    return list;
}

// A comment line in the record file survives until the store rewrites the file.
const QByteArray kMarker = QByteArrayLiteral("; not rewritten");

bool appendMarker()
{
    QFile file(fileName(kCarouselRecordPath));
    // The leading newline puts the marker on a line of its own even if the file does not end with
    // one. write() returns -1 on failure, so only a positive count means the marker is there.
    return file.open(QIODevice::Append) && file.write('\n' + kMarker + '\n') > 0;
}

bool markerKept()
{
    QFile file(fileName(kCarouselRecordPath));
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(kMarker);
}

} // namespace

class tst_SkillCarouselInfoProvider : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test function and after each data row. The cases rely on it: a row without
    // a stored position would otherwise start from the one the row before it saved.
    void cleanup() { KveskTestEnv::resetStores(); }

    void rotation_data();
    void rotation();
    void onlyEmptyTitlesGiveNothing();
    void unknownApplicationType();
    void positionsCarryOverToTheNextRun();
    void saveWithoutTipsWritesNothing();
    void saveRewritesOnlyWhatMoved_data();
    void saveRewritesOnlyWhatMoved();
};

void tst_SkillCarouselInfoProvider::rotation_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QVariant>("storedPosition"); // invalid: none stored
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QList<int>>("ids");  // handed out by successive calls
    QTest::addColumn<QList<int>>("ends"); // sigSkillInfoEnd() count after each call
    QTest::addColumn<int>("savedPosition");

    // Entry order, 50, 10, 30, differs from listOrder on purpose, so a provider that kept the
    // order it was given would fail. Sorted, the positions are 0 for id 10, 1 for id 30 and 2 for
    // id 50.
    const QStringList three{"50:5:five", "10:1:one", "30:3:three"};
    // The end is signalled by the call that hands out the last tip, not by the one that wraps.
    // Calls give 10, 30, 50 and the count becomes 1 at 50; the fourth call wraps to 10 and leaves
    // position 1, the index of the next tip.
    QTest::newRow("listOrder 5, 1, 3 from the start")
        << three << QVariant() << false << QList<int>{10, 30, 50, 10} << QList<int>{0, 0, 1, 1}
        << 1;
    QTest::newRow("stored position 1 of three")
        << three << QVariant(1) << false << QList<int>{30, 50, 10} << QList<int>{0, 1, 1} << 1;
    // Position 7 is outside 0 to 2, so the rotation starts at 0: ids 10 and 30, then position 2 is
    // saved. The negative row falls back to the start in the same way.
    QTest::newRow("stored position past the end")
        << three << QVariant(7) << false << QList<int>{10, 30} << QList<int>{0, 0} << 2;
    QTest::newRow("negative stored position")
        << three << QVariant(-2) << false << QList<int>{10} << QList<int>{0} << 1;
    // With reset set, the stored 2 is ignored. Had it been used, the first tip would be 50 instead
    // of 10.
    QTest::newRow("fresh data starts over")
        << three << QVariant(2) << true << QList<int>{10, 30} << QList<int>{0, 0} << 2;
    // Ties are broken by ascending id. The saved position is 3, one past the last tip: wrapping
    // waits for the next call, and a later run that reads 3 treats it as out of range and starts
    // over.
    QTest::newRow("equal listOrder by id")
        << QStringList{"3:1:c", "1:1:a", "2:1:b"} << QVariant() << false << QList<int>{1, 2, 3}
        << QList<int>{0, 0, 1} << 3;
    QTest::newRow("empty title skipped")
        << QStringList{"1:1:a", "2:2:", "3:3:c"} << QVariant() << false << QList<int>{1, 3, 1}
        << QList<int>{0, 1, 1} << 1;
    // The second call begins at index 2, finds the empty title, signals the end while passing it,
    // wraps and returns id 1 in the same call. The end signal therefore does not depend on the
    // last tip being shown.
    QTest::newRow("empty last title still ends the list")
        << QStringList{"1:1:a", "2:2:b", "3:3:"} << QVariant(1) << false << QList<int>{2, 1}
        << QList<int>{0, 1} << 1;
}

void tst_SkillCarouselInfoProvider::rotation()
{
    QFETCH(QStringList, entries);
    QFETCH(QVariant, storedPosition);
    QFETCH(bool, reset);
    QFETCH(QList<int>, ids);
    QFETCH(QList<int>, ends);
    QFETCH(int, savedPosition);

    // An invalid variant leaves the key absent, which is a different case from a stored 0. The
    // value must be in place before the provider exists, so that it is there whenever the provider
    // reads it.
    if (storedPosition.isValid())
        recordSettings()->setValue(kLastIndexPattern.arg(kApp), storedPosition);

    KSkillCarouselInfoProvider provider(nullptr);
    QSignalSpy endSpy(&provider, &KSkillCarouselInfoProvider::sigSkillInfoEnd);
    provider.setSkillInfos({{kApp, tips(entries)}}, reset);
    // The count covers tips with empty titles too; only handing out skips them.
    QCOMPARE(provider.skillInfoCount(kApp), entries.size());

    for (int call = 0; call < ids.size(); ++call) {
        // A fresh object for each call, so a result left over from the previous call cannot pass
        // for a new one.
        CarouselInfo info;
        QVERIFY2(provider.nextSkillInfo(info, kApp), qPrintable(QString::number(call)));
        QCOMPARE(info.id, ids.at(call));
        QVERIFY2(!info.title.isEmpty(), "an empty title is never handed out");
        QCOMPARE(endSpy.count(), ends.at(call));
    }

    provider.saveIndexes();
    // A missing key would read as 0 here. No row expects 0, so a save that wrote nothing fails in
    // each of them.
    QCOMPARE(recordSettings()->value(kLastIndexPattern.arg(kApp)).toInt(), savedPosition);
}

void tst_SkillCarouselInfoProvider::onlyEmptyTitlesGiveNothing()
{
    KSkillCarouselInfoProvider provider(nullptr);
    QSignalSpy endSpy(&provider, &KSkillCarouselInfoProvider::sigSkillInfoEnd);
    provider.setSkillInfos({{kApp, tips({"1:1:", "2:2:", "3:3:"})}}, true);

    CarouselInfo info;
    info.title = QStringLiteral("untouched");
    QVERIFY2(!provider.nextSkillInfo(info, kApp), "one full pass finds nothing to show");
    QCOMPARE(info.title, QStringLiteral("untouched"));
    // The pass over three unusable tips reaches the end once, so one signal is sent although
    // nothing was shown. The next call makes another full pass and raises the count to 2.
    QCOMPARE(endSpy.count(), 1);
    QVERIFY2(!provider.nextSkillInfo(info, kApp), "and the next call neither");
    QCOMPARE(endSpy.count(), 2);
    // Empty means that the type has no tips at all, not that none of them can be shown.
    QCOMPARE(provider.isSkillInfoEmpty(kApp), false);
}

void tst_SkillCarouselInfoProvider::unknownApplicationType()
{
    const QString other = QStringLiteral("diagram");
    KSkillCarouselInfoProvider provider(nullptr);
    provider.setSkillInfos({{other, tips({"1:1:a", "2:2:b"})}}, false);

    QCOMPARE(provider.skillInfoCount(other), 2);
    QCOMPARE(provider.isSkillInfoEmpty(other), false);
    CarouselInfo info;
    QVERIFY2(!provider.nextSkillInfo(info, other), "no position for an unknown type");

    QCOMPARE(provider.skillInfoCount(kApp), 0);
    QCOMPARE(provider.isSkillInfoEmpty(kApp), true);
    QVERIFY(!provider.nextSkillInfo(info, kApp));
    QVERIFY2(!provider.nextSkillInfo(info, QStringLiteral("Document")), "keys are exact");

    // Nothing was shown, yet each known type gets a key because none was stored before. The
    // unknown type gets none, although its tips were loaded.
    provider.saveIndexes();
    const auto settings = recordSettings();
    QStringList expected;
    for (const QString& app : KSkillCarouselInfoProvider::knownAppTypes())
        expected.append(kLastIndexPattern.arg(app));
    // Both lists are sorted because only the set of keys matters, not the order in which either
    // side lists them.
    expected.sort();
    QStringList written = settings->allKeys();
    written.sort();
    QCOMPARE(written, expected);
}

void tst_SkillCarouselInfoProvider::positionsCarryOverToTheNextRun()
{
    // Two types with different numbers of calls show that positions are kept per type. The first
    // run leaves "document" at 2 and "pdf" at 1, so the second run begins with ids 3 and 8.
    const CarouselInfoTable table{{kApp, tips({"1:1:a", "2:2:b", "3:3:c"})},
                                  {QStringLiteral("pdf"), tips({"7:1:p", "8:2:q"})}};
    {
        KSkillCarouselInfoProvider provider(nullptr);
        provider.setSkillInfos(table, false);
        CarouselInfo info;
        QVERIFY(provider.nextSkillInfo(info, kApp));
        QVERIFY(provider.nextSkillInfo(info, kApp));
        QVERIFY(provider.nextSkillInfo(info, QStringLiteral("pdf")));
        provider.saveIndexes();
    }
    KSkillCarouselInfoProvider provider(nullptr);
    // The reset argument must be false here; true would discard the saved positions and give ids 1
    // and 7.
    provider.setSkillInfos(table, false);
    CarouselInfo info;
    QVERIFY(provider.nextSkillInfo(info, kApp));
    QCOMPARE(info.id, 3);
    QVERIFY(provider.nextSkillInfo(info, QStringLiteral("pdf")));
    QCOMPARE(info.id, 8);
}

void tst_SkillCarouselInfoProvider::saveWithoutTipsWritesNothing()
{
    recordSettings()->setValue(kLastIndexPattern.arg(kApp), 2);
    {
        KSkillCarouselInfoProvider provider(nullptr);
        CarouselInfo info;
        QVERIFY(!provider.nextSkillInfo(info, kApp));
        provider.saveIndexes();
    }
    const auto settings = recordSettings();
    // The exact key list matters: a save before any tips were set must neither touch the stored 2
    // nor add keys for the other known types.
    QCOMPARE(settings->allKeys(), QStringList{kLastIndexPattern.arg(kApp)});
    QCOMPARE(settings->value(kLastIndexPattern.arg(kApp)).toInt(), 2);
}

void tst_SkillCarouselInfoProvider::saveRewritesOnlyWhatMoved_data()
{
    QTest::addColumn<int>("handedOut");
    QTest::addColumn<bool>("storedBefore");
    QTest::addColumn<bool>("rewritten");

    QTest::newRow("nothing shown") << 0 << true << false;
    QTest::newRow("one tip shown") << 1 << true << true;
    // kApp has a stored position in this row as well; it is the other known types that lack one,
    // and that alone must cause a write.
    QTest::newRow("never stored") << 0 << false << true;
}

// Every known application type has a position after the save, whether written now or before.
void tst_SkillCarouselInfoProvider::saveRewritesOnlyWhatMoved()
{
    QFETCH(int, handedOut);
    QFETCH(bool, storedBefore);
    QFETCH(bool, rewritten);
    {
        // The block destroys the settings object so that its changes reach the file before the
        // marker is appended. A later flush would rewrite the file and drop the marker, making the
        // provider appear to have written.
        const auto settings = recordSettings();
        settings->setValue(kLastIndexPattern.arg(kApp), 1);
        if (storedBefore) {
            for (const QString& app : KSkillCarouselInfoProvider::knownAppTypes()) {
                if (app != kApp)
                    settings->setValue(kLastIndexPattern.arg(app), 0);
            }
        }
    }
    QVERIFY2(appendMarker(), "the record file cannot be marked");
    {
        KSkillCarouselInfoProvider provider(nullptr);
        provider.setSkillInfos({{kApp, tips({"1:1:a", "2:2:b", "3:3:c"})}}, false);
        CarouselInfo info;
        for (int i = 0; i < handedOut; ++i)
            QVERIFY(provider.nextSkillInfo(info, kApp));
        provider.saveIndexes();
    }
    // The marker must be gone exactly when a write is expected, hence the inequality. It is looked
    // for before the settings are opened again below.
    QVERIFY2(markerKept() != rewritten, rewritten ? "the positions were not written"
                                                  : "unchanged positions were written again");
    const auto settings = recordSettings();
    // Each tip handed out moves the position by one: 1 stays 1 with none shown and becomes 2 with
    // one.
    QCOMPARE(settings->value(kLastIndexPattern.arg(kApp)).toInt(), 1 + handedOut);
    for (const QString& app : KSkillCarouselInfoProvider::knownAppTypes())
        QVERIFY2(settings->contains(kLastIndexPattern.arg(app)), qPrintable(app));
}

KVESK_TEST_MAIN(tst_SkillCarouselInfoProvider)
#include "tst_skillcarouselinfoprovider.moc"
