#pragma once

#include <QByteArray>
#include <QUrl>

class LoopbackServer;

// The routes and bounds both network test programs work with.
namespace NetTestRoutes {

// Short enough for the stalled routes to end quickly; loopback never pauses this long.
constexpr int kShortTimeoutMs = 300;
constexpr qint64 kSmallBoundBytes = 64 * 1024;

QByteArray body(); // served by "/ok", within the small bound
QByteArray htmlPage();

// "/ok"; "/notfound" and "/error" (404, 500 with a page); "/moved" (301 with a page); "/stall";
// "/declared-huge" (a length beyond any bound, then silence); "/endless" (a stream far beyond
// the small bound); "/held" (part of a body within the bounds, then silence); "/truncated"
// (cut before the declared length).
void add(LoopbackServer& server);

// A port nobody listens on: taken from the system, then closed again.
QUrl refusedUrl();

} // namespace NetTestRoutes
