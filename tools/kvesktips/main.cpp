// kvesk-tips: checks a tips configuration, previews a strip's rotation and shows what the
// module holds on a machine, with the module's own code.

#include "kdocumentcheck.h"
#include "ktipshome.h"
#include "ktipsinput.h"
#include "ktipsoptions.h"
#include "ktipsoutput.h"
#include "ktipspreview.h"
#include "ktipsstatus.h"

#include "kveskara/kveskapplication.h"

#include <memory>

namespace {

int cannotRun(const QString& message)
{
    KTipsOutput::error(message);
    return KTipsOptions::kExitCannotRun;
}

int runCommand(const KTipsOptions& options, const KTipsHome& scratch)
{
    const QString command
        = options.command == KTipsOptions::Command::Check     ? QStringLiteral("check")
          : options.command == KTipsOptions::Command::Preview ? QStringLiteral("preview")
                                                              : QStringLiteral("status");
    QJsonObject report;
    int exitCode = KTipsOptions::kExitOk;
    if (options.command == KTipsOptions::Command::Status) {
        report = KTipsStatus(scratch).run();
        report.insert(QStringLiteral("home"),
                      options.home.isEmpty() ? QJsonValue() : QJsonValue(options.home));
    } else {
        QByteArray bytes;
        QString error;
        if (!KTipsInput::read(options.input, &bytes, &error))
            return cannotRun(error);
        const QDateTime at = options.at.isValid() ? options.at : QDateTime::currentDateTime();
        if (options.command == KTipsOptions::Command::Check) {
            report = KDocumentCheck(options.app, at).run(bytes);
            exitCode = KDocumentCheck::exitCode(report);
        } else if (!KTipsPreview(options.app, options.at, options.steps, options.hasSkillPosition,
                                 options.skillPosition)
                        .run(bytes, &report, &error)) {
            return cannotRun(error);
        }
        report.insert(QStringLiteral("input"), options.input);
    }
    report.insert(QStringLiteral("command"), command);
    KTipsOutput::write(report, options.json);
    return exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    KTipsOptions options;
    QString error;
    if (!options.parse(arguments, &error))
        return cannotRun(error + QStringLiteral(" (see kvesk-tips --help)"));
    if (options.help) {
        KTipsOutput::writeText(options.helpText());
        return KTipsOptions::kExitOk;
    }

    // The homes outlive the application object and every module object: a temporary one is
    // removed with its object.
    const KTipsHome scratch{QString()};
    if (!scratch.isValid())
        return cannotRun(QStringLiteral("cannot create a temporary folder"));
    std::unique_ptr<KTipsHome> home;
    if (options.command == KTipsOptions::Command::Status) {
        if (!options.home.isEmpty()) {
            home = std::make_unique<KTipsHome>(options.home);
            if (!home->isValid())
                return cannotRun(QStringLiteral("no folder %1").arg(options.home));
            home->activate();
        }
    } else {
        // The module's parse and loader write settings: never into the user's store.
        scratch.activate();
    }

    // The tool never opens a window; pictures are rendered off screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    KVeskApplication app(argc, argv);
    return runCommand(options, scratch);
}
