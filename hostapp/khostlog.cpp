#include "khostlog.h"

#include "orvlite/kxloggerlite.h"

#include <cstdio>

namespace {

const std::wstring kModule = L"kvesk-host";

} // namespace

namespace KHostLog {

void info(const QString& line)
{
    KxLoggerLite::writeInfo(kModule, line.toStdWString());
}

void warning(const QString& line)
{
    KxLoggerLite::writeWarning(kModule, line.toStdWString());
    // A scripted run has nobody looking at the log while it runs.
    std::fprintf(stderr, "kvesk-host: %s\n", qUtf8Printable(line));
}

} // namespace KHostLog
