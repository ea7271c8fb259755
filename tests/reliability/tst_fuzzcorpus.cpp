// The committed fuzz corpus replayed through the fuzz targets' own checks in every build, so
// that each input that once broke something stays a regression test, under the sanitizers too.

#include "kfuzzchecks.h"
#include "kvesktestenv.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using Check = QString (*)(const QByteArray&);
// QFETCH and addColumn pass values through QVariant, so the function pointer type has to be a
// known metatype; without this line the "check" column would not compile.
Q_DECLARE_METATYPE(Check)

class tst_FuzzCorpus : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void replay_data();
    void replay();
};

// Qt Test calls this before each data row, so one input's leftovers in the stores cannot change
// the result of the next.
void tst_FuzzCorpus::init()
{
    KveskTestEnv::resetStores();
}

void tst_FuzzCorpus::replay_data()
{
    QTest::addColumn<Check>("check");
    QTest::addColumn<QString>("file");

    // The target string serves twice, as the directory name under fuzz/corpus and as the prefix of
    // the row name.
    const struct
    {
        const char* target;
        Check check;
    } targets[] = {{"configreply", &KFuzzChecks::configReply},
                   {"defaultconfig", &KFuzzChecks::defaultConfig},
                   {"picturesuffix", &KFuzzChecks::pictureSuffix},
                   {"svgcheck", &KFuzzChecks::svgCheck},
                   {"svgpixmap", &KFuzzChecks::svgPixmap}};
    for (const auto& target : targets) {
        const QDir corpus(QStringLiteral(KVESK_SOURCE_DIR "/fuzz/corpus/")
                          + QLatin1String(target.target));
        const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
        // A missing directory lists as empty too. Without this check such a target would add no
        // rows and its absence would go unnoticed.
        QVERIFY2(!files.isEmpty(), qPrintable(corpus.path() + QLatin1String(" has no seeds")));
        for (const QString& file : files) {
            QTest::addRow("%s/%s", target.target, qPrintable(file))
                << target.check << corpus.filePath(file);
        }
    }
}

void tst_FuzzCorpus::replay()
{
    QFETCH(Check, check);
    QFETCH(QString, file);

    QFile input(file);
    QVERIFY2(input.open(QIODevice::ReadOnly), qPrintable(input.errorString()));
    // An empty string means the input passed; other text is the reason, shown as the failure
    // message.
    const QString failure = check(input.readAll());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

KVESK_TEST_MAIN(tst_FuzzCorpus)
#include "tst_fuzzcorpus.moc"
