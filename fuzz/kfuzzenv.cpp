#include "kfuzzenv.h"

#include "orvlite/kxloggerlite.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace KFuzzEnv {

void init(const char* programName)
{
    static QTemporaryDir home(QDir::tempPath() + QLatin1String("/kvesk-fuzz-XXXXXX"));
    const QString root = home.path();
    for (const char* sub : {"config", "data", "cache", "runtime"})
        QDir(root).mkpath(QLatin1String(sub));
    qputenv("HOME", root.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QLatin1String("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QLatin1String("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (root + QLatin1String("/cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (root + QLatin1String("/runtime")).toLocal8Bit());
    QFile::setPermissions(root + QLatin1String("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's complaints about broken pictures, once per input, would only slow the run.
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false;qt.svg=false");

    // Qt gets arguments of its own: the fuzzer's options are not for it.
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(programName), nullptr};
    static QApplication* app = new QApplication(argc, argv);
    app->setAttribute(Qt::AA_Use96Dpi, true);
}

void require(const QString& failure)
{
    // The host log keeps the lines the parse writes. Dropped after each input, they leave the
    // memory as the input found it, so a per-input leak check (-detect_leaks=1) does not run
    // after every input.
    KxLoggerLite::clearLines();
    if (failure.isEmpty())
        return;
    std::fprintf(stderr, "kvesk fuzz: %s\n", failure.toUtf8().constData());
    std::abort();
}

} // namespace KFuzzEnv
