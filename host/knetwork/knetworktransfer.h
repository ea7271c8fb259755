#pragma once

#include "knetworkglobal.h"

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QUrl;
class KNetworkTransferJob;
struct KNetworkTransferResult;

// One GET under the library's bounds, the engine of both managers (which own it as a child): a
// transfer without progress for the time-out, not complete by the deadline, with a head or a
// (decoded) body beyond the bounds, is aborted at once. Redirects are followed as a browser
// follows them, never from https to http and only a few times. The body goes to memory, or to
// the sink a download gives (the file being saved); a download takes only a whole, non-empty 200
// answer that is not an HTML page.
//
// The transfer itself runs on a thread of its own, its answer read by the bounded reply of
// KHttpAccessManager, so that nothing a peer sends holds the caller's thread. The time-out and
// the deadline run here, on the caller's thread, so they end the transfer whatever the peer
// sends.
class KNETWORKENGINE_EXPORT KNetworkTransfer : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Complete,     // the whole body arrived with a 2xx status (or without one, for file:)
        HttpStatus,   // a status outside 2xx; for a download also 2xx but 200, no body, a page
        NetworkError, // Qt reported a transport error
        Timeout,      // no progress for the time-out, or not complete by the deadline
        TooLarge,
        HeadTooLarge, // more header lines, or more header bytes, than the bounds
        WriteError,   // the sink refused the bytes
    };

    // The bounds a manager applies to the transfers it starts afterwards. The network library's
    // managers start from the defaults the host set (knetworkfeatures.h), kdownload's from these.
    struct Bounds
    {
        void setTimeout(int msecs);
        void setDeadline(int msecs);
        void setMaxBytes(qint64 bytes);

        int timeoutMs = knetwork::kDefaultTransferTimeoutMs;
        int deadlineMs = knetwork::kDefaultTransferDeadlineMs;
        qint64 maxBytes = knetwork::kDefaultMaxBodyBytes;
    };

    explicit KNetworkTransfer(std::unique_ptr<QIODevice> sink, QObject* parent);
    ~KNetworkTransfer() override; // abandons what is under way; ended() does not follow

    void start(const QUrl& url, const Bounds& bounds);

    Outcome outcome() const { return m_outcome; }
    int httpStatus() const { return m_httpStatus; }
    int networkError() const { return m_networkError; }
    QString errorText() const { return m_errorText; }
    QByteArray body() const { return m_body; } // without a sink only
    std::unique_ptr<QIODevice> takeSink();

signals:
    // Once, from inside a slot of ours: the receiver must not delete us at once.
    void ended();

private:
    bool isFromJob() const;
    void onProgress(int httpStatus);
    void onReceived(const QByteArray& bytes);
    void onJobEnded(const KNetworkTransferResult& result);
    void onTimeout();
    void onDeadline();
    void abandon(Outcome outcome, const QString& text);
    void dropJob();

    std::unique_ptr<QIODevice> m_sink;
    KNetworkTransferJob* m_job = nullptr; // on its own thread; deleted later by us
    QTimer m_idleTimer;
    QTimer m_deadlineTimer;
    QByteArray m_body;
    Outcome m_outcome = Outcome::Complete;
    int m_httpStatus = 0;
    int m_networkError = 0;
    QString m_errorText;
};
