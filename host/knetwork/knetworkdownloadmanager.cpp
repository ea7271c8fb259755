/*
 * Wraps a KNetworkDownloadEngine so that callers get their own request back with the result.
 * request() starts the download and keeps the request under the engine's serial; when the engine
 * reports, the request is taken out again and emitted inside a reply. Bounds and aborts pass
 * straight to the engine.
 */
#include "knetworkdownloadmanager.h"

#include "knetworkdownloadengine.h"
#include "knetworkfeatures.h"

#include <QHash>

class KNetworkDownloadManager::Private
{
public:
    KNetworkDownloadEngine* engine = nullptr;         // child of the manager
    QHash<quint64, KNetworkDownloadRequest> requests; // by serial, until reported
};

KNetworkDownloadManager::KNetworkDownloadManager(QObject* parent)
    : QObject(parent)
    , d(new Private)
{
    static const int registered = qRegisterMetaType<KNetworkDownloadReply>();
    Q_UNUSED(registered)
    d->engine = new KNetworkDownloadEngine(this);
    // Set before the first request, because a transfer receives the bounds when it starts.
    d->engine->setTransferTimeout(knetwork::defaultTransferTimeout());
    d->engine->setTransferDeadline(knetwork::defaultTransferDeadline());
    connect(
        d->engine, &KNetworkDownloadEngine::finished, this,
        [this](quint64 serial, const KNetworkDownloadError& error, const QString& savedFileName) {
            // take() also removes the entry, so the hash holds only requests still awaiting their
            // report.
            const KNetworkDownloadRequest request = d->requests.take(serial);
            emit finished(KNetworkDownloadReply(request, KNetworkDownloadSerial(serial), error,
                                                savedFileName));
        });
}

KNetworkDownloadManager::~KNetworkDownloadManager() = default;

KNetworkDownloadSerial KNetworkDownloadManager::request(const KNetworkDownloadRequest& request)
{
    // The engine reports later, never from inside request().
    const quint64 serial = d->engine->request(request.getUrl(), request.getFileName());
    d->requests.insert(serial, request);
    return KNetworkDownloadSerial(serial);
}

void KNetworkDownloadManager::abort(const KNetworkDownloadSerial& serial)
{
    // The request stays in the hash until the AbortedError report arrives; a serial the engine no
    // longer has under way is ignored.
    d->engine->abort(serial.value());
}

void KNetworkDownloadManager::setTransferTimeout(int msecs)
{
    d->engine->setTransferTimeout(msecs);
}

void KNetworkDownloadManager::setTransferDeadline(int msecs)
{
    d->engine->setTransferDeadline(msecs);
}

void KNetworkDownloadManager::setMaxBodySize(qint64 bytes)
{
    d->engine->setMaxBodySize(bytes);
}
