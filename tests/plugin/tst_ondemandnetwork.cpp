// The host network library is loaded on demand: the module does not need it to load, and a
// copy of the staged tree without it (or without the module's companion) runs kvesk-host, shows
// tips and takes the Qt and kdownload paths; with both present the network library serves.
// Both host libraries download through one engine library, which the companion never needs.

#include "kstagetree.h"
#include "kvesktestenv.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kModuleFolder = QStringLiteral("/plugins/kveskloadingtips");

// Long enough for the first tips to show and their pictures to arrive from the embedded service.
const QStringList kRunOptions = {QStringLiteral("--loading-ms"), QStringLiteral("4000"),
                                 QStringLiteral("--quit-after"), QStringLiteral("4500")};

QStringList fieldValues(const QList<QJsonObject>& events, const QString& field)
{
    QStringList values;
    for (const QJsonObject& event : events)
        values << event.value(QLatin1String("fields")).toObject().value(field).toString();
    values.removeDuplicates();
    return values;
}

// A library with every versioned name it is staged under (libx.so, libx.so.1, ...).
bool removeLibrary(const QString& path)
{
    const QFileInfo info(path);
    const QStringList names
        = info.dir().entryList({info.fileName() + QLatin1Char('*')}, QDir::Files | QDir::System);
    for (const QString& name : names) {
        if (!info.dir().remove(name))
            return false;
    }
    return !names.isEmpty();
}

} // namespace

class tst_OnDemandNetwork : public QObject
{
    Q_OBJECT
private slots:
    void moduleDoesNotNeedTheNetworkLibrary();
    void downloadEngineIsOneLibrary_data();
    void downloadEngineIsOneLibrary();
    void pathsFollowWhatTheTreeHolds_data();
    void pathsFollowWhatTheTreeHolds();
};

void tst_OnDemandNetwork::moduleDoesNotNeedTheNetworkLibrary()
{
    const QString folder = QStringLiteral(KVESK_STAGE_DIR) + kModuleFolder;
    const QString module = KStageTree::dynamicSection(folder + "/libkveskloadingtips.so");
    QVERIFY2(module.contains(QLatin1String("(NEEDED)")), "readelf could not read the module");
    QVERIFY2(!module.contains(QLatin1String("libknetwork")), qPrintable(module));
    const QString companion
        = KStageTree::dynamicSection(folder + "/libkveskloadingtips_knetwork.so");
    QVERIFY2(
        companion.contains(QRegularExpression(QStringLiteral("\\[libknetwork\\.so\\.\\d+\\]"))),
        qPrintable(companion));
    // Our network library's engine is its own affair: a host's network library has none.
    QVERIFY2(!companion.contains(QLatin1String("libknetworkengine")), qPrintable(companion));
}

void tst_OnDemandNetwork::downloadEngineIsOneLibrary_data()
{
    QTest::addColumn<QString>("library");
    QTest::newRow("network library") << "libknetwork.so";
    QTest::newRow("download library") << "libkdownload.so";
}

// A copy of the engine inside a library would be a second class of each name in the process,
// registering its meta-types a second time.
void tst_OnDemandNetwork::downloadEngineIsOneLibrary()
{
    QFETCH(QString, library);
    const QString file = QStringLiteral(KVESK_STAGE_DIR "/lib/") + library;
    const QString dynamic = KStageTree::dynamicSection(file);
    QVERIFY2(
        dynamic.contains(QRegularExpression(QStringLiteral("\\[libknetworkengine\\.so\\.\\d+\\]"))),
        qPrintable(dynamic));
    // Every symbol the file defines, its hidden ones included.
    const KStageTree::Run symbols = KStageTree::run(
        QStringLiteral("nm"), {QStringLiteral("--defined-only"), QStringLiteral("-C"), file});
    QVERIFY2(symbols.exitCode == 0, qPrintable(symbols.errors));
    for (const QString& engineClass :
         {QStringLiteral("KNetworkTransfer::"), QStringLiteral("KNetworkDownloadEngine::")})
        QVERIFY2(!symbols.output.contains(engineClass),
                 qPrintable(library + " defines " + engineClass));
}

void tst_OnDemandNetwork::pathsFollowWhatTheTreeHolds_data()
{
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("configPath");
    QTest::addColumn<QString>("picturePath");
    QTest::newRow("everything present") << QString() << "knetwork"
                                        << "knetwork";
    QTest::newRow("no host network library") << "/lib/libknetwork.so"
                                             << "qt"
                                             << "kdownload";
    QTest::newRow("no companion beside the module")
        << kModuleFolder + "/libkveskloadingtips_knetwork.so"
        << "qt"
        << "kdownload";
}

void tst_OnDemandNetwork::pathsFollowWhatTheTreeHolds()
{
    QFETCH(QString, removed);
    QFETCH(QString, configPath);
    QFETCH(QString, picturePath);

    QTemporaryDir root;
    const QString tree = root.path() + QStringLiteral("/tree");
    QVERIFY(KStageTree::copyTree(QStringLiteral(KVESK_STAGE_DIR), tree));
    if (!removed.isEmpty())
        QVERIFY(removeLibrary(tree + removed));

    const QString home = root.path() + QStringLiteral("/home");
    const KStageTree::Run run
        = KStageTree::run(tree + QStringLiteral("/bin/kvesk-host"),
                          QStringList{QStringLiteral("--home"), home} + kRunOptions);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));

    const QString events = home + QStringLiteral("/events.jsonl");
    QVERIFY2(!KStageTree::events(events, QStringLiteral("doc_open_tips_show")).isEmpty(),
             "no tip was shown");
    const QList<QJsonObject> config
        = KStageTree::events(events, QStringLiteral("doc_open_tips_configdownload"));
    QCOMPARE(fieldValues(config, QStringLiteral("network_type")), QStringList{configPath});
    QCOMPARE(fieldValues(config, QStringLiteral("succeed")), QStringList{QStringLiteral("1")});
    const QList<QJsonObject> pictures
        = KStageTree::events(events, QStringLiteral("doc_open_tips_picturedownload"));
    QVERIFY2(!pictures.isEmpty(), "no picture was downloaded");
    QCOMPARE(fieldValues(pictures, QStringLiteral("network_type")), QStringList{picturePath});
    QCOMPARE(fieldValues(pictures, QStringLiteral("succeed")), QStringList{QStringLiteral("1")});
}

KVESK_TEST_MAIN(tst_OnDemandNetwork)

#include "tst_ondemandnetwork.moc"
