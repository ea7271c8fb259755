// The module copied into another folder finds its translations, icons and default document
// there: a path with blanks and characters outside ASCII, and a module loaded by a relative name
// by a host that changes its working folder before it creates the factory.

#include "kstagetree.h"
#include "kvesktestenv.h"
#include "stagedmodule.h"

#include "data/kloadingtipssettings.h"

#include "orvlite/kapptranslators.h"
#include "orvlite/kdrawhelper.h"

#include <QLabel>
#include <QTcpServer>
#include <QtTest>

#include <dlfcn.h>

namespace {

// The module opened the way a host does it, with dlopen and the two names; stays loaded.
class DlopenedModule
{
public:
    using EntryPoint = void (*)();

    bool load(const QString& file)
    {
        m_handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            return false;
        m_create = reinterpret_cast<EntryPoint>(dlsym(m_handle, "CreateFactoryImpl"));
        m_delete = reinterpret_cast<EntryPoint>(dlsym(m_handle, "DeleteFactoryImpl"));
        return m_create && m_delete;
    }
    static QString errorString() { return QString::fromLocal8Bit(dlerror()); }
    void create() const { m_create(); }
    void destroy() const { m_delete(); }

private:
    void* m_handle = nullptr;
    EntryPoint m_create = nullptr;
    EntryPoint m_delete = nullptr;
};

} // namespace

class tst_ModuleDirectory : public QObject
{
    Q_OBJECT
private slots:
    void resourcesComeFromTheModuleFolder_data();
    void resourcesComeFromTheModuleFolder();
};

void tst_ModuleDirectory::resourcesComeFromTheModuleFolder_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<bool>("relativeThenChdir");
    QTest::newRow("blanks and non-ASCII, absolute name")
        << QStringLiteral("Tipps und Hinweise \u00e4\u00f6\u00fc \u6f22\u5b57") << false;
    QTest::newRow("relative name, working folder changed before create")
        << QStringLiteral("stage") << true;
}

void tst_ModuleDirectory::resourcesComeFromTheModuleFolder()
{
    QFETCH(QString, folderName);
    QFETCH(bool, relativeThenChdir);

    QTemporaryDir root;
    // The whole staged tree, so that the copy finds its libraries relative to itself.
    QVERIFY(KStageTree::copyTree(QStringLiteral(KVESK_STAGE_DIR), root.path() + QLatin1Char('/') + folderName));
    const QString relativeFolder = folderName + QStringLiteral("/plugins/kveskloadingtips");
    const QString folder = root.path() + QLatin1Char('/') + relativeFolder;
    // A default document of this copy only: its tip shows that the module read this folder.
    QFile document(folder + QStringLiteral("/res/loadingtips_default.json"));
    QVERIFY(document.open(QIODevice::WriteOnly | QIODevice::Truncate));
    document.write(R"({"data":[{"appName":"document","skillTips":[{"text":"From the copied folder","url":""}]}]})");
    document.close();

    // A service that refuses at once sends the module to its default document.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    QSettings settings(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPath),
                       KLoadingTipsSettings::format());
    settings.setValue(KLoadingTipsSettings::kRequestUrl,
                      QStringLiteral("http://127.0.0.1:%1/client/loading?ver_hash=").arg(port));
    settings.sync();

    const QString previousFolder = QDir::currentPath();
    const auto restoreFolder = qScopeGuard([&] { QDir::setCurrent(previousFolder); });
    QTemporaryDir elsewhere;
    QString file = folder + QStringLiteral("/libkveskloadingtips.so");
    if (relativeThenChdir) {
        QVERIFY(QDir::setCurrent(root.path()));
        file = QStringLiteral("./") + relativeFolder + QStringLiteral("/libkveskloadingtips.so");
    }
    DlopenedModule module;
    QVERIFY2(module.load(file), qPrintable(DlopenedModule::errorString()));
    if (relativeThenChdir)
        QVERIFY(QDir::setCurrent(elsewhere.path()));
    module.create();
    QObject* factory = StagedModule::factory();
    QVERIFY(factory);

    QVERIFY2(!KDrawHelper::loadIcon(QStringLiteral("loadingtips_lamp")).isNull(),
             "the icon resource of the copied folder was not registered");
    const QStringList translations = KCoreApplication::instance()->translator()->installedFiles();
    QVERIFY2(!translations.isEmpty() && translations.first().startsWith(folder + QLatin1String("/mui/")),
             qPrintable(translations.join(QLatin1Char(' '))));

    QWidget container;
    QSignalSpy ready(factory, SIGNAL(sigPluginDataReady()));
    QVERIFY(QMetaObject::invokeMethod(factory, "initConfigure"));
    QVERIFY(ready.count() == 1 || ready.wait(10000));
    QVERIFY(QMetaObject::invokeMethod(factory, "ensurePluginWidget", Q_ARG(QWidget*, &container),
                                      Q_ARG(QString, QStringLiteral("document")),
                                      Q_ARG(bool, false)));
    QStringList texts;
    for (const QLabel* label : container.findChildren<QLabel*>())
        texts << label->text();
    QVERIFY2(texts.contains(QStringLiteral("From the copied folder")),
             qPrintable(texts.join(QLatin1Char('|'))));

    module.destroy();
    QVERIFY(KDrawHelper::loadIcon(QStringLiteral("loadingtips_lamp")).isNull());
}

KVESK_TEST_MAIN(tst_ModuleDirectory)

#include "tst_moduledirectory.moc"
