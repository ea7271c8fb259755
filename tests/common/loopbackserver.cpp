#include "loopbackserver.h"

#include <QMutexLocker>

LoopbackServer::LoopbackServer()
{
    m_server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
        const QMutexLocker locker(&m_mutex);
        const QString path = QString::fromStdString(request.path);
        ++m_counts[path];
        m_lastTargets[path] = QString::fromStdString(request.target);
    });
    m_server.set_keep_alive_max_count(100);
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

void LoopbackServer::serve(const QString& path, const QByteArray& body, int status,
                           const QString& contentType)
{
    const std::string payload = body.toStdString();
    const std::string type = contentType.toStdString();
    m_server.Get(path.toStdString(), [payload, type, status](const httplib::Request&,
                                                             httplib::Response& response) {
        response.status = status;
        response.set_content(payload, type.c_str());
    });
}

bool LoopbackServer::start()
{
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return false;
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running())
        std::this_thread::yield();
    return true;
}

void LoopbackServer::stop()
{
    if (m_thread.joinable()) {
        m_server.stop();
        m_thread.join();
    }
}

QString LoopbackServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QUrl LoopbackServer::url(const QString& path) const
{
    return QUrl(baseUrl() + path);
}

int LoopbackServer::requestCount(const QString& path) const
{
    const QMutexLocker locker(&m_mutex);
    return m_counts.value(path);
}

int LoopbackServer::totalRequests() const
{
    const QMutexLocker locker(&m_mutex);
    int total = 0;
    for (int count : m_counts)
        total += count;
    return total;
}

QString LoopbackServer::lastTarget(const QString& path) const
{
    const QMutexLocker locker(&m_mutex);
    return m_lastTargets.value(path);
}
