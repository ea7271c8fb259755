#pragma once

#include "knetworkdownload.h"

#include <QObject>

#include <memory>

// Downloads to files: missing folders of the save path are created, the body goes to a temporary
// file beside it and is renamed into place only when complete. finished() is emitted once per
// request, on the manager's thread and never from inside request() or abort(); abort() reports
// the download as AbortedError. Only a complete body with a 2xx status (or a file: URL read
// whole) replaces the file; redirects are reported as HttpError, not followed.
class KNETWORK_EXPORT KNetworkDownloadManager : public QObject
{
    Q_OBJECT
public:
    explicit KNetworkDownloadManager(QObject* parent = nullptr);
    ~KNetworkDownloadManager() override; // aborts what is under way, without finished()

    KNetworkDownloadSerial request(const KNetworkDownloadRequest& request);
    void abort(const KNetworkDownloadSerial& serial);

    void setTransferTimeout(int msecs);
    void setMaxBodySize(qint64 bytes);

signals:
    void finished(const KNetworkDownloadReply& reply);

private:
    class Private;
    std::unique_ptr<Private> d;
};
