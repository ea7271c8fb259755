#pragma once

#include <QByteArray>
#include <QUrl>

#include <atomic>
#include <thread>

// A listener on 127.0.0.1 that answers every request with the status line, the headers and the
// first half of a body, then resets the connection (RST, not a clean close). No HTTP library
// sends a reset on purpose, so this one fault is written against the socket API. Serves from its
// own thread until stop() or destruction.
class ResetServer
{
public:
    explicit ResetServer(const QByteArray& body);
    ~ResetServer();

    bool start();
    void stop();

    QUrl url(const QString& path) const;

private:
    void serve();
    void answer(int connection) const;

    QByteArray m_body;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
