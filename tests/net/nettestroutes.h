#pragma once

#include <httplib.h>

#include <QByteArray>
#include <QUrl>

#include <thread>

class LoopbackServer;

// The routes and bounds both network test programs work with.
namespace NetTestRoutes {

// Short enough for the stalled routes to end quickly; loopback never pauses this long.
constexpr int kShortTimeoutMs = 300;
// The overall deadline the tests set: "/trickle" keeps sending, a byte well within every
// kShortTimeoutMs, for far longer than this; a whole body on loopback takes far less.
constexpr int kShortDeadlineMs = 1500;
constexpr qint64 kSmallBoundBytes = 64 * 1024;
// Both limits of a transfer over TLS: a handshake under the sanitizers on a busy machine can
// take longer than kShortTimeoutMs without anything being wrong.
constexpr int kTlsLimitMs = 4000;

QByteArray body(); // served by "/ok", within the small bound
QByteArray htmlPage();

// "/ok", "/small" (its first 300 bytes); "/notfound" and "/error" (404, 500 with a page); "/moved"
// (301 with a page); "/stall";
// "/declared-huge" (a length beyond any bound, then silence); "/endless" (a stream far beyond
// the small bound); "/held" (part of a body within the bounds, then silence); "/truncated"
// (cut before the declared length).
// Compressed answers of body(), typed as a picture that the server would not compress again:
// "/gzip", "/deflate" (raw, without the zlib header), "/gzip-cut" (the connection closed at half
// the declared length), "/gzip-unended" (a clean chunked end inside the gzip stream),
// "/gzip-bomb" (a few KiB that inflate to 64 times the small bound), "/gzip-corrupt", "/brotli"
// (an encoding nobody asked for). Answers that are no whole file: "/partial" (206 with a part),
// "/nocontent" (204), "/empty" (200 without a body), "/xhtml" (a page as
// application/xhtml+xml). "/trickle" (a byte every 50 ms of a large declared body).
// Redirects: "/hops" (three hops to "/ok"), "/loop" (to itself, for ever).
void add(LoopbackServer& server);

// A port nobody listens on: taken from the system, then closed again.
QUrl refusedUrl();

// An https server on 127.0.0.1 with the self-signed loopback certificate, which start() makes
// this program trust. "/ok" serves body(); register more routes on https() before start().
class TlsServer
{
public:
    TlsServer();
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    httplib::SSLServer& https() { return m_server; }
    bool start(QString* error);
    QUrl url(const QString& path) const;

private:
    httplib::SSLServer m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace NetTestRoutes
