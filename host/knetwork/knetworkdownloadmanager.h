#pragma once

#include "knetworkdownload.h"

#include <QObject>

#include <memory>

// Downloads of http and https URLs to files: missing folders of the save path are created, the
// body goes to a temporary file beside it and is renamed into place only when complete and on
// disk. That commit runs on the global thread pool, so the manager's thread never waits for the
// disk; finished() follows it, so the file is in place when the receiver hears of it. finished()
// is emitted once per request, on the manager's thread and never from inside request() or
// abort(); abort() reports a download still receiving as AbortedError (a whole body already being
// committed is past aborting). Only a whole, non-empty 200 answer that is not an HTML page
// replaces the file; redirects are followed as in KNetworkManager. Any other scheme is a
// NetworkError (ProtocolUnknownError) without any file operation. The work is the download
// engine's (KNetworkDownloadEngine), which kdownload shares.
class KNETWORK_EXPORT KNetworkDownloadManager : public QObject
{
    Q_OBJECT
public:
    explicit KNetworkDownloadManager(QObject* parent = nullptr);
    // Aborts what is under way, without finished(); a commit under way completes on the pool (the
    // application object waits for the pool when it goes).
    ~KNetworkDownloadManager() override;

    KNetworkDownloadSerial request(const KNetworkDownloadRequest& request);
    void abort(const KNetworkDownloadSerial& serial);

    void setTransferTimeout(int msecs);
    void setTransferDeadline(int msecs);
    void setMaxBodySize(qint64 bytes);

signals:
    void finished(const KNetworkDownloadReply& reply);

private:
    class Private;
    std::unique_ptr<Private> d;
};
