#include "ktipsservice.h"

#include "khostlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <httplib.h>

#include <sys/socket.h>

namespace {

const char* const kHost = "127.0.0.1";
const char* const kJson = "application/json";

} // namespace

KTipsService::KTipsService(QObject* parent)
    : QObject(parent)
    , m_server(std::make_unique<httplib::Server>())
{
    // cpp-httplib's default options add SO_REUSEPORT, with which a second host in the same home
    // binds the port the first one listens on and the kernel shares the requests between them.
    // SO_REUSEADDR alone still lets a restarted host take its last port back from TIME_WAIT.
    m_server->set_socket_options([](socket_t socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // Server threads only emit; the log is written on the GUI thread.
    connect(this, &KTipsService::requestServed, this, &KTipsService::onRequestServed,
            Qt::QueuedConnection);
}

KTipsService::~KTipsService()
{
    stop();
}

void KTipsService::setConfigurationFile(const QString& path)
{
    m_configurationFile = path;
}

bool KTipsService::start(int preferredPort, QString* error)
{
    if (!m_content.load(error))
        return false;
    route();

    int port = 0;
    if (preferredPort > 0 && m_server->bind_to_port(kHost, preferredPort))
        port = preferredPort;
    else
        port = m_server->bind_to_any_port(kHost);
    if (port <= 0) {
        *error = QStringLiteral("no free port on %1").arg(QLatin1String(kHost));
        return false;
    }
    m_port = port;
    m_listenEnded = false;
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        m_listenEnded = true;
    });
    KHostLog::info(QStringLiteral("tips service: listening on %1").arg(baseUrl()));
    if (!m_configurationFile.isEmpty())
        KHostLog::info(QStringLiteral("tips service: configuration requests are answered with %1")
                           .arg(m_configurationFile));
    return true;
}

void KTipsService::stop()
{
    if (!m_thread.joinable())
        return;
    // The server ignores stop() until its loop runs: right after start() it may not yet.
    while (!m_server->is_running() && !m_listenEnded)
        std::this_thread::yield();
    m_server->stop();
    m_thread.join();
    // The request lines queued by the server threads come before the count.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    KHostLog::info(QStringLiteral("tips service: configuration requests served: %1")
                       .arg(m_configurationRequests.load()));
}

QString KTipsService::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(QLatin1String(kHost)).arg(m_port);
}

QString KTipsService::requestUrl() const
{
    return baseUrl() + KTipsContent::kConfigurationPath + QLatin1String("?ver_hash=");
}

void KTipsService::route()
{
    // Handlers and the logger run on the server's threads.
    m_server->Get(KTipsContent::kConfigurationPath.toStdString(),
                  [this](const httplib::Request&, httplib::Response& response) {
                      answerConfiguration(response);
                  });
    m_server->Get(R"(/(pictures|help)/[^/]+)",
                  [this](const httplib::Request& request, httplib::Response& response) {
                      answerFile(request, response);
                  });
    m_server->set_logger([this](const httplib::Request& request,
                                const httplib::Response& response) {
        const bool configuration = request.path == KTipsContent::kConfigurationPath.toStdString();
        const int number = configuration ? ++m_configurationRequests : 0;
        emit requestServed(QString::fromStdString(request.method),
                           QString::fromStdString(request.target), response.status, number);
    });
}

void KTipsService::answerConfiguration(httplib::Response& response) const
{
    if (m_configurationFile.isEmpty()) {
        const QByteArray body = m_content.configuration(baseUrl(), QDateTime::currentDateTime());
        response.set_content(body.toStdString(), kJson);
        return;
    }
    QFile file(m_configurationFile);
    if (file.open(QIODevice::ReadOnly))
        response.set_content(file.readAll().toStdString(), kJson);
    else
        response.status = 404;
}

void KTipsService::answerFile(const httplib::Request& request, httplib::Response& response) const
{
    KTipsContent::File file;
    if (m_content.file(QString::fromStdString(request.path), &file))
        response.set_content(file.body.toStdString(), file.contentType.toStdString());
    else
        response.status = 404;
}

void KTipsService::onRequestServed(const QString& method, const QString& target, int status,
                                   int configurationRequest)
{
    if (configurationRequest > 0)
        KHostLog::info(QStringLiteral("tips service: configuration request %1: %2 %3 -> %4")
                           .arg(configurationRequest)
                           .arg(method, target)
                           .arg(status));
    else
        KHostLog::info(QStringLiteral("tips service: %1 %2 -> %3").arg(method, target).arg(status));
}
