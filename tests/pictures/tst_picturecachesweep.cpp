// The clean-up of the picture cache against a real folder and settings store: what a
// configuration names stays whatever its age, what it no longer names goes once the grace period
// is over (its files and its stamp, in its own sub-key or where earlier versions kept it), a stamp
// that still holds a download back stays, and nothing that is not a picture's is touched. Times
// far ahead of the clock count as old.

#include "kvesktestenv.h"

#include "data/kloadingtipssettings.h"
#include "pictures/konlinepictureloader.h"
#include "pictures/kpicturecachesweep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <memory>

namespace {

constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;
constexpr int kNoAge = INT_MIN; // no file, or no stamp

const QString kNamedUrl = QStringLiteral("https://tips.example/named.svg");
const QString kOtherNamedUrl = QStringLiteral("https://tips.example/also-named.svg");
const QString kUnnamedUrl = QStringLiteral("https://tips.example/dropped.svg");
// Not a picture's: neither 32 lower-case hexadecimal digits nor a file of one.
const QString kForeignFile = QStringLiteral("notes.txt");
const QString kForeignGroup = QStringLiteral("0123456789abcdef0123456789ABCDEF");

QString settingsFile()
{
    return KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPathUpper);
}

QString stampKey(const QString& group)
{
    return group + QLatin1Char('/') + KLoadingTipsSettings::kLastDate;
}

std::unique_ptr<QSettings> stampStore(const QString& url)
{
    return std::make_unique<QSettings>(
        KLoadingTipsSettings::fileName(
            KLoadingTipsSettings::pictureKeyPath(KOnlinePictureLoader::pictureKeyOf(url))),
        KLoadingTipsSettings::format());
}

QString pictureFile(const QString& url)
{
    return KOnlinePictureLoader::pictureFolder() + QLatin1Char('/')
           + KOnlinePictureLoader::pictureKeyOf(url) + QLatin1String(".svg");
}

bool writeFileDated(const QString& path, const QDateTime& modified)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Flushed first: a write that reaches the file later would date it again.
    return file.open(QIODevice::WriteOnly) && file.write("<svg/>") == 6 && file.flush()
           && file.setFileTime(modified, QFileDevice::FileModificationTime);
}

} // namespace

class tst_PictureCacheSweep : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { KveskTestEnv::resetStores(); }
    void sweep_data();
    void sweep();
};

void tst_PictureCacheSweep::sweep_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("fileAgeDays");  // negative: dated ahead of the clock
    QTest::addColumn<int>("stampAgeDays"); // the same
    QTest::addColumn<int>("requestIntervalDays");
    QTest::addColumn<bool>("legacy"); // the stamp in a group of the plug-in key
    QTest::addColumn<bool>("fileKept");
    QTest::addColumn<bool>("stampKept");

    const int grace = int(KPictureCacheSweep::kGraceMs / kDayMs);
    QTest::newRow("named, file and stamp a year old")
        << true << 365 << 365 << 1 << false << true << true;
    QTest::newRow("named, stamp only, a year old")
        << true << kNoAge << 365 << 1 << false << false << true;
    QTest::newRow("unnamed, a day") << false << 1 << 1 << 1 << false << true << true;
    QTest::newRow("unnamed, file within the grace, stamp past it")
        << false << grace - 1 << grace + 10 << 1 << false << true << true;
    QTest::newRow("unnamed, file and stamp past the grace")
        << false << grace + 1 << grace + 1 << 1 << false << false << false;
    QTest::newRow("unnamed, file past the grace, stamp within")
        << false << grace + 1 << 10 << 1 << false << false << true;
    QTest::newRow("unnamed, stamp only, within the grace")
        << false << kNoAge << grace - 1 << 1 << false << false << true;
    QTest::newRow("unnamed, stamp only, past the grace")
        << false << kNoAge << grace + 1 << 1 << false << false << false;
    QTest::newRow("unnamed, stamp past the grace, still holding a download back")
        << false << kNoAge << grace + 1 << 2 * grace << false << false << true;
    QTest::newRow("unnamed, file only, past the grace")
        << false << grace + 1 << kNoAge << 1 << false << false << false;
    QTest::newRow("unnamed, dated 15 years ahead")
        << false << -15 * 365 << -15 * 365 << 1 << false << false << false;
    QTest::newRow("unnamed, dated a day ahead") << false << -1 << -1 << 1 << false << true << true;
    QTest::newRow("earlier version's stamp, unnamed, past the grace")
        << false << kNoAge << grace + 1 << 1 << true << false << false;
    QTest::newRow("earlier version's stamp, unnamed, within the grace")
        << false << kNoAge << grace - 1 << 1 << true << false << true;
    QTest::newRow("earlier version's stamp, named, a year old")
        << true << kNoAge << 365 << 1 << true << false << true;
}

void tst_PictureCacheSweep::sweep()
{
    QFETCH(bool, named);
    QFETCH(int, fileAgeDays);
    QFETCH(int, stampAgeDays);
    QFETCH(int, requestIntervalDays);
    QFETCH(bool, legacy);
    QFETCH(bool, fileKept);
    QFETCH(bool, stampKept);

    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime longAgo = now.addDays(-400);
    const QString url = named ? kNamedUrl : kUnnamedUrl;
    const QString key = KOnlinePictureLoader::pictureKeyOf(url);
    const QString folder = KOnlinePictureLoader::pictureFolder();
    const QString foreignFile = folder + QLatin1Char('/') + kForeignFile;
    if (fileAgeDays != kNoAge)
        QVERIFY(writeFileDated(pictureFile(url), now.addDays(-fileAgeDays)));
    // What is named always stays, and what is not a picture's is never looked at.
    QVERIFY(writeFileDated(pictureFile(kOtherNamedUrl), longAgo));
    QVERIFY(writeFileDated(foreignFile, longAgo));
    {
        QSettings settings(settingsFile(), KLoadingTipsSettings::format());
        if (stampAgeDays != kNoAge && legacy)
            settings.setValue(stampKey(key), now.addDays(-stampAgeDays));
        if (stampAgeDays != kNoAge && !legacy)
            stampStore(url)->setValue(KLoadingTipsSettings::kLastDate, now.addDays(-stampAgeDays));
        stampStore(kOtherNamedUrl)->setValue(KLoadingTipsSettings::kLastDate, longAgo);
        settings.setValue(stampKey(kForeignGroup), longAgo);
        settings.setValue(KLoadingTipsSettings::kUpdateDate, longAgo);
        settings.setValue(KLoadingTipsSettings::kRequestInterval, requestIntervalDays * kDayMs);
    }

    // Each named in one table, one of them twice; an entry without a picture names none.
    CarouselInfo namedTip;
    namedTip.picUrl = kNamedUrl;
    CarouselInfo otherNamed;
    otherNamed.picUrl = kOtherNamedUrl;
    const CarouselInfoTable loading{{QStringLiteral("wps"), {namedTip, CarouselInfo()}}};
    const CarouselInfoTable skills{{QStringLiteral("et"), {otherNamed}},
                                   {QStringLiteral("wpp"), {otherNamed}}};
    KPictureCacheSweep({loading, skills}, folder, now).doWork();

    QCOMPARE(QFileInfo::exists(pictureFile(url)), fileKept);
    QSettings settings(settingsFile(), KLoadingTipsSettings::format());
    const bool stamped
        = settings.childGroups().contains(key)
          || KLoadingTipsSettings::subKeyNames(KLoadingTipsSettings::kKeyPathUpper).contains(key);
    QCOMPARE(stamped, stampKept && stampAgeDays != kNoAge);

    QVERIFY(QFileInfo::exists(pictureFile(kOtherNamedUrl)));
    QCOMPARE(QFileInfo(pictureFile(kOtherNamedUrl)).lastModified(), now);
    QCOMPARE(stampStore(kOtherNamedUrl)->value(KLoadingTipsSettings::kLastDate).toDateTime(),
             longAgo);
    QVERIFY(QFileInfo::exists(foreignFile));
    QCOMPARE(QFileInfo(foreignFile).lastModified(), longAgo);
    QCOMPARE(settings.value(stampKey(kForeignGroup)).toDateTime(), longAgo);
    QCOMPARE(settings.value(KLoadingTipsSettings::kUpdateDate).toDateTime(), longAgo);
}

KVESK_TEST_MAIN(tst_PictureCacheSweep)
#include "tst_picturecachesweep.moc"
