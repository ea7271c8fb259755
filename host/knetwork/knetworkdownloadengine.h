#pragma once

#include "knetworkdownload.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

// Downloads of http and https URLs to files: missing folders of the save path are created, the
// body goes to a temporary file beside it and is renamed into place only when complete and on
// disk. That commit runs on the global thread pool, so the manager's thread never waits for the
// disk; finished() follows it, so the file is in place when the receiver hears of it. finished()
// is emitted once per request, on the manager's thread and never from inside request() or
// abort(); abort() reports a download still receiving as AbortedError (a whole body already being
// committed is past aborting). Only a whole, non-empty 200 answer that is not an HTML page
// replaces the file; redirects are followed as in KNetworkManager. Any other scheme is a
// NetworkError (ProtocolUnknownError) without any file operation. The engine of
// KNetworkDownloadManager and of kdownload's tasks, in a library of its own so that both share
// one copy and kdownload works without the network library.
class KNETWORKENGINE_EXPORT KNetworkDownloadEngine : public QObject
{
    Q_OBJECT
public:
    explicit KNetworkDownloadEngine(QObject* parent = nullptr);
    // Aborts what is under way, without finished(); a commit under way completes on the pool (the
    // application object waits for the pool when it goes).
    ~KNetworkDownloadEngine() override;

    // Never 0.
    quint64 request(const QUrl& url, const QString& fileName);
    void abort(quint64 serial);

    void setTransferTimeout(int msecs);
    void setTransferDeadline(int msecs);
    void setMaxBodySize(qint64 bytes);

signals:
    // savedFileName is the file put in place, empty on an error.
    void finished(quint64 serial, const KNetworkDownloadError& error, const QString& savedFileName);

private:
    class Private;
    std::unique_ptr<Private> d;
};
