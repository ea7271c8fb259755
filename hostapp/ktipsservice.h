#pragma once

#include "ktipscontent.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The embedded tips service: an HTTP server on a loopback port, run on threads of its own, that
// answers "/client/loading" with the sample configuration (or with a tips author's file), and
// serves the sample's pictures and help pages. Owned by main(); stopped before the application
// object goes. Requests are logged on the GUI thread; configuration requests are counted.
class KTipsService : public QObject
{
    Q_OBJECT
public:
    explicit KTipsService(QObject* parent = nullptr);
    ~KTipsService() override;

    // Answer configuration requests with this file, read again for every request, so an author
    // sees each edit at the next start.
    void setConfigurationFile(const QString& path);

    // Listens on preferredPort when it is free (so that links and pictures of a cached
    // configuration keep working across runs), else on any free port.
    bool start(int preferredPort, QString* error);
    void stop();

    int port() const { return m_port; }
    QString baseUrl() const;    // "http://127.0.0.1:<port>"
    QString requestUrl() const; // the value for "request_url"
    int configurationRequests() const { return m_configurationRequests; }

signals:
    // Emitted on a server thread after each request; configurationRequest numbers the
    // configuration requests from 1 and is 0 for every other request.
    void requestServed(const QString& method, const QString& target, int status,
                       int configurationRequest);

private:
    void route();
    // These run on the server's threads: they read only what is fixed before start().
    void answerConfiguration(httplib::Response& response) const;
    void answerFile(const httplib::Request& request, httplib::Response& response) const;
    void onRequestServed(const QString& method, const QString& target, int status,
                         int configurationRequest);

    KTipsContent m_content;
    QString m_configurationFile;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::atomic<bool> m_listenEnded{false};
    int m_port = 0;
    std::atomic<int> m_configurationRequests{0};
};
