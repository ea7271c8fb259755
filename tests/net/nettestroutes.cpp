/*
 * Gives network tests a set of HTTP answers, from plain success to broken, stalled, oversized and
 * redirected ones, plus an HTTPS server and an address that refuses connections. add() puts the
 * plain routes on a server that the caller owns, and most of its handlers build their answer when
 * a request arrives. body() is the payload shared by both servers, so a test can compare a
 * download with it byte for byte. TlsServer runs its own listening thread, and its start() must
 * succeed before url() gives a usable address.
 */
#include "nettestroutes.h"

#include "loopbackserver.h"

#include <QSslConfiguration>
#include <QTcpServer>

namespace NetTestRoutes {

QByteArray body()
{
    // Built on the first call and kept; initialization of a local static is thread-safe, which
    // matters as server threads call this too.
    static const QByteArray bytes = [] {
        QByteArray data(40 * 1024, Qt::Uninitialized);
        // The i / 251 term shifts the pattern, so it does not repeat every 256 bytes: byte 0 is 0,
        // but byte 256 is (1792 + 1) & 0xff = 1. A block lost or repeated in transfer therefore
        // shows up in a comparison.
        for (int i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
        return data;
    }();
    return bytes;
}

QByteArray htmlPage()
{
    return QByteArrayLiteral("<html><body>not what you asked for</body></html>");
}

namespace {

const char* const kOpaqueType = "application/octet-stream";

void serveRedirect(LoopbackServer& server, const char* path, const char* location)
{
    // The handler runs after this function has returned, so it keeps its own copy of the text.
    const std::string target = location;
    server.http().Get(path, [target](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", target);
    });
}

// The body of "/ok" under a head of count lines of valueBytes each, besides the server's own.
void serveHead(LoopbackServer& server, const char* path, int count, int valueBytes)
{
    server.http().Get(
        path, [count, valueBytes](const httplib::Request&, httplib::Response& response) {
            // The index makes each name distinct, so count adds that many separate lines.
            for (int i = 0; i < count; ++i)
                response.set_header("X-Line-" + std::to_string(i), std::string(valueBytes, 'v'));
            response.set_content(body().toStdString(), "image/svg+xml");
        });
}

} // namespace

void add(LoopbackServer& server)
{
    const QString html = QStringLiteral("text/html");
    server.serve(QStringLiteral("/ok"), body(), 200, QStringLiteral("image/svg+xml"));
    server.serve(QStringLiteral("/small"), body().left(300), 200, QStringLiteral("image/svg+xml"));
    server.serve(QStringLiteral("/notfound"), htmlPage(), 404, html);
    server.serve(QStringLiteral("/error"), htmlPage(), 500, html);
    server.serve(QStringLiteral("/portal"), htmlPage(), 200, html);
    server.http().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
        response.status = 301;
        response.set_header("Location", "/ok");
        response.set_content(htmlPage().toStdString(), "text/html");
    });
    // A redirect's page well beyond what Qt reads ahead of the client.
    server.http().Get("/moved-large", [](const httplib::Request&, httplib::Response& response) {
        response.status = 301;
        response.set_header("Location", "/ok");
        response.set_content(std::string(4 * kSmallBoundBytes, 'x'), "text/html");
    });
    // Heads just within, and just beyond, the library's bounds.
    serveHead(server, "/head-many-lines", 190, 8);
    serveHead(server, "/head-too-many-lines", 210, 8);
    // The values alone come to 122,880 bytes here and 153,600 in the next route; names and the
    // server's own lines come on top.
    serveHead(server, "/head-many-bytes", 4, 30 * 1024);
    serveHead(server, "/head-too-many-bytes", 5, 30 * 1024);
    server.serveStall(QStringLiteral("/stall"));
    server.serveDeclaredLength(QStringLiteral("/declared-huge"), 1024 * 1024 * 1024);
    server.serveEndless(QStringLiteral("/endless"), 16 * 1024 * 1024);
    // Declares 49,152 bytes, under the small bound of 65,536, but sends only 16,384, so the size
    // check passes and the wait for the rest is what ends the transfer.
    server.serveDeclaredLength(QStringLiteral("/held"), 3 * kSmallBoundBytes / 4,
                               body().left(kSmallBoundBytes / 4));
    server.serveTruncated(QStringLiteral("/truncated"), body().left(1000), 4000);

    const QByteArray packed = LoopbackServer::gzip(body());
    server.serveEncoded(QStringLiteral("/gzip"), packed, "gzip");
    server.serveEncoded(QStringLiteral("/deflate"), LoopbackServer::rawDeflate(body()), "deflate");
    server.serveEncoded(QStringLiteral("/gzip-bomb"),
                        LoopbackServer::gzip(QByteArray(64 * kSmallBoundBytes, '\0')), "gzip");
    server.serveEncoded(QStringLiteral("/gzip-corrupt"), QByteArray(2000, 'x'), "gzip");
    // The bytes are plain body(); only the label says Brotli.
    server.serveEncoded(QStringLiteral("/brotli"), body(), "br");
    const std::string half = packed.left(packed.size() / 2).toStdString();
    server.serveTruncated(QStringLiteral("/gzip-cut"), packed.left(packed.size() / 2),
                          packed.size(), "gzip");
    server.http().Get("/gzip-unended", [half](const httplib::Request&,
                                              httplib::Response& response) {
        response.set_header("Content-Encoding", "gzip");
        // The provider runs after the handler has returned, hence its own copy of half. done()
        // ends the chunked body properly, so only the gzip stream itself reveals that data is
        // missing.
        response.set_chunked_content_provider(kOpaqueType, [half](size_t, httplib::DataSink& sink) {
            sink.write(half.data(), half.size());
            sink.done();
            return true;
        });
    });

    const QString opaque = QString::fromLatin1(kOpaqueType);
    server.http().Get("/partial", [](const httplib::Request&, httplib::Response& response) {
        response.status = 206;
        // The range is inclusive: 0-999 is the 1000 bytes sent below.
        response.set_header("Content-Range", "bytes 0-999/12000");
        response.set_content(body().left(1000).toStdString(), kOpaqueType);
    });
    server.serve(QStringLiteral("/nocontent"), QByteArray(), 204, opaque);
    server.serve(QStringLiteral("/empty"), QByteArray(), 200, opaque);
    server.serve(QStringLiteral("/xhtml"), htmlPage(), 200,
                 QStringLiteral("application/xhtml+xml"));
    server.serveTrickle(QStringLiteral("/trickle"), kSmallBoundBytes);

    serveRedirect(server, "/hops", "/hop1");
    serveRedirect(server, "/hop1", "/hop2");
    serveRedirect(server, "/hop2", "/ok");
    serveRedirect(server, "/loop", "/loop");
}

namespace {

QByteArray tlsFile(const char* suffix)
{
    return QByteArray(KVESK_SOURCE_DIR "/tests/net/tls/loopback.") + suffix;
}

} // namespace

// A certificate or key that fails to load is reported by start(), not here.
TlsServer::TlsServer()
    : m_server(tlsFile("crt").constData(), tlsFile("key").constData())
{
    m_server.set_keep_alive_timeout(1); // the destructor waits for idle connections this long
    m_server.Get("/ok", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(body().toStdString(), kOpaqueType);
    });
}

TlsServer::~TlsServer()
{
    // The thread exists only after a successful start(). stop() has to come first, as join() waits
    // for the listening loop to return.
    if (m_thread.joinable()) {
        m_server.stop();
        m_thread.join();
    }
}

// On failure fills error, which must not be null; on success leaves it untouched. Call it once per
// object, since assigning to a running std::thread terminates the program.
bool TlsServer::start(QString* error)
{
    if (!m_server.is_valid()) {
        *error = QStringLiteral("the TLS server could not load its certificate");
        return false;
    }
    // Binding on the calling thread makes the port known before start() returns, so url() can be
    // used at once.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        *error = QStringLiteral("the TLS server could not bind");
        return false;
    }
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QString::fromLocal8Bit(tlsFile("crt")));
    // Applies to the whole process and stays in place after this object is destroyed.
    QSslConfiguration::setDefaultConfiguration(config);
    return true;
}

QUrl TlsServer::url(const QString& path) const
{
    // The path goes in last, so percent escapes in it are not taken for placeholders.
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path));
}

QUrl refusedUrl()
{
    // The port is read while the listener is open; its destructor closes it on return.
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost);
    return QUrl(QStringLiteral("http://127.0.0.1:%1/ok").arg(listener.serverPort()));
}

} // namespace NetTestRoutes
