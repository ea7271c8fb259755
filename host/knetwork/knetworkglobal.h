#pragma once

#include <QtGlobal>

#if defined(KNETWORK_LIBRARY)
#define KNETWORK_EXPORT Q_DECL_EXPORT
#else
#define KNETWORK_EXPORT Q_DECL_IMPORT
#endif

// The download engine under knetwork and kdownload, a library of its own.
#if defined(KNETWORKENGINE_LIBRARY)
#define KNETWORKENGINE_EXPORT Q_DECL_EXPORT
#else
#define KNETWORKENGINE_EXPORT Q_DECL_IMPORT
#endif

namespace knetwork {

// Bounds that every transfer of this library obeys; exceeding one fails the transfer.
constexpr int kDefaultTransferTimeoutMs = 30000; // no progress for this long
// From the start, however steadily bytes come: a trickling service must not hold a caller for
// good. A configuration request falls back to its cache within a minute.
constexpr int kDefaultTransferDeadlineMs = 50000;
constexpr qint64 kDefaultMaxBodyBytes = qint64(8) * 1024 * 1024;
// The head of an answer, its lines and bytes as sent (interim heads and trailers included): far
// above what services send; a transfer past them is hung up on at once.
constexpr int kMaxHeaderCount = 200;
constexpr qint64 kMaxHeaderBytes = 128 * 1024;
// Redirects are followed like a browser does, never from https to http, at most this often.
constexpr int kMaxRedirects = 5;

} // namespace knetwork
