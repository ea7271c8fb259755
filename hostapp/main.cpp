// kvesk-host: plays the office suite around the loading tips module.

#include "khosthome.h"
#include "khostlog.h"
#include "khostmainwindow.h"
#include "khostoptions.h"
#include "khostqtmessages.h"
#include "khostscript.h"
#include "kservicechoice.h"
#include "ktipsmodule.h"
#include "ktipsservice.h"

#include "kmodule/klibrary.h"
#include "kveskara/kveskapplication.h"
#include "orvlite/kasyncscheduler.h"
#include "orvlite/kdcinfoc.h"
#include "orvlite/kpluginmanager.h"
#include "orvlite/kxloggerlite.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

int optionError(const QString& error)
{
    std::fprintf(stderr, "kvesk-host: %s (see --help)\n", qUtf8Printable(error));
    std::fflush(stderr);
    return 2;
}

int fail(const QString& message)
{
    KHostLog::warning(message);
    return 1;
}

// Ends everything that runs module code before the module is unloaded: the carousels stop, the
// factory goes, the windows with the strips go, the scheduler's tasks (the cache writer is
// module code) finish and deferred deletions run.
void shutDown(KTipsModule* module, std::unique_ptr<KHostMainWindow>& window)
{
    if (window)
        window->stopLoadingPages();
    module->deleteFactory();
    window.reset();
    if (orvlite::KAsyncScheduler* scheduler = KCoreApplication::instance()->asyncScheduler())
        scheduler->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    module->unload();
}

int run(int& argc, char** argv, KHostOptions options, const KHostHome& home)
{
    // Like the office suite it plays: pixmaps drawn for the screen's device pixel ratio.
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // Without a window system the application object never exists: the options are judged
    // there, so that a bad one is still what the run reports.
    KHostQtMessages::beginWindowSystemStart([] {
        QString error;
        if (!KHostOptions().parse(QCoreApplication::arguments(), &error))
            std::_Exit(optionError(error));
    });
    KVeskApplication app(argc, argv);
    KHostQtMessages::endWindowSystemStart();
    QCoreApplication::setApplicationName(QStringLiteral("kvesk-host"));
    QString error;
    if (!options.parse(QCoreApplication::arguments(), &error))
        return optionError(error);
    if (!home.prepare(&error))
        return fail(error);
    if (!KxLoggerLite::setLogFile(home.logFile()))
        return fail(QStringLiteral("cannot write the host log %1").arg(home.logFile()));
    KDcInfoC* events = app.getDcInfo();
    if (events && !events->setJsonLinesFile(home.eventsFile()))
        return fail(QStringLiteral("cannot write the usage events %1").arg(home.eventsFile()));
    KHostLog::info(QStringLiteral("kvesk-host %1 starting; log %2, events %3")
                       .arg(QStringLiteral(KVESK_HOST_VERSION), home.logFile(), home.eventsFile()));
    // Said once where the person who started the host reads it, with a display or without.
    std::fprintf(stderr, "kvesk-host: the host log goes to %s, the usage events to %s\n",
                 qUtf8Printable(home.logFile()), qUtf8Printable(home.eventsFile()));

    for (const QString& library : options.without) {
        kmodule::KLibrary::setUnavailable(library, true);
        KHostLog::info(QStringLiteral("host library %1 declared unavailable").arg(library));
    }
    KPluginManager::getInstance()->registerPlugin(
        QStringLiteral("kveskloadingtips"),
        {{QStringLiteral("version"), QStringLiteral(KVESK_HOST_VERSION)}});

    KTipsService service;
    if (!KServiceChoice::apply(options, home, &service, &error))
        return fail(error);

    KTipsModule module;
    if (!module.load(KTipsModule::stagedPath(), &error)) {
        module.unload();
        return fail(QStringLiteral("cannot load the tips module: %1").arg(error));
    }

    auto window = std::make_unique<KHostMainWindow>(&module, options.loadingMs);
    window->show();
    // Scripted runs may have no window manager to activate the window.
    app.setCurrentMainWindow(window.get());
    window->activateWindow();

    module.initConfigure();
    KHostScript script(options, window.get());
    script.start();

    const int result = app.exec();
    shutDown(&module, window);
    service.stop();
    // A scripted run fails when something it was asked to do failed.
    return result != 0 ? result : (script.failed() ? 1 : 0);
}

} // namespace

int main(int argc, char** argv)
{
    KHostOptions options;
    options.parseEarly(argc, argv);
    if (options.help) {
        // No window system is needed to print the help.
        QCoreApplication helpApp(argc, argv);
        std::fputs(qUtf8Printable(KHostOptions::helpText()), stdout);
        return 0;
    }
    KHostQtMessages::install();
    const KHostHome home(options.home);
    home.exportEnvironment();

    const int result = run(argc, argv, options, home);
    KHostLog::info(QStringLiteral("kvesk-host quit"));
    return result;
}
