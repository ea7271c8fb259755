#pragma once

#include "orvliteglobal.h"

#include <QList>
#include <QString>

#include <string>

// The host's log: one line per call with time, level, module and text. The application chooses
// the file (and whether lines are echoed to stderr); until it does, lines go nowhere.
class ORVLITE_EXPORT KxLoggerLite
{
public:
    enum class Level { Info, Warning, Error };

    static void writeInfo(const std::wstring& module, const std::wstring& message);
    static void writeWarning(const std::wstring& module, const std::wstring& message);
    static void writeError(const std::wstring& module, const std::wstring& message);

    // Host side. An empty path closes the file.
    static bool setLogFile(const QString& path);
    static QString logFile();
    static void setEchoToStderr(bool echo);

    // The last lines written (at most kKeptLines), for the host's own views and for tests.
    struct Line
    {
        Level level;
        QString module;
        QString text;
    };
    static constexpr int kKeptLines = 10000;
    static QList<Line> lines();
    static void clearLines();
};
