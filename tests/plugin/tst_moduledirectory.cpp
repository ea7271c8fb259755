// The module copied into a folder whose path has blanks and characters outside ASCII finds its
// translations, icons and default document there.

#include "kvesktestenv.h"
#include "stagedmodule.h"

#include "data/kloadingtipssettings.h"

#include "orvlite/kapptranslators.h"
#include "orvlite/kdrawhelper.h"

#include <QDirIterator>
#include <QLabel>
#include <QTcpServer>
#include <QtTest>

namespace {

bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

} // namespace

class tst_ModuleDirectory : public QObject
{
    Q_OBJECT
private slots:
    void resourcesComeFromTheModuleFolder();
};

void tst_ModuleDirectory::resourcesComeFromTheModuleFolder()
{
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/Tipps und Hinweise \u00e4\u00f6\u00fc \u6f22\u5b57");
    QVERIFY(copyTree(QFileInfo(StagedModule::stagedFile()).absolutePath(), folder));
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

    StagedModule module(folder + QStringLiteral("/libkveskloadingtips.so"));
    QVERIFY2(module.load(), qPrintable(module.errorString()));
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
