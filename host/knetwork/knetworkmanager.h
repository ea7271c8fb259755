#pragma once

#include "knetworkreply.h"

#include <QObject>

#include <memory>

class QNetworkAccessManager;

// HTTP GET requests for modules. finished() is emitted once per request, on the manager's thread,
// also for transfers that fail, time out, pass their deadline or exceed the body bound, and never
// from inside request(). A server's answer comes with error 0, its HTTP status and its body
// whatever the status (after the redirects a browser would follow): the caller checks the
// status. A body cut before its declared length, or a compressed one cut before its end, is a
// transport error. Destroying the manager aborts what is under way without emitting finished().
class KNETWORK_EXPORT KNetworkManager : public QObject
{
    Q_OBJECT
public:
    explicit KNetworkManager(QObject* parent = nullptr);
    ~KNetworkManager() override;

    KNetworkSerial request(const KNetworkRequest& request);

    void setTransferTimeout(int msecs);
    void setTransferDeadline(int msecs);
    void setMaxBodySize(qint64 bytes);

signals:
    void finished(const KNetworkReply& reply);

private:
    class Private;
    std::unique_ptr<Private> d;
};
