#pragma once

#include "knetworkfeatures.h"
#include "knetworkglobal.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// One GET under the library's bounds, the engine of both managers (which own it as a child): a
// transfer without progress for the time-out, or with a body beyond the bound, is aborted at
// once. The body goes to memory, or to the sink a download gives (the file being saved).
class KNetworkTransfer : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Complete,     // the whole body arrived with a 2xx status (or without one, for file:)
        HttpStatus,   // the server answered with a status outside 2xx
        NetworkError, // Qt reported a transport error
        Timeout,
        TooLarge,
        WriteError, // the sink refused the bytes
    };

    // The bounds a manager applies to the transfers it starts afterwards.
    struct Bounds
    {
        void setTimeout(int msecs);
        void setMaxBytes(qint64 bytes);

        int timeoutMs = knetwork::defaultTransferTimeout();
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
    bool isCutShort() const;
    bool take(const QByteArray& bytes);
    void fail(Outcome outcome, const QString& text);
    void end();
    void dropReply();

    std::unique_ptr<QIODevice> m_sink;
    QPointer<QNetworkReply> m_reply; // parented to its access manager
    QTimer m_idleTimer;
    qint64 m_maxBytes = 0;
    qint64 m_received = 0;
    QByteArray m_body;
    Outcome m_outcome = Outcome::Complete;
    int m_httpStatus = 0;
    int m_networkError = 0;
    QString m_errorText;
};
