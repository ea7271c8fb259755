// The settings store: where each value lives, what an empty store answers, and that the two
// spellings of the plug-in key, a fresh object and a second process all see the same values.

#include "kvesktestenv.h"

#include "data/kloadingtipssettings.h"

#include <QProcess>
#include <QtTest>

using namespace KLoadingTipsSettings;

namespace {

// Makes this executable act as the reading process: main looks for it as the first of exactly two
// arguments, the second being the name of the value to print.
const char kReadArg[] = "--read-setting";

// The caller owns the returned object; the tests hold it in a QScopedPointer, whose end of scope
// also writes pending values to the file.
QSettings* open(const QString& path)
{
    return new QSettings(fileName(path), format());
}

} // namespace

// Writes through one QSettings object and reads through another, often opened with the other
// spelling of the key, so that a match shows both reached the same store. The cleanup after each
// test and data row matters to emptyStoreGivesDefaults, which fails if a value is left over.
class tst_Settings : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { KveskTestEnv::resetStores(); }

    void emptyStoreGivesDefaults_data();
    void emptyStoreGivesDefaults();
    void keySpellingsMeet();
    void valueSurvivesWriterAndProcess();
    void dateTimeRoundTrips();
    void subKeysAreSeparate();
    void storeStaysInsideConfigFolder();
};

void tst_Settings::emptyStoreGivesDefaults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("fallback");
    // Where expected is written out as a literal, a changed default constant fails its row. The
    // request_url, hash_value and update_date rows repeat the fallback, so they show just that it
    // comes back unchanged.
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("log_enable") << kLogEnable << QVariant(kLogEnableDefault) << QVariant(false);
    QTest::newRow("debug_click") << kDebugClick << QVariant(kDebugClickDefault) << QVariant(false);
    QTest::newRow("slogan_enable") << kSloganEnable << QVariant(kSloganEnableDefault)
                                   << QVariant(true);
    QTest::newRow("slogan_type") << kSloganType << QVariant(kSloganTypeDefault) << QVariant(1);
    QTest::newRow("debug_default") << kDebugDefault << QVariant(kDebugDefaultDefault)
                                   << QVariant(false);
    QTest::newRow("request_url") << kRequestUrl << QVariant(requestUrlDefault())
                                 << QVariant(requestUrlDefault());
    QTest::newRow("hash_value") << kHashValue << QVariant(QString()) << QVariant(QString());
    QTest::newRow("update_date") << kUpdateDate << QVariant(QDateTime()) << QVariant(QDateTime());
    QTest::newRow("update_interval") << kUpdateInterval << QVariant(kUpdateIntervalDefault)
                                     << QVariant(604800000);
    QTest::newRow("update") << kUpdate << QVariant(kUpdateDefault) << QVariant(false);
    QTest::newRow("onlinepic_enable") << kOnlinePicEnable << QVariant(kOnlinePicEnableDefault)
                                      << QVariant(true);
    QTest::newRow("request_interval") << kRequestInterval << QVariant(kRequestIntervalDefault)
                                      << QVariant(72000000);
}

void tst_Settings::emptyStoreGivesDefaults()
{
    QFETCH(QString, name);
    QFETCH(QVariant, fallback);
    QFETCH(QVariant, expected);

    const QScopedPointer<QSettings> settings(open(kKeyPath));
    // Without this check a stored value that happens to equal the default would pass unnoticed.
    QVERIFY2(!settings->contains(name), qPrintable(name + " present in a fresh store"));
    QCOMPARE(settings->value(name, fallback), expected);
}

void tst_Settings::keySpellingsMeet()
{
    QScopedPointer<QSettings> upper(open(kKeyPathUpper));
    QScopedPointer<QSettings> lower(open(kKeyPath));
    upper->setValue(kHashValue, QStringLiteral("v42"));
    // No sync is needed in between: QSettings objects of one process share their data when they
    // name the same file, so this depends on fileName giving one path for both spellings.
    QCOMPARE(lower->value(kHashValue).toString(), QStringLiteral("v42"));
    QCOMPARE(fileName(kKeyPath), fileName(kKeyPathUpper));
}

void tst_Settings::valueSurvivesWriterAndProcess()
{
    {
        QScopedPointer<QSettings> writer(open(kKeyPathUpper));
        writer->setValue(kRequestUrl, QStringLiteral("http://127.0.0.1:1/client/loading?ver_hash="));
    }
    QScopedPointer<QSettings> reader(open(kKeyPath));
    QCOMPARE(reader->value(kRequestUrl).toString(),
             QStringLiteral("http://127.0.0.1:1/client/loading?ver_hash="));

    // The child shares no memory with this process, so its answer proves that the value reached
    // the file when the writer was destroyed.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kReadArg), kRequestUrl});
    QVERIFY2(child.waitForFinished(30000), "the second process did not finish");
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(),
             QStringLiteral("http://127.0.0.1:1/client/loading?ver_hash="));
}

void tst_Settings::dateTimeRoundTrips()
{
    // The stamp carries milliseconds and the comparison is exact, so a store that kept whole
    // seconds would fail for nearly every stamp.
    const QDateTime stamp = QDateTime::currentDateTime().addSecs(-3600);
    {
        QScopedPointer<QSettings> writer(open(kKeyPathUpper));
        writer->setValue(kUpdateDate, stamp);
    }
    QScopedPointer<QSettings> reader(open(kKeyPath));
    QCOMPARE(reader->value(kUpdateDate, QDateTime()).toDateTime(), stamp);
}

void tst_Settings::subKeysAreSeparate()
{
    const QString pictureKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    {
        QScopedPointer<QSettings> record(open(kCarouselRecordPath));
        record->setValue(kLastIndexPattern.arg(QStringLiteral("document")), 2);
        QScopedPointer<QSettings> plugin(open(kKeyPathUpper));
        plugin->beginGroup(pictureKey);
        plugin->setValue(kLastDate, QDateTime::currentDateTime());
        plugin->endGroup();
    }
    QScopedPointer<QSettings> plugin(open(kKeyPath));
    // The date was written inside a group, so it counts as a child group and not as a key of the
    // plug-in store; the picture key being the sole group also shows that the carousel record is
    // not nested here.
    QCOMPARE(plugin->childKeys(), QStringList());
    QCOMPARE(plugin->childGroups(), QStringList{pictureKey});
    QVERIFY(!plugin->contains(kLastIndexPattern.arg(QStringLiteral("document"))));

    QScopedPointer<QSettings> record(open(kCarouselRecordPath));
    QCOMPARE(record->value(kLastIndexPattern.arg(QStringLiteral("document"))).toInt(), 2);
    // QSettings splits key names at slashes, so an empty list also shows that the index key is a
    // flat name.
    QCOMPARE(record->childGroups(), QStringList());
}

void tst_Settings::storeStaysInsideConfigFolder()
{
    QScopedPointer<QSettings> settings(open(kKeyPath));
    settings->setValue(kUpdate, true);
    // QSettings delays its writes, so the file might not exist yet without this.
    settings->sync();
    QVERIFY2(QFileInfo(settings->fileName()).absoluteFilePath().startsWith(KveskTestEnv::configDir()),
             qPrintable(settings->fileName()));
    QVERIFY(QFileInfo::exists(settings->fileName()));
    // Outside Windows, QSettings takes a registry path as an ordinary relative file name, so a key
    // path passed on without fileName would leave such a file here.
    QVERIFY2(QDir::current().entryList({QStringLiteral("HKEY*")}).isEmpty(),
             "a store was written into the working directory");
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], kReadArg) == 0) {
        // The second process of valueSurvivesWriterAndProcess: it inherits the first one's
        // XDG folders, so it reads the same store.
        QCoreApplication app(argc, argv);
        QSettings settings(fileName(kKeyPathUpper), format());
        // The temporary stream flushes at the end of this statement. A missing value prints an
        // empty line, which fails the parent's comparison.
        QTextStream(stdout) << settings.value(QString::fromLocal8Bit(argv[2])).toString() << '\n';
        return 0;
    }
    KveskTestEnv::init();
    KVeskApplication app(argc, argv);
    tst_Settings tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_settings.moc"
