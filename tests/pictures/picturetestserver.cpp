/*
 * Answers picture requests over loopback with whole, broken and stuck replies, so that a test can
 * bring a download to a chosen end. start() first learns a port that refuses connections, then
 * registers the routes and starts the server last. A /gate/ handler counts itself as held and
 * sleeps until releaseGate() moves the generation on or its time bound passes. The server's
 * threads and the test share the generation and the count under m_gateMutex.
 */
#include "picturetestserver.h"

#include <chrono>
#include <memory>

const QByteArray PictureTestServer::kPicture
    = QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                        "<rect width=\"8\" height=\"8\" fill=\"#3a7\"/></svg>");

bool PictureTestServer::start()
{
    // A port that was just free and is closed again: connections to it are refused.
    {
        LoopbackServer closed;
        if (!closed.start())
            return false;
        m_refusedPort = closed.port();
    }

    httplib::Server& http = m_server.http();
    // Idle kept-alive connections hold server threads; the held /gate/ requests need some.
    http.set_keep_alive_timeout(1);

    const std::string picture = kPicture.toStdString();
    http.Get(R"(/ok/.*)", [picture](const httplib::Request&, httplib::Response& response) {
        response.set_content(picture, "image/svg+xml");
    });
    http.Get(R"(/status/(\d+)/.*)",
             [](const httplib::Request& request, httplib::Response& response) {
                 // The digits of the path become the status: /status/404/1.svg answers 404.
                 response.status = std::stoi(request.matches[1]);
                 response.set_content("no picture here", "text/plain");
             });
    http.Get(R"(/portal/.*)", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body>sign in first</body></html>", "text/html");
    });
    http.Get(R"(/endless/.*)", [](const httplib::Request&, httplib::Response& response) {
        // The provider runs after this handler has returned, so it shares ownership of the chunk.
        // It never calls done(), so the body ends when a write fails.
        const auto chunk = std::make_shared<std::string>(64 * 1024, '<');
        response.set_chunked_content_provider("image/svg+xml",
                                              [chunk](size_t, httplib::DataSink& sink) {
                                                  return sink.write(chunk->data(), chunk->size());
                                              });
    });
    const auto half = std::make_shared<std::string>(picture.substr(0, picture.size() / 2));
    http.Get(R"(/halfsvg/.*)", [half](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("image/svg+xml",
                                              [half](size_t, httplib::DataSink& sink) {
                                                  sink.write(half->data(), half->size());
                                                  sink.done();
                                                  return true;
                                              });
    });
    http.Get(R"(/untyped/.*)", [](const httplib::Request&, httplib::Response& response) {
        // Setting the body directly leaves out the Content-Type that set_content() would add.
        response.body = "<!DOCTYPE html><html><body>sign in first</body></html>";
    });
    http.Get(R"(/jsonerror/.*)", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"code": 500, "msg": "internal error"})", "application/json");
    });
    http.Get(R"(/gate/.*)", [this, picture](const httplib::Request&, httplib::Response& response) {
        std::unique_lock<std::mutex> lock(m_gateMutex);
        // Comparing generations lets one release free the requests held now while later ones wait
        // again: a request that arrives at generation 1 waits until it is no longer 1.
        const int generation = m_gateGeneration;
        ++m_gateHeld;
        m_gateChanged.wait_for(lock, std::chrono::milliseconds(kGateBoundMs),
                               [this, generation] { return m_gateGeneration != generation; });
        --m_gateHeld;
        response.set_content(picture, "image/svg+xml");
    });
    return m_server.start();
}

void PictureTestServer::stop()
{
    // The gate opens first, or a held handler could keep its server thread busy for up to
    // kGateBoundMs.
    releaseGate();
    m_server.stop();
}

QString PictureTestServer::url(const QString& path) const
{
    return m_server.baseUrl() + path;
}

QString PictureTestServer::refusedUrl(const QString& path) const
{
    // Both places are filled in one pass, so a "%1" inside path stays as it is.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(QString::number(m_refusedPort), path);
}

void PictureTestServer::releaseGate()
{
    {
        // Changed under the lock, so a handler cannot miss it between testing the generation and
        // going to sleep.
        const std::lock_guard<std::mutex> lock(m_gateMutex);
        ++m_gateGeneration;
    }
    m_gateChanged.notify_all();
}

int PictureTestServer::gateRequestsHeld() const
{
    const std::lock_guard<std::mutex> lock(m_gateMutex);
    return m_gateHeld;
}
