#pragma once

#include <QString>

// The host's own lines in the host log (module name "kvesk-host"), beside the module's lines.
namespace KHostLog {

void info(const QString& line);
void warning(const QString& line); // also on stderr

} // namespace KHostLog
