// The installation as a user gets it: the Debian package's contents unpacked (or, without a
// package, what `cmake --install` lays out under a DESTDIR, which is what the packages hold),
// moved elsewhere as a whole, and run from there against the embedded service.

#include "kstagetree.h"
#include "ktipsservice.h"
#include "kvesktestenv.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// In the CMake branch this is the install prefix, which DESTDIR then puts below the unpack folder.
// initTestCase moves unpacked + kPrefix in both branches, so a package has to hold its files under
// this same path.
const QString kPrefix = QStringLiteral("/opt/kveskloadingtips");

// Tells an ELF file by its first four bytes, whatever its name. The literal is in two pieces
// because the E would otherwise be read as part of the hex escape. A file that cannot be opened,
// or is shorter than four bytes, does not count.
bool isElf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
           && file.read(4)
                  == QByteArray("\x7f"
                                "ELF",
                                4);
}

// Takes the dynamic section as text and returns one string per run path line. The entries of a
// line stay joined by colons, so the caller has to split them. No such line gives an empty list.
QStringList runPaths(const QString& dynamicSection)
{
    QStringList paths;
    for (const QString& line : dynamicSection.split(QLatin1Char('\n'))) {
        if (!line.contains(QLatin1String("(RUNPATH)")) && !line.contains(QLatin1String("(RPATH)")))
            continue;
        const int open = line.indexOf(QLatin1Char('['));
        // What stands between the first "[" and the last "]": a line ending in
        // "[$ORIGIN/../lib:$ORIGIN]" gives "$ORIGIN/../lib:$ORIGIN".
        paths << line.mid(open + 1, line.lastIndexOf(QLatin1Char(']')) - open - 1);
    }
    return paths;
}

} // namespace

class tst_InstalledTree : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void holdsEverythingBesideTheModule_data();
    void holdsEverythingBesideTheModule();
    void findsItsLibrariesRelativeToItself();
    void hostShowsTipsWithTranslationsAndIcons();
    void tipsToolRuns();

private:
    QTemporaryDir m_root;
    QString m_tree; // the moved installation
};

// Qt Test runs this ahead of the other slots and skips them if it fails, so they can rely on
// m_tree being set and moved.
void tst_InstalledTree::initTestCase()
{
    QVERIFY2(m_root.isValid(), qPrintable(m_root.errorString()));
    const QString unpacked = m_root.path() + QStringLiteral("/unpacked");
    const QString package = qEnvironmentVariable("KVESK_PACKAGE_DEB");
    KStageTree::Run run;
    if (!package.isEmpty()) {
        run = KStageTree::run(QStringLiteral("dpkg"), {QStringLiteral("-x"), package, unpacked});
    } else {
        run = KStageTree::run(QStringLiteral(KVESK_CMAKE_COMMAND),
                              {QStringLiteral("--install"), QStringLiteral(KVESK_BINARY_DIR),
                               QStringLiteral("--prefix"), kPrefix},
                              {QStringLiteral("DESTDIR=") + unpacked});
    }
    QVERIFY2(run.exitCode == 0, qPrintable(run.output + run.errors));

    // The blank in the folder name makes the tests cover paths with blanks as well.
    m_tree = m_root.path() + QStringLiteral("/moved/kvesk tips");
    // The parent folder alone is made: rename() does not create it, and the target itself must not
    // exist yet.
    QVERIFY(QDir().mkpath(m_root.path() + QStringLiteral("/moved")));
    // After the move nothing is left at the unpacked path, so a file that still refers to it
    // cannot be found there.
    QVERIFY2(QDir().rename(unpacked + kPrefix, m_tree), "the installation could not be moved");
}

void tst_InstalledTree::holdsEverythingBesideTheModule_data()
{
    QTest::addColumn<QString>("path");
    // Each path becomes a row of its own, so a missing file is reported by name and the remaining
    // ones are still checked.
    for (const char* path :
         {"bin/kvesk-host", "bin/kvesk-tips", "bin/libkveskloadingtips_knetwork.so",
          "bin/res/loadingtips_default.json", "lib/liborvlite.so", "lib/libkveskara.so",
          "lib/libkmodule.so", "lib/libknetwork.so", "lib/libkdownload.so",
          "lib/libknetworkengine.so", "plugins/kveskloadingtips/libkveskloadingtips.so",
          "plugins/kveskloadingtips/libkveskloadingtips_knetwork.so",
          "plugins/kveskloadingtips/res/loadingtips_default.json",
          "plugins/kveskloadingtips/mui/kveskloadingtips.qm",
          "plugins/kveskloadingtips/mui/de/kveskloadingtips.qm",
          "plugins/kveskloadingtips/mui/default/icons_svg.data",
          // the reference host kit
          "include/kveskhost/kveskara/kveskmainwindow.h",
          "include/kveskhost/orvlite/kxloggerlite.h", "lib/cmake/KveskHost/KveskHostConfig.cmake",
          "lib/cmake/KveskHost/KveskHostTargets.cmake"})
        QTest::newRow(path) << QString::fromLatin1(path);
}

void tst_InstalledTree::holdsEverythingBesideTheModule()
{
    QFETCH(QString, path);
    QVERIFY2(QFileInfo(m_tree + QLatin1Char('/') + path).isFile(), qPrintable(path));
}

void tst_InstalledTree::findsItsLibrariesRelativeToItself()
{
    int programs = 0;
    // Each library once, not again under its versioned names.
    QDirIterator it(m_tree, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Going by content takes in the programs, which have no suffix, along with the libraries,
        // and passes over data files and scripts.
        if (!isElf(file))
            continue;
        ++programs;
        const QString section = KStageTree::dynamicSection(file);
        QVERIFY2(section.contains(QLatin1String("(NEEDED)")), qPrintable(file));
        const QStringList paths = runPaths(section);
        QVERIFY2(!paths.isEmpty(), qPrintable(file + QStringLiteral(": no run path")));
        for (const QString& path : paths) {
            // The dynamic loader replaces $ORIGIN with the folder of the file itself, which is
            // what lets the tree be moved. An absolute entry fails here, and so does an empty one,
            // such as the part after a trailing colon.
            for (const QString& entry : path.split(QLatin1Char(':')))
                QVERIFY2(entry.startsWith(QLatin1String("$ORIGIN")),
                         qPrintable(file + QStringLiteral(": ") + path));
        }
    }
    // These are the ELF files listed in holdsEverythingBesideTheModule_data: three in bin, six in
    // lib and two in plugins. A binary added to the installation has to be entered in both places.
    // The count also fails if the loop found nothing to check.
    QCOMPARE(programs, 11);
}

void tst_InstalledTree::hostShowsTipsWithTranslationsAndIcons()
{
    // The home lies outside m_tree, so its log and events stay apart from the installation.
    const QString home = m_root.path() + QStringLiteral("/home");
    const KStageTree::Run run = KStageTree::run(
        m_tree + QStringLiteral("/bin/kvesk-host"),
        {QStringLiteral("--home"), home, QStringLiteral("--loading-ms"), QStringLiteral("3000"),
         QStringLiteral("--quit-after"), QStringLiteral("3500")},
        {QStringLiteral("LANG=de_DE.UTF-8"), QStringLiteral("LC_ALL=de_DE.UTF-8")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));

    QVERIFY2(!KStageTree::events(home + QStringLiteral("/events.jsonl"),
                                 QStringLiteral("doc_open_tips_show"))
                  .isEmpty(),
             "no tip was shown");
    QFile log(home + QStringLiteral("/host.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(log.readAll());
    // The log has to name the translation below the moved folder; one loaded from anywhere else
    // fails the test. The German locale set for the run is what leads to mui/de.
    const QString module = m_tree + QStringLiteral("/plugins/kveskloadingtips");
    QVERIFY2(lines.contains(QStringLiteral("module translations: ") + module
                            + QStringLiteral("/mui/de/kveskloadingtips.qm")),
             qPrintable(lines));
    QVERIFY2(lines.contains(QLatin1String("module icons: registered")), qPrintable(lines));
    QVERIFY2(lines.contains(QLatin1String("served")), qPrintable(lines));
}

void tst_InstalledTree::tipsToolRuns()
{
    const QString tool = m_tree + QStringLiteral("/bin/kvesk-tips");
    const QString home = m_root.path() + QStringLiteral("/toolhome");
    // The status command below meets a home with two empty folders in which no host has run, and
    // must still exit with 0.
    QVERIFY(QDir().mkpath(home + QStringLiteral("/config"))
            && QDir().mkpath(home + QStringLiteral("/office")));
    const KStageTree::Run check = KStageTree::run(
        tool, {QStringLiteral("check"),
               m_tree + QStringLiteral("/plugins/kveskloadingtips/res/loadingtips_default.json")});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output + check.errors));

    KTipsService service;
    QString error;
    QVERIFY2(service.start(0, &error), qPrintable(error));
    // The same command takes an address in place of a file. The service is a local of this test,
    // so it stays alive until the tool has ended.
    const KStageTree::Run live
        = KStageTree::run(tool, {QStringLiteral("check"), service.requestUrl()});
    QVERIFY2(live.exitCode == 0 && live.output.contains(QLatin1String("Every entry can be shown")),
             qPrintable(live.output + live.errors));

    const KStageTree::Run status
        = KStageTree::run(tool, {QStringLiteral("status"), QStringLiteral("--home"), home});
    QVERIFY2(status.exitCode == 0, qPrintable(status.output + status.errors));
}

KVESK_TEST_MAIN(tst_InstalledTree)

#include "tst_installedtree.moc"
