#pragma once

#include "knetworkglobal.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class KBodyDecoder;
class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// One GET under the library's bounds, the engine of both managers (which own it as a child): a
// transfer without progress for the time-out, not complete by the deadline, or with a (decoded)
// body beyond the bound, is aborted at once. Redirects are followed as a browser follows them,
// never from https to http and only a few times. The body goes to memory, or to the sink a
// download gives (the file being saved); a download takes only a whole, non-empty 200 answer
// that is not an HTML page.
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
        WriteError, // the sink refused the bytes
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
    ~KNetworkTransfer() override; // aborts what is under way; ended() does not follow

    void start(QNetworkAccessManager* manager, const QUrl& url, const Bounds& bounds);

    Outcome outcome() const { return m_outcome; }
    int httpStatus() const { return m_httpStatus; }
    int networkError() const { return m_networkError; }
    QString errorText() const { return m_errorText; }
    QByteArray body() const { return m_body; } // without a sink only
    std::unique_ptr<QIODevice> takeSink();

signals:
    // Once, from inside the reply's own signals: the receiver must not delete us at once.
    void ended();

private:
    void onMetaDataChanged();
    void onReadyRead();
    void onFinished();
    void onTimeout();
    void onDeadline();
    QString cutShortText() const;
    QString refusedDownloadText() const;
    bool take(const QByteArray& bytes);
    bool takeDecoded(const QByteArray& bytes);
    void fail(Outcome outcome, const QString& text);
    void end();
    void dropReply();

    std::unique_ptr<QIODevice> m_sink;
    QPointer<QNetworkReply> m_reply; // parented to its access manager
    QTimer m_idleTimer;
    QTimer m_deadlineTimer;
    std::unique_ptr<KBodyDecoder> m_decoder; // made with the first bytes
    qint64 m_maxBytes = 0;
    qint64 m_rawReceived = 0; // as sent, what a Content-Length counts
    qint64 m_received = 0;    // decoded
    QByteArray m_body;
    Outcome m_outcome = Outcome::Complete;
    int m_httpStatus = 0;
    int m_networkError = 0;
    QString m_errorText;
};
