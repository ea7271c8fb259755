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
    // Lines come many to a second and from a few modules: the local time of the current second
    // and the last module's name are kept, converted once.
    qint64 stampSecond = -1;
    QByteArray stampText;
    std::wstring moduleName;
    QString moduleText;
    QByteArray moduleUtf8;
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

// "yyyy-MM-dd hh:mm:ss.zzz" in local time. Zone offsets are whole seconds, so only the
// milliseconds change within a second; a clock set back or forward is another second.
QByteArray stamp(LoggerState& s)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = now >= 0 ? now / 1000 : (now - 999) / 1000;
    if (second != s.stampSecond) {
        s.stampSecond = second;
        s.stampText = QDateTime::fromMSecsSinceEpoch(second * 1000)
                          .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                          .toUtf8();
    }
    const int millis = int(now - second * 1000);
    QByteArray text = s.stampText;
    text += '.';
    text += char('0' + millis / 100);
    text += char('0' + millis / 10 % 10);
    text += char('0' + millis % 10);
    return text;
}

void write(KxLoggerLite::Level level, const std::wstring& module, const std::wstring& message)
{
    const QString text = QString::fromStdWString(message);

    LoggerState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (module != s.moduleName) {
        s.moduleName = module;
        s.moduleText = QString::fromStdWString(module);
        s.moduleUtf8 = s.moduleText.toUtf8();
    }
    s.lines.append({level, s.moduleText, text});
    if (s.lines.size() > KxLoggerLite::kKeptLines)
        s.lines.removeFirst();
    if (!s.file && !s.echo)
        return;
    // Stamped under the lock so that the file's lines are in time order.
    const QByteArray line
        = stamp(s) + ' ' + levelName(level) + " [" + s.moduleUtf8 + "] " + text.toUtf8() + '\n';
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
