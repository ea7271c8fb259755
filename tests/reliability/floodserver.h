#pragma once

#include <QByteArray>
#include <QMap>
#include <QUrl>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A listener on 127.0.0.1 for answers no HTTP library sends: a head with tens of thousands of
// lines, a header line without end, 100 Continue without end. A route sends its head, then its
// tail over and over (when it has one) until the peer hangs up, the cap is sent or stop() is
// called. Each connection is served on its own thread, so a peer that stops reading holds only
// its own.
class FloodServer
{
public:
    FloodServer();
    ~FloodServer();

    // Before start().
    void serve(const QByteArray& path, const QByteArray& head, const QByteArray& tail = {});

    bool start();
    void stop();

    // Ends the answers without end being sent now, as a server that gives up does.
    void cutStreams();

    QUrl url(const QByteArray& path) const;
    // Whether the peer of the last request for path hung up while its answer was still being
    // sent; a bounded client hangs up on an answer without end.
    bool peerHungUp(const QByteArray& path) const;

    // Heads for the routes.
    static QByteArray manyHeaders(int count, const QByteArray& body);
    static QByteArray repeatedHeader(qint64 bytes, const QByteArray& body);

private:
    struct Route
    {
        QByteArray head;
        QByteArray tail;
    };

    void listen();
    void answer(int connection);
    bool sendAll(int connection, const QByteArray& bytes) const;

    QMap<QByteArray, Route> m_routes;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_cuts{0};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    QMap<QByteArray, bool> m_hungUp;
};
