#include "khostqtmessages.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

struct HeldMessage
{
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

QtMessageHandler g_previous = nullptr;
// The platform's own threads may write while the window system starts.
QMutex g_mutex;
bool g_starting = false;
QList<HeldMessage> g_held;
std::function<void()> g_beforeFailing;

// Qt's handler tells a missing category or file (null) from an empty one.
const char* orNull(const QByteArray& bytes)
{
    return bytes.isNull() ? nullptr : bytes.constData();
}

bool isNoise(QtMsgType type, const QString& text)
{
    return type == QtWarningMsg
           && text == QLatin1String("This plugin does not support propagateSizeHints()");
}

[[noreturn]] void failWindowSystemStart(const QList<HeldMessage>& held)
{
    // Qt's first line names the cause ("could not connect to display :5"); its abort text
    // only suggests reinstalling, and the first line is gone when qt.qpa logging is off.
    const QString display = qEnvironmentVariableIsEmpty("DISPLAY")
                                ? qEnvironmentVariable("WAYLAND_DISPLAY")
                                : qEnvironmentVariable("DISPLAY");
    QString reason;
    if (display.isEmpty())
        reason = QStringLiteral("DISPLAY is not set");
    else if (!held.isEmpty())
        reason = held.first().text.section(QLatin1Char('\n'), 0, 0).trimmed();
    else
        reason = QStringLiteral("the window system did not start on display %1").arg(display);
    std::fprintf(stderr,
                 "kvesk-host: cannot open a window (%s)\n"
                 "kvesk-host: run it without a display as \"kvesk-host -platform offscreen\" "
                 "(--screenshot FILE shows what it drew), or use \"./kvesk run\", which falls "
                 "back to offscreen by itself.\n",
                 qUtf8Printable(reason));
    std::fflush(stderr);
    // Inside the application object's constructor: nothing half-built is torn down.
    std::_Exit(EXIT_FAILURE);
}

void pass(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_previous)
        g_previous(type, context, text);
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (isNoise(type, text))
        return;
    QList<HeldMessage> held;
    std::function<void()> beforeFailing;
    {
        QMutexLocker lock(&g_mutex);
        if (!g_starting) {
            lock.unlock();
            pass(type, context, text);
            return;
        }
        if (type != QtFatalMsg) {
            g_held.append(
                {type, context.file, context.line, context.function, context.category, text});
            return;
        }
        held = g_held;
        beforeFailing = g_beforeFailing;
    }
    // Unlocked: what it runs may log.
    if (beforeFailing)
        beforeFailing();
    failWindowSystemStart(held);
}

} // namespace

namespace KHostQtMessages {

void install()
{
    g_previous = qInstallMessageHandler(handle);
}

void beginWindowSystemStart(std::function<void()> beforeFailing)
{
    QMutexLocker lock(&g_mutex);
    g_starting = true;
    g_beforeFailing = std::move(beforeFailing);
}

void endWindowSystemStart()
{
    QList<HeldMessage> held;
    {
        QMutexLocker lock(&g_mutex);
        g_starting = false;
        g_beforeFailing = nullptr;
        held.swap(g_held);
    }
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(orNull(message.file), message.line,
                                         orNull(message.function), orNull(message.category));
        pass(message.type, context, message.text);
    }
}

} // namespace KHostQtMessages
