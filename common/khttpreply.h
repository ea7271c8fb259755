#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>

class QTcpSocket;

// One GET over HTTP/1.1 on a connection of its own (Connection: close), read on the thread the
// reply lives in, made by KHttpAccessManager. The head is read under a bound of lines and bytes
// and the reply fails at once past it, hanging up on the peer; the body is handed over as sent
// (still encoded), never more of it held than the read buffer size allows. Statuses, headers,
// signals and errors are those Qt's own reply gives for the same answer; redirects are followed
// under the policy given, the redirect's body left unread.
class KHttpReply : public QNetworkReply
{
    Q_OBJECT
public:
    KHttpReply(const QNetworkRequest& request, QNetworkRequest::RedirectPolicy policy,
               int maxHeadLines, qint64 maxHeadBytes, QObject* parent);

    void abort() override;
    void close() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    enum class State { Status, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };

    void connectToUrl();
    void sendRequest();
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void scheduleParse();
    void parse();
    bool step();
    qint64 inputRoom() const;
    bool takeLine(QByteArray* line, bool headLine);
    bool parseStatus(const QByteArray& line);
    void endHead();
    void publishHead();
    void followRedirect();
    bool takeBody();
    void complete();
    void failHead(const QString& text);
    void fail(NetworkError code, const QString& text);
    void end();

    const QNetworkRequest::RedirectPolicy m_policy;
    const int m_maxHeadLines;
    const qint64 m_maxHeadBytes;
    int m_redirectsLeft;
    QTcpSocket* m_socket = nullptr;                // child; a QSslSocket for https
    QByteArray m_input;                            // read from the socket, not yet parsed
    QByteArray m_body;                             // parsed, not yet read by the caller
    QList<QPair<QByteArray, QByteArray>> m_fields; // of the head being read, as sent
    State m_state = State::Status;
    int m_headLines = 0;
    qint64 m_headBytes = 0;
    int m_status = 0;
    qint64 m_length = -1;   // declared; -1 for a body that ends with the connection
    qint64 m_remaining = 0; // of the declared length or of the chunk; -1 until the close
    qint64 m_received = 0;
    QString m_reason;
    bool m_parseScheduled = false;
    bool m_closed = false; // the peer closed; what is in m_input and the socket is all there is
};
