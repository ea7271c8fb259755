/*
 * Answers HTTP requests with raw bytes over loopback sockets, with one thread that accepts and one
 * more thread per connection that reads the request and sends the route. Routes are filled before
 * start() and only read afterwards, so the threads use them without a lock, while m_mutex guards
 * the hang-up flags that the test's thread asks for. The loops poll with a short time-out in order
 * to come back to the stop flag.
 */
#include "floodserver.h"

#include "loopbacklistener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// How often a waiting thread looks at the stop flag.
constexpr int kPollMs = 50;
// An answer without end stops here even when its peer never hangs up: more than a client reads
// before its time-out, little enough to keep a client that does not stop small.
constexpr qint64 kCapBytes = qint64(16) * 1024 * 1024;
} // namespace

FloodServer::FloodServer() = default;

FloodServer::~FloodServer()
{
    stop();
}

void FloodServer::serve(const QByteArray& path, const QByteArray& head, const QByteArray& tail)
{
    m_routes.insert(path, {head, tail});
}

bool FloodServer::start()
{
    m_listener = openLoopbackListener(&m_port);
    if (m_listener < 0)
        return false;
    m_stopping = false;
    m_thread = std::thread([this] { listen(); });
    return true;
}

void FloodServer::stop()
{
    // A server that was never started or is already stopped has no joinable thread, so the
    // destructor may call this again after the owner did.
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    // The accepting thread ends first; after that nothing adds to m_connections, and the loop
    // below can walk it without the lock.
    m_thread.join();
    for (std::thread& connection : m_connections)
        connection.join();
    m_connections.clear();
    ::close(m_listener);
    m_listener = -1;
}

// An answer remembers the count it began with and ends its tail once the count has moved: one
// begun at 3 stops when it becomes 4, one begun at 4 goes on.
void FloodServer::cutStreams()
{
    ++m_cuts;
}

QUrl FloodServer::url(const QByteArray& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path)));
}

bool FloodServer::peerHungUp(const QByteArray& path) const
{
    const std::lock_guard<std::mutex> locker(m_mutex);
    return m_hungUp.value(path);
}

QByteArray FloodServer::manyHeaders(int count, const QByteArray& body)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    for (int i = 0; i < count; ++i)
        head += "X-Flood-" + QByteArray::number(i) + ": " + QByteArray::number(i) + "\r\n";
    return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray FloodServer::repeatedHeader(qint64 bytes, const QByteArray& body)
{
    const QByteArray line = "X-Same: the same value again\r\n";
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    head.reserve(int(bytes + 256 + body.size()));
    // The size includes the two lines above, and the last of the 30-byte lines may carry it up to
    // 29 bytes past the wanted number.
    while (head.size() < bytes)
        head += line;
    return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

void FloodServer::listen()
{
    while (!m_stopping) {
        pollfd listener = {m_listener, POLLIN, 0};
        if (::poll(&listener, 1, kPollMs) <= 0)
            continue;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        const std::lock_guard<std::mutex> locker(m_mutex);
        m_connections.emplace_back([this, connection] {
            answer(connection);
            ::close(connection);
        });
    }
}

void FloodServer::answer(int connection)
{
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
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    const QByteArray path = requestLine.value(1);
    // The query is cut off before the lookup, so "/config/repeated?ver_hash=h1" finds the route
    // "/config/repeated".
    const auto route
        = m_routes.constFind(path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?')));
    if (route == m_routes.constEnd()) {
        sendAll(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    {
        // Set back for each request, so the flag speaks of the last one and not of an earlier
        // hang-up.
        const std::lock_guard<std::mutex> locker(m_mutex);
        m_hungUp.insert(route.key(), false);
    }
    const int cuts = m_cuts;
    bool sent = sendAll(connection, route->head);
    // The cap is looked at before each tail: one of 64 KiB goes out at most 256 times.
    for (qint64 total = 0; sent && !route->tail.isEmpty() && total < kCapBytes && m_cuts == cuts;
         total += route->tail.size())
        sent = sendAll(connection, route->tail);
    // A send broken off by stop() says nothing about the peer. An answer ended by the cap or by a
    // cut has sent true and leaves the flag false as well.
    if (!sent && !m_stopping) {
        const std::lock_guard<std::mutex> locker(m_mutex);
        m_hungUp.insert(route.key(), true);
    }
}

// False when the peer hung up (or stop() was called) before everything was sent.
bool FloodServer::sendAll(int connection, const QByteArray& bytes) const
{
    qint64 offset = 0;
    while (offset < bytes.size()) {
        if (m_stopping)
            return false;
        pollfd peer = {connection, POLLOUT, 0};
        if (::poll(&peer, 1, kPollMs) <= 0)
            continue;
        if (peer.revents & (POLLERR | POLLHUP))
            return false;
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE,
        // which would end the test process.
        const ssize_t put = ::send(connection, bytes.constData() + offset,
                                   size_t(bytes.size() - offset), MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        offset += put;
    }
    return true;
}
