#pragma once

#include <httplib.h>

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <atomic>
#include <thread>

// A real HTTP server on 127.0.0.1 for the tests, on a free port, served from its own thread.
// Register routes on http() before start(); every request is counted by path.
class LoopbackServer
{
public:
    LoopbackServer();
    ~LoopbackServer();

    httplib::Server& http() { return m_server; }

    // Fixed reply routes for the common cases.
    void serve(const QString& path, const QByteArray& body, int status = 200,
               const QString& contentType = QStringLiteral("application/json"));

    bool start();
    void stop();

    int port() const { return m_port; }
    QString baseUrl() const;              // "http://127.0.0.1:<port>"
    QUrl url(const QString& path) const;  // baseUrl() + path

    int requestCount(const QString& path) const;
    int totalRequests() const;
    QString lastTarget(const QString& path) const; // path with query of the last request

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable QMutex m_mutex;
    QMap<QString, int> m_counts;
    QMap<QString, QString> m_lastTargets;
};
