#include "knetworkmanager.h"

#include "knetworkfeatures.h"
#include "knetworktransfer.h"

#include <QHash>

class KNetworkManager::Private
{
public:
    explicit Private(KNetworkManager* owner)
        : q(owner)
    {
    }

    ~Private()
    {
        // Each transfer abandons its request without a word.
        const auto running = transfers;
        transfers.clear();
        qDeleteAll(running);
    }

    void onEnded(KNetworkTransfer* transfer, const KNetworkRequest& request, KNetworkSerial serial);

    KNetworkManager* q;
    QHash<KNetworkSerial, KNetworkTransfer*> transfers; // children of q, under way
    KNetworkSerial lastSerial = 0;
    KNetworkTransfer::Bounds bounds{knetwork::defaultTransferTimeout(),
                                    knetwork::defaultTransferDeadline()};
};

void KNetworkManager::Private::onEnded(KNetworkTransfer* transfer, const KNetworkRequest& request,
                                       KNetworkSerial serial)
{
    transfers.remove(serial);
    int error = KNetworkReply::NoError;
    QByteArray body;
    const KNetworkTransfer::Outcome outcome = transfer->outcome();
    if (outcome == KNetworkTransfer::Outcome::Complete
        || outcome == KNetworkTransfer::Outcome::HttpStatus) {
        // Delivered with its status: the caller decides what a non-200 answer means.
        body = transfer->body();
    } else if (outcome == KNetworkTransfer::Outcome::Timeout) {
        error = KNetworkReply::TimeoutError;
    } else if (outcome == KNetworkTransfer::Outcome::TooLarge) {
        error = KNetworkReply::BodyTooLargeError;
    } else if (outcome == KNetworkTransfer::Outcome::HeadTooLarge) {
        error = KNetworkReply::HeadTooLargeError;
    } else {
        // A transport error; a transfer into memory has no sink that could refuse bytes.
        error = transfer->networkError();
    }
    const KNetworkReply reply(request, serial, error, transfer->httpStatus(), body,
                              transfer->errorText());
    // We are inside the transfer's own signal: it may only go later.
    transfer->deleteLater();
    // Queued, so that a receiver may destroy the manager; a destroyed manager emits nothing.
    KNetworkManager* manager = q;
    QMetaObject::invokeMethod(
        manager, [manager, reply] { emit manager->finished(reply); }, Qt::QueuedConnection);
}

KNetworkManager::KNetworkManager(QObject* parent)
    : QObject(parent)
    , d(new Private(this))
{
    static const int registered = qRegisterMetaType<KNetworkReply>();
    Q_UNUSED(registered)
}

KNetworkManager::~KNetworkManager() = default;

KNetworkSerial KNetworkManager::request(const KNetworkRequest& request)
{
    const KNetworkSerial serial = ++d->lastSerial;
    auto* transfer = new KNetworkTransfer(nullptr, this);
    d->transfers.insert(serial, transfer);
    connect(transfer, &KNetworkTransfer::ended, this,
            [this, transfer, request, serial] { d->onEnded(transfer, request, serial); });
    transfer->start(request.getUrl(), d->bounds);
    return serial;
}

void KNetworkManager::setTransferTimeout(int msecs)
{
    d->bounds.setTimeout(msecs);
}

void KNetworkManager::setTransferDeadline(int msecs)
{
    d->bounds.setDeadline(msecs);
}

void KNetworkManager::setMaxBodySize(qint64 bytes)
{
    d->bounds.setMaxBytes(bytes);
}
