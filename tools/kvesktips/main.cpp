// kvesk-tips: checks a tips configuration, previews a strip's rotation and shows what the
// module holds on a machine, with the module's own code.

#include "kdocumentcheck.h"
#include "ktipshome.h"
#include "ktipsinput.h"
#include "ktipsoptions.h"
#include "ktipsoutput.h"
#include "ktipspreview.h"
#include "ktipsrender.h"
#include "ktipsstatus.h"

#include "kveskara/kveskapplication.h"

#include <memory>

namespace {

int cannotRun(const KTipsOptions& options, const QString& message)
{
    KTipsOutput::error(options.commandName(), message, options.json);
    return KTipsOptions::kExitCannotRun;
}

// A command-line tool says only its own words: Qt's warnings (a missing runtime folder, a
// device read after an abort) are not the user's business.
void quietQt(QtMsgType, const QMessageLogContext&, const QString&) {}

int runCommand(const KTipsOptions& options, const KTipsHome& scratch)
{
    const QString command = options.commandName();
    QJsonObject report;
    int exitCode = KTipsOptions::kExitOk;
    if (options.command == KTipsOptions::Command::Status) {
        report = KTipsStatus(scratch, options.home).run();
        report.insert(QStringLiteral("home"),
                      options.home.isEmpty() ? QJsonValue() : QJsonValue(options.home));
    } else {
        KTipsSource source;
        QString error;
        if (!KTipsInput::read(options.input, &source, &error))
            return cannotRun(options, error);
        const QDateTime at = options.at.isValid() ? options.at : QDateTime::currentDateTime();
        if (options.command == KTipsOptions::Command::Check) {
            report = KDocumentCheck(options.app, at, options.picturesDir, options.fetchPictures)
                         .run(source.bytes, source.tooLarge);
            exitCode = KDocumentCheck::exitCode(report);
        } else if (!KTipsPreview(options).run(source, &report, &error)) {
            return cannotRun(options, error);
        }
        report.insert(QStringLiteral("input"), options.input);
        if (!source.fetch.isEmpty())
            report.insert(QStringLiteral("fetch"), source.fetch);
    }
    report.insert(QStringLiteral("command"), command);
    KTipsOutput::write(report, options.json);
    return exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietQt);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    KTipsOptions options;
    QString error;
    if (!options.parse(arguments, &error))
        return cannotRun(options, error + QStringLiteral(" (see %1)").arg(options.helpHint()));
    if (options.help) {
        KTipsOutput::writeText(options.helpText());
        return KTipsOptions::kExitOk;
    }

    // The homes outlive the application object and every module object: a temporary one is
    // removed with its object.
    const KTipsHome scratch{QString()};
    if (!scratch.isValid())
        return cannotRun(options, QStringLiteral("cannot create a temporary folder"));
    std::unique_ptr<KTipsHome> home;
    if (options.command == KTipsOptions::Command::Status) {
        if (!options.home.isEmpty()) {
            home = std::make_unique<KTipsHome>(options.home);
            if (!home->isValid())
                return cannotRun(options, QStringLiteral("no folder %1").arg(options.home));
            home->activate();
        }
    } else {
        // The module's parse and loader write settings: never into the user's store.
        scratch.activate();
    }

    // The tool never opens a window; pictures and strips are drawn off screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (options.dpr > 0)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(options.dpr));
    KVeskApplication app(argc, argv);
    if (!options.renderDir.isEmpty()) {
        QString error;
        if (!KTipsRender::loadModuleResources(options.lang, &error))
            return cannotRun(options, error);
    }
    return runCommand(options, scratch);
}
