// kvesk-tips status, run as staged on a prepared home folder (this program's own, laid out as
// kvesk-host --home leaves one): the source of the next start and why, the cache, the picture
// cache and the skill positions, and that nothing in the home changes.

#include "kvesktestenv.h"
#include "tipstool.h"

#include "data/kloadingtipssettings.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonDocument>
#include <QSettings>
#include <QtTest>

using namespace TipsTool;
using namespace KLoadingTipsSettings;

namespace {

// Written to disk as a picture that renders; wholeHomeReadOnly() also compares the size the report
// gives with this string's UTF-8 byte count.
const QString kValidSvg
    = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                     "<rect width=\"16\" height=\"16\" fill=\"#3a7\"/></svg>");

// Here `path` is the settings key path that picks the store, and `name` may contain a "/", which
// QSettings reads as a group separator, so "<key>/<name>" lands one level down. The sync() puts
// the value into storage before the tool reads the home.
void setValue(const QString& path, const QString& name, const QVariant& value)
{
    QSettings settings(fileName(path), format());
    settings.setValue(name, value);
    settings.sync();
}

// The hex MD5 of the URL's UTF-8 bytes, 32 lowercase digits. The tests use it both as the base
// name of a picture file and as the settings key that holds that picture's last start, so the two
// must be derived alike.
QString pictureKey(const QString& url)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString cachePath()
{
    return KveskTestEnv::pluginDataDir() + QLatin1String("/_loadingtips.dat");
}

QString picturePath(const QString& fileName)
{
    return KveskTestEnv::pluginDataDir() + QLatin1String("/onlinePicture/") + fileName;
}

// Every file below the home with its bytes.
QMap<QString, QByteArray> snapshot()
{
    // Paths are the map's keys, so comparing two snapshots shows a file added, removed, renamed or
    // changed. Directories are not recorded, and an empty one that appears goes unnoticed.
    QMap<QString, QByteArray> files;
    QDirIterator it(KveskTestEnv::homeDir(), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened still gets an entry, with "?" for its bytes, so that its
        // presence counts.
        files.insert(file.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return files;
}

TipsTool::Result status()
{
    return run({QStringLiteral("status"), QStringLiteral("--home"), KveskTestEnv::homeDir(),
                QStringLiteral("--json")});
}

// Walks a dotted path one object at a time: "applications.document" steps into "applications",
// then into "document". A step that is missing or not an object yields an empty object, so a wrong
// report ends in a failed comparison rather than a crash. A key that itself contains a dot cannot
// be reached.
QJsonObject member(const QJsonObject& object, const QString& path)
{
    QJsonObject current = object;
    for (const QString& key : path.split(QLatin1Char('.')))
        current = current.value(key).toObject();
    return current;
}

} // namespace

// Qt Test finds the private slots by name: initTestCase() runs once before the tests, a _data()
// slot fills the table for the test of the same name, and cleanup() runs after every row. Rows
// therefore share one home, and each must write the state it depends on.
class tst_KveskTipsStatus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void nextSource_data();
    void nextSource();
    void wholeHomeReadOnly();
    void failedPicture_data();
    void failedPicture();
};

void tst_KveskTipsStatus::initTestCase()
{
    // cleanup() restores this folder only after a row has run, so the first row needs it made
    // here. If this check fails, Qt Test runs none of the tests.
    QVERIFY2(QDir().mkpath(KveskTestEnv::pluginDataDir() + QLatin1String("/onlinePicture")),
             "cannot create the module's data folder");
}

void tst_KveskTipsStatus::cleanup()
{
    // The folder is made after the reset, so it is there for the next row whatever the reset
    // removes.
    KveskTestEnv::resetStores();
    QDir().mkpath(KveskTestEnv::pluginDataDir() + QLatin1String("/onlinePicture"));
}

void tst_KveskTipsStatus::nextSource_data()
{
    QTest::addColumn<QVariant>("fetchedSecondsAgo"); // null: never fetched
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("debugDefault");
    QTest::addColumn<QByteArray>("cache"); // null: no cache file
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("fallback"); // null: none
    QTest::addColumn<bool>("parses");

    // The broken cache is the first half of the good reply's bytes, so its JSON stops before the
    // closing brackets and cannot parse.
    const QByteArray good = reply({loadingItem(1)});
    const QByteArray broken = good.left(good.size() / 2);
    const QVariant hourAgo = 3600;
    // A good cache is not enough to be the source without a fetch date, yet it is still reported
    // as the fallback.
    QTest::newRow("never fetched") << QVariant() << false << false << good << "service"
                                   << "never-fetched"
                                   << "cache" << true;
    QTest::newRow("fetched an hour ago") << hourAgo << false << false << good << "cache"
                                         << "cache-recent" << QString() << true;
    // A negative age is a date ahead of the clock: an hour ahead still counts as recent.
    QTest::newRow("fetch dated in the future")
        << QVariant(-3600) << false << false << good << "cache"
        << "cache-recent" << QString() << true;
    // 15 * 365 days is 5475 days ahead. Unlike the hour ahead in the row above, a date this far
    // off must count as an interval that has passed.
    QTest::newRow("fetch dated 15 years ahead")
        << QVariant(-15 * 365 * kDay) << false << false << good << "service"
        << "interval-passed"
        << "cache" << true;
    // With the hour-old rows this brackets the request interval: one hour lies inside it, eight
    // days outside.
    QTest::newRow("fetched eight days ago")
        << QVariant(8 * kDay) << false << false << good << "service"
        << "interval-passed"
        << "cache" << true;
    // The date and the cache alone would give "cache-recent", so this row shows that the update
    // flag outranks a recent fetch.
    QTest::newRow("update set") << hourAgo << true << false << good << "service"
                                << "update-set"
                                << "cache" << true;
    // The fetch is recent, but a cache that does not parse can be neither the source nor the
    // fallback, which moves on to the default document.
    QTest::newRow("cache cut short") << hourAgo << false << false << broken << "service"
                                     << "cache-unusable"
                                     << "default" << false;
    QTest::newRow("no cache file") << hourAgo << false << false << QByteArray() << "service"
                                   << "cache-unusable"
                                   << "default" << false;
    // The flag outranks a recent and readable cache and leaves no fallback, while the cache is
    // still examined and reported as parsing.
    QTest::newRow("debug_default") << hourAgo << false << true << good << "default"
                                   << "debug-default" << QString() << true;
}

void tst_KveskTipsStatus::nextSource()
{
    QFETCH(QVariant, fetchedSecondsAgo);
    QFETCH(bool, update);
    QFETCH(bool, debugDefault);
    QFETCH(QByteArray, cache);
    QFETCH(QString, source);
    QFETCH(QString, reason);
    QFETCH(QString, fallback);
    QFETCH(bool, parses);

    // A null age leaves the date unwritten, which is the never-fetched case. The sign is turned
    // because the column counts into the past: 3600 becomes an hour ago, -3600 an hour ahead.
    if (!fetchedSecondsAgo.isNull()) {
        setValue(kKeyPath, kUpdateDate,
                 QDateTime::currentDateTime().addSecs(-fetchedSecondsAgo.toLongLong()));
    }
    setValue(kKeyPath, kUpdate, update);
    setValue(kKeyPath, kDebugDefault, debugDefault);
    // Tests for null, not for empty: a null array means no file at all, which is a different case
    // from a file without bytes.
    if (!cache.isNull())
        QVERIFY2(writeFile(cachePath(), cache), "cannot write the cache");

    const TipsTool::Result result = status();
    // Checked before the report is read, so a failed run shows its own description instead of a
    // mismatch on missing values.
    QVERIFY2(result.finished && result.exitCode == 0, result.describe());
    const QJsonObject next = member(result.report, QStringLiteral("next"));
    QCOMPARE(next.value(QLatin1String("source")).toString(), source);
    QCOMPARE(next.value(QLatin1String("reason")).toString(), reason);
    // A missing or null fallback reads as a null string, which equals the QString() of the rows
    // that expect none.
    QCOMPARE(next.value(QLatin1String("fallback")).toString(QString()), fallback);
    QCOMPARE(member(result.report, QStringLiteral("cache")).value(QLatin1String("parses")).toBool(),
             parses);
}

void tst_KveskTipsStatus::wholeHomeReadOnly()
{
    // The text has whole seconds, and the stored date is parsed back from it, so the report can be
    // compared with the same string exactly.
    const QString fetched = stamp(-3600);
    setValue(kKeyPathUpper, kUpdateDate, QDateTime::fromString(fetched, "yyyy-MM-dd hh:mm:ss"));
    setValue(kKeyPath, kHashValue, QStringLiteral("v42"));
    // Four entries for the counts below: a loading item in force, one that ended a minute ago, a
    // skill item limited to "document", and a skill item left with its default application.
    QVERIFY2(writeFile(cachePath(),
                       reply({loadingItem(1),
                              with(loadingItem(2), QStringLiteral("end_time"), stamp(-60)),
                              with(skillItem(3), QStringLiteral("app"), QJsonArray{"document"}),
                              skillItem(4)})),
             "cannot write the cache");

    // A picture that renders, a file that does not, and a download that never arrived.
    const QString shown = pictureKey(QStringLiteral("https://pictures.example/1.svg"));
    const QString garbled = pictureKey(QStringLiteral("https://pictures.example/2.svg"));
    const QString pending = pictureKey(QStringLiteral("https://pictures.example/3.svg"));
    QVERIFY2(writeFile(picturePath(shown + QLatin1String(".svg")), kValidSvg.toUtf8()),
             "cannot write a picture");
    // Four bytes of an unclosed tag, which the report must call "refused: cut short". This file
    // gets no start date, while the pending picture gets a date and no file.
    QVERIFY2(writeFile(picturePath(garbled + QLatin1String(".svg")), "<svg"),
             "cannot write a picture");
    const QString started = stamp(-120);
    // The shown picture's stamp where earlier versions kept it, the pending one's in its sub-key.
    const QDateTime startedAt = QDateTime::fromString(started, "yyyy-MM-dd hh:mm:ss");
    setValue(kKeyPathUpper, shown + QLatin1Char('/') + kLastDate, startedAt);
    setValue(pictureKeyPath(pending), kLastDate, startedAt);
    setValue(kCarouselRecordPath, kLastIndexPattern.arg(QStringLiteral("document")), 2);

    // Taken after the last write and right before the run, so a difference can only come from the
    // run itself.
    const QMap<QString, QByteArray> before = snapshot();
    const TipsTool::Result result = status();
    QVERIFY2(result.finished && result.exitCode == 0, result.describe());
    QVERIFY2(snapshot() == before, "status changed the home");

    const QJsonObject settings = member(result.report, QStringLiteral("settings"));
    QCOMPARE(settings.value(kHashValue).toString(), QStringLiteral("v42"));
    QCOMPARE(settings.value(kUpdateDate).toString(), fetched);
    QCOMPARE(member(result.report, QStringLiteral("next")).value("reason").toString(),
             QStringLiteral("cache-recent"));

    const QJsonObject cache = member(result.report, QStringLiteral("cache"));
    QVERIFY2(cache.value(QLatin1String("parses")).toBool(), result.describe());
    const QJsonObject document = member(cache, QStringLiteral("applications.document"));
    // Items 1 and 2 are both entries for "document", but only item 1 is usable, as item 2 has
    // ended. Of the skill items, 3 counts here and 4 under "spreadsheet".
    QCOMPARE(member(document, QStringLiteral("loading")).value("entries").toInt(), 2);
    QCOMPARE(member(document, QStringLiteral("loading")).value("usable").toInt(), 1);
    QCOMPARE(member(document, QStringLiteral("skill")).value("entries").toInt(), 1);
    QCOMPARE(
        member(cache, QStringLiteral("applications.spreadsheet.skill")).value("entries").toInt(),
        1);

    QMap<QString, QJsonObject> pictures;
    const QJsonArray array = result.report.value(QLatin1String("pictures")).toArray();
    // Indexed by key, so the order of the report's array does not matter.
    for (const QJsonValue& value : array)
        pictures.insert(value.toObject().value(QLatin1String("key")).toString(), value.toObject());
    QStringList keys{shown, garbled, pending};
    // QMap::keys() comes out ascending, so the expected list is sorted as well. The comparison
    // then demands exactly these three pictures, no more and no fewer.
    std::sort(keys.begin(), keys.end());
    QCOMPARE(pictures.keys(), keys);
    QVERIFY2(pictures.value(shown).value("renders").toBool(), result.describe());
    QCOMPARE(pictures.value(shown).value("size").toInt(), kValidSvg.toUtf8().size());
    QCOMPARE(pictures.value(shown).value("last_date").toString(), started);
    // The default of true makes a missing "renders" fail too: the report has to say false
    // outright. The "download_due" check below works the same way.
    QVERIFY2(!pictures.value(garbled).value("renders").toBool(true), result.describe());
    QCOMPARE(pictures.value(shown).value("check").toString(), QString());
    QCOMPARE(pictures.value(garbled).value("check").toString(),
             QStringLiteral("refused: cut short"));
    // isNull() holds for a JSON null but not for an absent key, so the report must contain the
    // member and set it to null.
    QVERIFY2(pictures.value(garbled).value("last_date").isNull(), result.describe());
    QVERIFY2(pictures.value(pending).value("file").isNull(), result.describe());
    QCOMPARE(pictures.value(pending).value("last_date").toString(), started);
    // The download started 120 seconds ago, well inside the request interval, so it is not due
    // again yet.
    QVERIFY2(!pictures.value(pending).value("download_due").toBool(true), result.describe());

    const QJsonObject positions = member(result.report, QStringLiteral("skill_positions"));
    // Only "document" was given a position; "pdf" must be listed with null rather than with a
    // number such as 0.
    QCOMPARE(positions.value(QLatin1String("document")).toInt(-1), 2);
    QVERIFY2(positions.value(QLatin1String("pdf")).isNull(), result.describe());
}

void tst_KveskTipsStatus::failedPicture_data()
{
    QTest::addColumn<bool>("inCache");
    QTest::addColumn<int>("startedHoursAgo");
    QTest::addColumn<bool>("picturesOn");
    QTest::addColumn<QStringList>("outcomes"); // the download events, in order: "0" failed
    QTest::addColumn<QString>("nextTry");      // "DUE+" stands for the start plus the interval
    QTest::addColumn<QString>("failure");      // empty: none named

    const QString notFound = QStringLiteral("its download failed: HTTP status 404: make the URL "
                                            "answer with the picture (it answers HTTP 404)");
    QTest::newRow("failed an hour ago")
        << true << 1 << true << QStringList{"0"} << "not before DUE+" << notFound;
    // 30 hours is past the interval that the one-hour rows are still inside, so the expected text
    // carries no date.
    QTest::newRow("failed long ago")
        << true << 30 << true << QStringList{"0"} << "at the next start that shows it" << notFound;
    // Pictures being off replaces the date in the next try, but the recorded failure is still
    // named.
    QTest::newRow("pictures off") << true << 1 << false << QStringList{"0"}
                                  << "never: pictures are off (\"onlinepic_enable\" is false)"
                                  << notFound;
    // The last event for the URL decides: a success after the failure leaves no failure to name.
    QTest::newRow("a later download arrived")
        << true << 1 << true << QStringList{"0", "1"} << "not before DUE+" << QString();
    QTest::newRow("never reported")
        << true << 1 << true << QStringList() << "not before DUE+" << QString();
    // The events hold the URL, but without a cache entry to link it to the key neither URL nor
    // failure is reported. The next try needs only the stored start date.
    QTest::newRow("not in the cache")
        << false << 1 << true << QStringList{"0"} << "not before DUE+" << QString();
}

// A download that never arrived is named by its URL from the cache, with the reason the host's
// usage events recorded and when the loader tries again.
void tst_KveskTipsStatus::failedPicture()
{
    QFETCH(bool, inCache);
    QFETCH(int, startedHoursAgo);
    QFETCH(bool, picturesOn);
    QFETCH(QStringList, outcomes);
    QFETCH(QString, nextTry);
    QFETCH(QString, failure);
    const QString url = QStringLiteral("https://pictures.example/gone.svg");
    // The item is written in every row, so the cache stays readable and only the picture's URL is
    // left out.
    QJsonObject item = skillItem(1);
    if (inCache)
        item = with(item, QStringLiteral("pic_url"), url);
    QVERIFY2(writeFile(cachePath(), reply({item})), "cannot write the cache");
    const QDateTime started = QDateTime::fromString(stamp(-3600 * startedHoursAgo),
                                                    QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    setValue(kKeyPathUpper, pictureKey(url) + QLatin1Char('/') + kLastDate, started);
    setValue(kKeyPathUpper, kOnlinePicEnable, picturesOn);
    QByteArray events;
    for (const QString& succeed : qAsConst(outcomes)) {
        const QJsonObject fields{
            {"network_type", "knetwork"},
            {"succeed", succeed},
            {"error_code", succeed == QLatin1String("0") ? "2" : "0"},
            {"http_status_code", succeed == QLatin1String("0") ? "404" : "0"},
            {"description", succeed == QLatin1String("0") ? "HTTP status 404" : ""},
            {"url", url}};
        // Compact JSON has no line breaks of its own, so the appended one ends each event and the
        // file holds one object per line. Without outcomes the file is written empty.
        events += QJsonDocument(QJsonObject{{"name", "doc_open_tips_picturedownload"},
                                            {"fields", fields},
                                            {"probability", 1}})
                      .toJson(QJsonDocument::Compact)
                  + '\n';
    }
    const QString eventsFile = KveskTestEnv::homeDir() + QLatin1String("/events.jsonl");
    QVERIFY2(writeFile(eventsFile, events), "cannot write the events");

    const TipsTool::Result result = status();
    // Removed before the checks, as a failing one returns at once and would leave the events to a
    // later row. The text run below thus has no events, and only the URL and the next try are
    // looked for in it.
    QFile::remove(eventsFile);
    QVERIFY2(result.finished && result.exitCode == 0, result.describe());
    const QJsonArray pictures = result.report.value(QLatin1String("pictures")).toArray();
    QCOMPARE(pictures.size(), 1);
    const QJsonObject picture = pictures.first().toObject();
    QCOMPARE(picture.value(QLatin1String("url")).toString(), inCache ? url : QString());
    // Changes nothing in rows without "DUE+". The filled-in text also serves the check of the text
    // report below.
    nextTry.replace(
        QLatin1String("DUE+"),
        started.addMSecs(kRequestIntervalDefault).toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    QCOMPARE(picture.value(QLatin1String("next_try")).toString(), nextTry);
    QCOMPARE(picture.value(QLatin1String("last_failure")).toString(), failure);

    // The text report names the picture by its URL.
    const TipsTool::Result text
        = run({QStringLiteral("status"), QStringLiteral("--home"), KveskTestEnv::homeDir()});
    QVERIFY2(text.out.contains(
                 (inCache ? url : QStringLiteral("a picture the cache does not name")).toUtf8()
                 + " (key ")
                 && text.out.contains(("next try: " + nextTry).toUtf8()),
             text.describe());
}

KVESK_TEST_MAIN(tst_KveskTipsStatus)

#include "tst_kvesktipsstatus.moc"
