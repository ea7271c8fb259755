// The on-demand library loader: it opens real files from its folder, refuses what is missing,
// broken or declared unavailable, and finds its folder by itself.

#include "kvesktestenv.h"

#include "kmodule/klibrary.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <QtTest>

using kmodule::KLibrary;

// QtTest runs cleanup() after every test function and every row of load_data(), so each row starts
// from the loader's default folder. The functions can then run alone or in another order.
class tst_KLibrary : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void defaultFolderIsOwnFolder();
    void load_data();
    void load();
    void brokenFileDoesNotLoad();
};

void tst_KLibrary::cleanup()
{
    // These settings are made through static calls and outlive the test that changed them. A name
    // that a new row declares unavailable has to be reset here too.
    KLibrary::setLibraryDirectory(QString());
    KLibrary::setUnavailable(QStringLiteral("kveskara"), false);
    KLibrary::setUnavailable(QStringLiteral("kvesklibprobe"), false);
}

void tst_KLibrary::defaultFolderIsOwnFolder()
{
    // Canonical paths resolve links and dots, so two spellings of one folder compare equal.
    QCOMPARE(QDir(KLibrary::libraryDirectory()).canonicalPath(),
             QDir(QStringLiteral(KVESK_STAGE_DIR "/lib")).canonicalPath());
}

void tst_KLibrary::load_data()
{
    QTest::addColumn<QString>("folder"); // empty: the loader's own folder
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unavailable");
    QTest::addColumn<bool>("expected");

    const QString probeDir = QStringLiteral(KVESK_PROBE_DIR);
    QTest::newRow("host library") << QString() << QStringLiteral("kveskara") << false << true;
    QTest::newRow("host library declared unavailable")
        << QString() << QStringLiteral("kveskara") << true << false;
    QTest::newRow("unlinked library")
        << probeDir << QStringLiteral("kvesklibprobe") << false << true;
    QTest::newRow("unlinked library declared unavailable")
        << probeDir << QStringLiteral("kvesklibprobe") << true << false;
    QTest::newRow("no such library")
        << QString() << QStringLiteral("kvesknosuchlib") << false << false;
    // From a folder called lib, "../lib" leads back to that folder, so the name is refused
    // although the plain name loads in the first row.
    QTest::newRow("path in the name")
        << QString() << QStringLiteral("../lib/kveskara") << false << false;
    QTest::newRow("empty name") << QString() << QString() << false << false;
}

void tst_KLibrary::load()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(bool, unavailable);
    QFETCH(bool, expected);

    if (!folder.isEmpty())
        KLibrary::setLibraryDirectory(folder);
    // Set before the load in both directions, so a row that expects success does not depend on an
    // earlier one.
    KLibrary::setUnavailable(name, unavailable);
    QCOMPARE(KLibrary::isUnavailable(name), unavailable);
    QCOMPARE(KLibrary::load(name), expected);
    QCOMPARE(KLibrary::load(name), expected); // a second call answers the same
}

void tst_KLibrary::brokenFileDoesNotLoad()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = QStringLiteral("kvesktruncated");
    // load() is given the bare name, while the file carries the "lib" prefix and the ".so" suffix.
    QFile file(dir.filePath(QLatin1String("lib") + fileName + QLatin1String(".so")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The literal is split because E is a hexadecimal digit: joined, the escape would read on past
    // 7f.
    file.write("\x7f"
               "ELF but nothing more");
    // Closing flushes the bytes, so the loader meets the ELF signature followed by plain text.
    file.close();

    KLibrary::setLibraryDirectory(dir.path());
    QCOMPARE(KLibrary::libraryDirectory(), dir.path());
    QVERIFY2(!KLibrary::load(fileName), "a file that is not a library was reported as loaded");
}

KVESK_TEST_MAIN(tst_KLibrary)
#include "tst_klibrary.moc"
