#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QUrl;
class KQtConfigRequestJob;

// One GET of the configuration through Qt's access manager for the loader, its answer read by
// the bounded reply of KHttpAccessManager. The request runs on a thread of its own, so that
// nothing a peer sends, and no decoding of what it sends, holds the GUI thread. The time-out
// and the deadline run here, so they fire whatever the peer sends.
// finished() is emitted once, on this object's thread, never from inside start(); destroying
// the request abandons it without finished(); the application waits for its thread when it
// goes.
class KQtConfigRequest : public QObject
{
    Q_OBJECT
public:
    // A decoded body beyond this is a failed reply: a service that streams without end, or a
    // small compressed body that inflates to gigabytes, must not grow the host's memory.
    static constexpr qint64 kMaxBodyBytes = qint64(4) * 1024 * 1024;
    // A head beyond these (lines and bytes as sent, interim heads included) is a failed reply,
    // hung up on at once.
    static constexpr int kMaxHeaderCount = 200;
    static constexpr qint64 kMaxHeaderBytes = 128 * 1024;

    explicit KQtConfigRequest(QObject* parent);
    ~KQtConfigRequest() override;

    // Without progress for idleTimeoutMs, or not complete deadlineMs after the start, the
    // request fails with QNetworkReply::TimeoutError.
    void start(const QUrl& url, int idleTimeoutMs, int deadlineMs);

signals:
    // error: a QNetworkReply::NetworkError, OperationCanceledError past a bound; body: the
    // decoded body of a reply without error, empty when its compressed stream was cut.
    void finished(int error, const QByteArray& body);

private:
    bool isFromJob() const;
    void onProgress();
    void onJobFinished(int error, const QByteArray& body);
    void onTimeout();
    void dropJob();

    KQtConfigRequestJob* m_job = nullptr; // on its own thread; deleted later by us
    QTimer m_idleTimer;
    QTimer m_deadlineTimer;
};
