#pragma once

#include <httplib.h>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <atomic>
#include <mutex>
#include <thread>

// A real HTTP server on 127.0.0.1 for the tests, on a free port, served from its own thread.
// Register routes on http() before start(); every request is counted by path (the server's
// logger and pre-routing handler are taken for that).
class LoopbackServer
{
public:
    LoopbackServer();
    ~LoopbackServer();

    httplib::Server& http() { return m_server; }

    // Fixed reply routes for the common cases.
    void serve(const QString& path, const QByteArray& body, int status = 200,
               const QString& contentType = QStringLiteral("application/json"));

    // Fault routes. Each holds its connection at most until stop(), so stop() never hangs.
    // Reads the request and never answers.
    void serveStall(const QString& path);
    // Declares a Content-Length, sends only the first bytes of it, then closes the connection;
    // body is sent as it is, with the Content-Encoding given if any.
    void serveTruncated(const QString& path, const QByteArray& body, qint64 declaredLength,
                        const QByteArray& encoding = QByteArray());
    // Declares a Content-Length, sends the head of the body, then nothing more.
    void serveDeclaredLength(const QString& path, qint64 declaredLength,
                             const QByteArray& head = QByteArray());
    // A chunked body without a declared length, cut off after totalBytes.
    void serveEndless(const QString& path, qint64 totalBytes);
    // Declares a Content-Length and sends one byte every 50 ms: never idle, never done.
    void serveTrickle(const QString& path, qint64 declaredLength);
    // Bytes already encoded, sent with the Content-Encoding given and a type that the server
    // would not compress again.
    void serveEncoded(const QString& path, const QByteArray& encoded, const QByteArray& encoding);

    static QByteArray gzip(const QByteArray& bytes);
    static QByteArray rawDeflate(const QByteArray& bytes); // "deflate" without the zlib header

    bool start();
    void stop();

    int port() const { return m_port; }
    QString baseUrl() const;             // "http://127.0.0.1:<port>"
    QUrl url(const QString& path) const; // baseUrl() + path

    int requestCount(const QString& path) const; // answered requests
    int arrivedCount(const QString& path) const; // requests received, answered or not yet
    int totalRequests() const;
    QString lastTarget(const QString& path) const; // path with query of the last request

private:
    // Returns once stop() has begun.
    void holdUntilStopped() const;

    httplib::Server m_server;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    int m_port = 0;
    // A standard mutex, not a QMutex: ThreadSanitizer sees its locking (Qt's is not
    // instrumented), so the counts read by the test thread are not reported as races.
    mutable std::mutex m_mutex;
    QMap<QString, int> m_counts;
    QMap<QString, int> m_arrivals;
    QMap<QString, QString> m_lastTargets;
};
