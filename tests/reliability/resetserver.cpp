#include "resetserver.h"

#include "loopbacklistener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// How often the serving thread looks at the stop flag while nobody connects.
constexpr int kPollMs = 50;
} // namespace

ResetServer::ResetServer(const QByteArray& body)
    : m_body(body)
{
}

ResetServer::~ResetServer()
{
    stop();
}

bool ResetServer::start()
{
    m_listener = openLoopbackListener(&m_port);
    if (m_listener < 0)
        return false;
    m_stopping = false;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void ResetServer::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    m_thread.join();
    ::close(m_listener);
    m_listener = -1;
}

QUrl ResetServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

void ResetServer::serve()
{
    while (!m_stopping) {
        pollfd listener = {m_listener, POLLIN, 0};
        if (::poll(&listener, 1, kPollMs) <= 0)
            continue;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        answer(connection);
        // A zero linger time makes close() send a reset instead of the end of the stream.
        const linger abort = {1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
        ::close(connection);
    }
}

void ResetServer::answer(int connection) const
{
    // Read the request head, so the reset does not race the client's own sending.
    QByteArray request;
    char buffer[4096];
    while (!request.contains("\r\n\r\n") && !m_stopping) {
        pollfd peer = {connection, POLLIN, 0};
        if (::poll(&peer, 1, kPollMs) <= 0)
            continue;
        const ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return;
        request.append(buffer, int(got));
    }
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                            "Content-Length: "
                            + QByteArray::number(m_body.size()) + "\r\n\r\n";
    const QByteArray reply = head + m_body.left(m_body.size() / 2);
    ::send(connection, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
}
