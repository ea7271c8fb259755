#include "kxloggerlite.h"

#include <QDateTime>
#include <QFile>

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// One log per process; every writer thread goes through the mutex.
struct LoggerState
{
    std::mutex mutex;
    std::unique_ptr<QFile> file;
    bool echo = false;
    QList<KxLoggerLite::Line> lines;
};

LoggerState& state()
{
    static LoggerState s;
    return s;
}

const char* levelName(KxLoggerLite::Level level)
{
    switch (level) {
    case KxLoggerLite::Level::Info:
        return "INFO";
    case KxLoggerLite::Level::Warning:
        return "WARNING";
    case KxLoggerLite::Level::Error:
        return "ERROR";
    }
    return "INFO";
}

void write(KxLoggerLite::Level level, const std::wstring& module, const std::wstring& message)
{
    const QString moduleText = QString::fromStdWString(module);
    const QString text = QString::fromStdWString(message);

    LoggerState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    // Stamped under the lock so that the file's lines are in time order.
    const QString stamp
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    const QByteArray line = stamp.toUtf8() + ' ' + levelName(level) + " [" + moduleText.toUtf8()
                            + "] " + text.toUtf8() + '\n';
    s.lines.append({level, moduleText, text});
    if (s.lines.size() > KxLoggerLite::kKeptLines)
        s.lines.removeFirst();
    if (s.file) {
        s.file->write(line);
        s.file->flush(); // a crash must not lose the lines before it
    }
    if (s.echo) {
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
    }
}

} // namespace

void KxLoggerLite::writeInfo(const std::wstring& module, const std::wstring& message)
{
    write(Level::Info, module, message);
}

void KxLoggerLite::writeWarning(const std::wstring& module, const std::wstring& message)
{
    write(Level::Warning, module, message);
}

void KxLoggerLite::writeError(const std::wstring& module, const std::wstring& message)
{
    write(Level::Error, module, message);
}

bool KxLoggerLite::setLogFile(const QString& path)
{
    LoggerState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (path.isEmpty()) {
        s.file.reset();
        return true;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    s.file = std::move(file);
    return true;
}

QString KxLoggerLite::logFile()
{
    LoggerState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.file ? s.file->fileName() : QString();
}

void KxLoggerLite::setEchoToStderr(bool echo)
{
    LoggerState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.echo = echo;
}

QList<KxLoggerLite::Line> KxLoggerLite::lines()
{
    LoggerState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.lines;
}

void KxLoggerLite::clearLines()
{
    LoggerState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.lines.clear();
}
