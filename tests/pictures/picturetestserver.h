#pragma once

#include "loopbackserver.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <mutex>

// The loopback server of the picture tests with its routes (any name below each prefix):
//   /ok/…            200 with kPicture
//   /status/<n>/…    status n with a short text body
//   /endless/…       200 with a chunked body that never ends (until the client goes away)
//   /halfsvg/…       200 with the first half of kPicture, chunked: no length says it is cut
//   /untyped/…       200 with an HTML page and no Content-Type
//   /jsonerror/…     200 with a JSON error body
//   /gate/…          holds the request until releaseGate(), then answers like /ok/
// and a port on 127.0.0.1 where nobody listens.
class PictureTestServer
{
public:
    static const QByteArray kPicture;

    bool start();
    void stop();

    QString url(const QString& path) const; // full URL of a path on the server
    QString refusedUrl(const QString& path) const;
    int requestCount(const QString& path) const { return m_server.requestCount(path); }

    // Lets every held /gate/ request go on. Held requests give up on their own after
    // kGateBoundMs, so a test that forgets to release never blocks the server for good.
    void releaseGate();
    int gateRequestsHeld() const;

    static constexpr int kGateBoundMs = 30000;

private:
    LoopbackServer m_server;
    int m_refusedPort = 0;
    mutable std::mutex m_gateMutex;
    std::condition_variable m_gateChanged;
    int m_gateGeneration = 0;
    int m_gateHeld = 0;
};
