// A setting that already holds the value to be stored is neither written nor flushed again,
// while a changed or missing one is written exactly as before. A rewrite is seen by a comment
// line appended to the settings file: the settings store drops comments when it writes. The
// flushes themselves run on the host's scheduler, never on the GUI thread.

#include "kvesktestenv.h"
#include "loopbackserver.h"

#include "data/kloadingtipssettings.h"
#include "data/kveskloadingtipsconfigloader.h"
#include "orvlite/kasyncscheduler.h"
#include "orvlite/kasynctask.h"
#include "orvlite/kcoreapplication.h"
#include "pictures/konlinepictureloader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QtTest>

namespace {

const QByteArray kMarker = QByteArrayLiteral("; not rewritten");

QString settingsFile()
{
    return KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPath);
}

QByteArray replyWithHash(const QString& hash)
{
    const QJsonObject data{{QStringLiteral("ver_hash"), hash}};
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), 200}, {QStringLiteral("data"), data}})
        .toJson();
}

bool appendMarker()
{
    QFile file(settingsFile());
    return file.open(QIODevice::Append) && file.write('\n' + kMarker + '\n') > 0;
}

bool markerKept()
{
    QFile file(settingsFile());
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(kMarker);
}

// A settings file as it lies on disk, read without a settings object: constructing one would
// write pending values itself.
QByteArray onDisk(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A configuration service that takes requests and never answers, where the loader asks.
bool startStalledService(LoopbackServer& server)
{
    server.serveStall(QStringLiteral("/client/loading"));
    if (!server.start())
        return false;
    QSettings settings(settingsFile(), KLoadingTipsSettings::format());
    settings.setValue(KLoadingTipsSettings::kRequestUrl,
                      server.url(QStringLiteral("/client/loading?ver_hash=")).toString());
    return true;
}

orvlite::KAsyncScheduler* scheduler()
{
    return KCoreApplication::instance()->asyncScheduler();
}

constexpr int kSchedulerWaitMs = 10000;

// Holds one thread of the scheduler's pool until released.
class GateTask : public orvlite::KAsyncTask
{
public:
    explicit GateTask(QSemaphore* gate)
        : m_gate(gate)
    {
    }
    bool runInBackground() const override { return true; }
    bool wantsCompletion() const override { return false; }
    void doWork() override { m_gate->acquire(); }

private:
    QSemaphore* m_gate;
};

// Occupies every thread of the scheduler's pool (one per core, Qt's default) for its life, so
// that work handed to the scheduler meanwhile waits in its queue.
class BusyScheduler
{
public:
    BusyScheduler()
        : m_held(QThread::idealThreadCount())
    {
        for (int i = 0; i < m_held; ++i)
            scheduler()->addTask(new GateTask(&m_gate));
    }
    ~BusyScheduler() { release(); }
    void release()
    {
        m_gate.release(m_held);
        m_held = 0;
    }

private:
    QSemaphore m_gate;
    int m_held;
};

enum class Step { Request, Reply, PictureDownload };

// Never fetched from anywhere: the port refuses connections.
const QString kPictureUrl = QStringLiteral("http://127.0.0.1:1/pictures/tip.svg");

// The store of the picture's own "last_date".
QString pictureStampFile()
{
    const QString pictureKey = QString::fromLatin1(
        QCryptographicHash::hash(kPictureUrl.toUtf8(), QCryptographicHash::Md5).toHex());
    return KLoadingTipsSettings::fileName(KLoadingTipsSettings::pictureKeyPath(pictureKey));
}

} // namespace

Q_DECLARE_METATYPE(Step)

class tst_SettingsWrites : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { KveskTestEnv::resetStores(); }
    void versionTag_data();
    void versionTag();
    void firstRequestStoresUpdateFlag();
    void flushLeavesGuiThread_data();
    void flushLeavesGuiThread();
    void pictureStampLeavesPluginKeyAlone();
};

void tst_SettingsWrites::versionTag_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("replied");
    QTest::addColumn<bool>("rewritten");

    QTest::newRow("same tag") << QStringLiteral("v1") << QStringLiteral("v1") << false;
    QTest::newRow("new tag") << QStringLiteral("v1") << QStringLiteral("v2") << true;
    QTest::newRow("tag dropped") << QStringLiteral("v1") << QString() << true;
    QTest::newRow("same empty tag") << QString() << QString() << false;
}

void tst_SettingsWrites::versionTag()
{
    QFETCH(QString, stored);
    QFETCH(QString, replied);
    QFETCH(bool, rewritten);
    {
        QSettings settings(settingsFile(), KLoadingTipsSettings::format());
        settings.setValue(KLoadingTipsSettings::kHashValue, stored);
        settings.setValue(KLoadingTipsSettings::kLogEnable, false);
    }
    QVERIFY2(appendMarker(), "the settings file cannot be marked");

    KVeskLoadingTipsConfigLoader loader(nullptr);
    QVERIFY(loader.parseConfigReply(replyWithHash(replied)));
    QVERIFY(scheduler()->waitForDone(kSchedulerWaitMs));

    QVERIFY2(markerKept() != rewritten,
             rewritten ? "a changed tag was not written" : "an unchanged tag was written again");
    const QSettings settings(settingsFile(), KLoadingTipsSettings::format());
    QCOMPARE(settings.value(KLoadingTipsSettings::kHashValue).toString(), replied);
    QVERIFY(settings.contains(KLoadingTipsSettings::kLogEnable));
}

// A missing flag is not "already false": the first request stores it.
void tst_SettingsWrites::firstRequestStoresUpdateFlag()
{
    LoopbackServer server;
    QVERIFY(startStalledService(server));

    KVeskLoadingTipsConfigLoader loader(nullptr);
    loader.loadConfig();
    QVERIFY(scheduler()->waitForDone(kSchedulerWaitMs));

    const QSettings settings(settingsFile(), KLoadingTipsSettings::format());
    QVERIFY2(settings.contains(KLoadingTipsSettings::kUpdate), "the update flag was not stored");
    QCOMPARE(settings.value(KLoadingTipsSettings::kUpdate).toBool(), false);
    QVERIFY(settings.value(KLoadingTipsSettings::kUpdateDate).toDateTime().isValid());
    server.stop();
}

// The disk write waits for a thread of the scheduler: with every thread held, nothing reaches
// the file, and once they are free everything does. The values of a request and a download are
// in the store the moment the loaders set them (every settings object of the process reads
// them); the version tag of a reply is set by the write's task too, so that the GUI thread never
// waits for the store's lock while a flush holds it.
void tst_SettingsWrites::flushLeavesGuiThread_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("file"); // the store that the step writes
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("setAtOnce");

    QTest::newRow("request sent") << Step::Request << settingsFile()
                                  << QStringList{KLoadingTipsSettings::kUpdateDate,
                                                 KLoadingTipsSettings::kUpdate}
                                  << true;
    QTest::newRow("reply parsed") << Step::Reply << settingsFile()
                                  << QStringList{KLoadingTipsSettings::kHashValue} << false;
    QTest::newRow("picture download started")
        << Step::PictureDownload << pictureStampFile()
        << QStringList{KLoadingTipsSettings::kLastDate} << true;
}

void tst_SettingsWrites::flushLeavesGuiThread()
{
    QFETCH(Step, step);
    QFETCH(QString, file);
    QFETCH(QStringList, keys);
    QFETCH(bool, setAtOnce);
    LoopbackServer server;
    QVERIFY(startStalledService(server));
    // Made before the values are set: reading through it writes nothing.
    const QSettings reader(file, KLoadingTipsSettings::format());
    // The file holds "name=value" lines.
    const auto written = [&file](const QString& key) {
        return onDisk(file).contains((key + QLatin1Char('=')).toUtf8());
    };

    BusyScheduler busy;
    {
        KVeskLoadingTipsConfigLoader loader(nullptr);
        KOnlinePictureLoader pictures(nullptr);
        switch (step) {
        case Step::Request:
            loader.loadConfig();
            break;
        case Step::Reply:
            QVERIFY(loader.parseConfigReply(replyWithHash(QStringLiteral("v7"))));
            break;
        case Step::PictureDownload: {
            QString reason;
            QVERIFY(pictures.getPicture(kPictureUrl, QStringLiteral("svg"), &reason).isNull());
            QCOMPARE(reason, QStringLiteral("firstdownload"));
            break;
        }
        }
        QCoreApplication::processEvents();
        for (const QString& key : keys) {
            QVERIFY2(
                reader.contains(key) == setAtOnce,
                qPrintable(key
                           + (setAtOnce ? " is not in the store" : " was set on the GUI thread")));
            QVERIFY2(!written(key), qPrintable(key + " was written on the GUI thread"));
        }
        busy.release();
        QVERIFY(scheduler()->waitForDone(kSchedulerWaitMs));
        for (const QString& key : keys) {
            QVERIFY2(reader.contains(key), qPrintable(key + " is not in the store"));
            QVERIFY2(written(key), qPrintable(key + " never reached the disk"));
        }
    }
    server.stop();
}

// A download start writes its one value: the plug-in key's file, with everything else it holds,
// is not written again.
void tst_SettingsWrites::pictureStampLeavesPluginKeyAlone()
{
    {
        QSettings settings(settingsFile(), KLoadingTipsSettings::format());
        settings.setValue(KLoadingTipsSettings::kHashValue, QStringLiteral("v1"));
    }
    QVERIFY2(appendMarker(), "the settings file cannot be marked");
    {
        KOnlinePictureLoader pictures(nullptr);
        QString reason;
        QVERIFY(pictures.getPicture(kPictureUrl, QStringLiteral("svg"), &reason).isNull());
        QCOMPARE(reason, QStringLiteral("firstdownload"));
        QVERIFY(scheduler()->waitForDone(kSchedulerWaitMs));
        QVERIFY2(onDisk(pictureStampFile()).contains("last_date="), "the stamp was not written");
    }
    QVERIFY2(markerKept(), "the plug-in key was written again for one picture's stamp");
}

KVESK_TEST_MAIN(tst_SettingsWrites)
#include "tst_settingswrites.moc"
