#include "khttpreply.h"

#include "khttpaccessmanager.h"

#include <QMetaObject>
#include <QSslSocket>
#include <QTcpSocket>

namespace {

// What is read from the socket ahead of the parser, and what the socket holds for us: the peer
// is held back by TCP beyond these.
constexpr qint64 kInputBytes = 64 * 1024;
// A chunk size is a few hex digits; the extensions after it are read, not kept.
constexpr int kMaxChunkLineBytes = 1024;

bool isInterim(int status)
{
    // 101 answers an upgrade no GET of ours asks for; Qt takes it as a final answer too.
    return status == 100 || (status >= 102 && status <= 199);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307
           || status == 308;
}

// Left before a status line by an earlier answer on the connection; skipped as Qt skips it.
bool isLeadingSpace(char c)
{
    return c == 11 || c == '\n' || c == '\r' || c == ' ' || c == 31;
}

// The error Qt's own reply reports for an answer with this status, 400 and above.
QNetworkReply::NetworkError httpError(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status > 500 ? QNetworkReply::UnknownServerError
                            : QNetworkReply::UnknownContentError;
    }
}

QNetworkReply::NetworkError socketError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return QNetworkReply::SslHandshakeFailedError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// The first field of that name, as sent.
QByteArray firstField(const QList<QPair<QByteArray, QByteArray>>& fields, const char* name)
{
    for (const auto& field : fields) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return QByteArray();
}

} // namespace

KHttpReply::KHttpReply(const QNetworkRequest& request, QNetworkRequest::RedirectPolicy policy,
                       int maxHeadLines, qint64 maxHeadBytes, QObject* parent)
    : QNetworkReply(parent)
    , m_policy(policy)
    , m_maxHeadLines(maxHeadLines)
    , m_maxHeadBytes(maxHeadBytes)
    , m_redirectsLeft(request.maximumRedirectsAllowed())
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::GetOperation);
    open(QIODevice::ReadOnly);
    // Qt's replies never finish inside get(); neither does this one.
    QMetaObject::invokeMethod(this, &KHttpReply::connectToUrl, Qt::QueuedConnection);
}

void KHttpReply::abort()
{
    fail(OperationCanceledError, tr("Operation canceled"));
}

void KHttpReply::close()
{
    abort();
    QNetworkReply::close();
}

qint64 KHttpReply::bytesAvailable() const
{
    return QNetworkReply::bytesAvailable() + m_body.size();
}

void KHttpReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    scheduleParse();
}

qint64 KHttpReply::readData(char* data, qint64 maxSize)
{
    if (m_body.isEmpty())
        return isFinished() ? -1 : 0;
    const qint64 count = qMin(maxSize, qint64(m_body.size()));
    memcpy(data, m_body.constData(), size_t(count));
    m_body.remove(0, int(count));
    // Room again for what the socket holds.
    scheduleParse();
    return count;
}

void KHttpReply::connectToUrl()
{
    if (isFinished())
        return;
    if (m_socket) {
        // From inside one of its own signals: it goes later.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_input.clear();
    m_fields.clear();
    m_state = State::Status;
    m_headLines = 0;
    m_headBytes = 0;
    m_closed = false;
    const QUrl target = url();
    const bool tls = target.scheme() == QLatin1String("https");
    // By the scheme, as Qt's reply has it, whether or not the handshake succeeds.
    setAttribute(QNetworkRequest::ConnectionEncryptedAttribute, tls);
    QSslSocket* secure = tls ? new QSslSocket(this) : nullptr;
    m_socket = tls ? secure : new QTcpSocket(this);
    m_socket->setReadBufferSize(kInputBytes);
    // Connected before the connection starts: a failure may be reported at once.
    connect(m_socket, &QTcpSocket::readyRead, this, &KHttpReply::parse);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &KHttpReply::onSocketError);
    connect(m_socket, &QTcpSocket::disconnected, this, &KHttpReply::onDisconnected);
    if (tls) {
        secure->setSslConfiguration(request().sslConfiguration());
        connect(secure, &QSslSocket::encrypted, this, &KHttpReply::sendRequest);
        secure->connectToHostEncrypted(target.host(), quint16(target.port(443)));
    } else {
        connect(m_socket, &QTcpSocket::connected, this, &KHttpReply::sendRequest);
        m_socket->connectToHost(target.host(), quint16(target.port(80)));
    }
}

void KHttpReply::sendRequest()
{
    const QUrl target = url();
    QByteArray host = target.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (target.port() != -1)
        host += ':' + QByteArray::number(target.port());
    QByteArray path = target.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (target.hasQuery())
        path += '?' + target.query(QUrl::FullyEncoded).toLatin1();
    QByteArray head = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
    const QList<QByteArray> names = request().rawHeaderList();
    for (const QByteArray& name : names) {
        // Ours: one answer per connection, to the host of the URL.
        if (name.compare("host", Qt::CaseInsensitive) == 0
            || name.compare("connection", Qt::CaseInsensitive) == 0)
            continue;
        head += name + ": " + request().rawHeader(name) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    m_socket->write(head);
}

void KHttpReply::onSocketError(QAbstractSocket::SocketError error)
{
    // A close is judged by what it leaves unread, once that is parsed.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    fail(socketError(error), m_socket->errorString());
}

void KHttpReply::onDisconnected()
{
    m_closed = true;
    parse();
}

void KHttpReply::scheduleParse()
{
    if (m_parseScheduled || isFinished() || !m_socket)
        return;
    m_parseScheduled = true;
    QMetaObject::invokeMethod(this, &KHttpReply::parse, Qt::QueuedConnection);
}

void KHttpReply::parse()
{
    m_parseScheduled = false;
    while (!isFinished()) {
        const qint64 room = inputRoom() - m_input.size();
        if (room > 0 && m_socket->bytesAvailable() > 0)
            m_input += m_socket->read(room);
        if (!step())
            break;
    }
}

// What the parser holds at most: a whole head within the bound, else a window of the body.
qint64 KHttpReply::inputRoom() const
{
    const bool inHead
        = m_state == State::Status || m_state == State::Headers || m_state == State::Trailers;
    return inHead ? qMax(kInputBytes, m_maxHeadBytes - m_headBytes + 1) : kInputBytes;
}

// One piece of the answer; false when more input (or room in the read buffer) is needed first.
bool KHttpReply::step()
{
    QByteArray line;
    switch (m_state) {
    case State::Status: {
        int skipped = 0;
        while (skipped < m_input.size() && isLeadingSpace(m_input.at(skipped)))
            ++skipped;
        m_input.remove(0, skipped);
        m_headBytes += skipped;
        if (m_headBytes > m_maxHeadBytes) {
            failHead(tr("the answer's head exceeds %1 bytes").arg(m_maxHeadBytes));
            return false;
        }
        if (m_input.size() >= 5 && !m_input.startsWith("HTTP/")) {
            fail(ProtocolFailure, tr("the answer is not HTTP"));
            return false;
        }
        if (!takeLine(&line, true))
            return false;
        if (!parseStatus(line)) {
            fail(ProtocolFailure, tr("the answer's status line cannot be read"));
            return false;
        }
        m_state = State::Headers;
        return true;
    }
    case State::Headers:
        if (!takeLine(&line, true))
            return false;
        if (line.isEmpty()) {
            endHead();
            return !isFinished();
        }
        if ((line.startsWith(' ') || line.startsWith('\t')) && !m_fields.isEmpty()) {
            // A folded line continues the value before it.
            QByteArray& value = m_fields.last().second;
            if (!value.isEmpty())
                value += ' ';
            value += line.trimmed();
            return true;
        }
        if (line.contains(':')) {
            const int colon = line.indexOf(':');
            m_fields.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
        }
        return true;
    case State::Body:
    case State::ChunkData:
        return takeBody();
    case State::ChunkSize: {
        if (!takeLine(&line, false))
            return false;
        const int extension = line.indexOf(';');
        bool ok = false;
        m_remaining = (extension < 0 ? line : line.left(extension)).trimmed().toLongLong(&ok, 16);
        if (!ok || m_remaining < 0) {
            fail(ProtocolFailure, tr("a chunk size cannot be read"));
            return false;
        }
        m_state = m_remaining == 0 ? State::Trailers : State::ChunkData;
        return true;
    }
    case State::ChunkEnd:
        if (!takeLine(&line, false))
            return false;
        if (!line.isEmpty()) {
            fail(ProtocolFailure, tr("a chunk is longer than its size"));
            return false;
        }
        m_state = State::ChunkSize;
        return true;
    case State::Trailers:
        // Read within the head's bound, and not kept, as Qt keeps none.
        if (m_closed && m_input.isEmpty() && m_socket->bytesAvailable() == 0) {
            complete();
            return false;
        }
        if (!takeLine(&line, true))
            return false;
        if (line.isEmpty()) {
            complete();
            return false;
        }
        return true;
    case State::Done:
        return false;
    }
    return false;
}

// A line without its end (CR LF or LF alone); false while it is incomplete, and with the reply
// failed past a bound or at a close.
bool KHttpReply::takeLine(QByteArray* line, bool headLine)
{
    const int end = m_input.indexOf('\n');
    if (end < 0) {
        if (headLine && m_headBytes + m_input.size() > m_maxHeadBytes)
            failHead(tr("the answer's head exceeds %1 bytes").arg(m_maxHeadBytes));
        else if (!headLine && m_input.size() > kMaxChunkLineBytes)
            fail(ProtocolFailure, tr("a chunk size line exceeds %1 bytes").arg(kMaxChunkLineBytes));
        else if (m_closed && m_socket->bytesAvailable() == 0)
            fail(RemoteHostClosedError, tr("Connection closed"));
        return false;
    }
    *line = m_input.left(end);
    if (line->endsWith('\r'))
        line->chop(1);
    m_input.remove(0, end + 1);
    if (!headLine)
        return true;
    m_headBytes += end + 1;
    if (m_headBytes > m_maxHeadBytes) {
        failHead(tr("the answer's head exceeds %1 bytes").arg(m_maxHeadBytes));
        return false;
    }
    if (!line->isEmpty() && m_state != State::Status && ++m_headLines > m_maxHeadLines) {
        failHead(tr("the answer's head exceeds %1 lines").arg(m_maxHeadLines));
        return false;
    }
    return true;
}

// HTTP/n.n, a status code, a reason: read as Qt reads it.
bool KHttpReply::parseStatus(const QByteArray& line)
{
    if (line.size() < 11 || !line.startsWith("HTTP/") || line.at(6) != '.' || line.at(8) != ' ')
        return false;
    const int major = line.at(5) - '0';
    const int minor = line.at(7) - '0';
    const int space = line.indexOf(' ', 9);
    bool ok = false;
    m_status = line.mid(9, space < 0 ? -1 : space - 9).toInt(&ok);
    // Without a reason Qt gives the whole line as one.
    m_reason = QString::fromLatin1(line.mid(space + 1));
    m_fields.clear();
    return ok && uint(major) <= 9 && uint(minor) <= 9;
}

void KHttpReply::endHead()
{
    if (isInterim(m_status)) {
        // Its status line counts into the bound with its header lines.
        if (++m_headLines > m_maxHeadLines) {
            failHead(tr("the answer's head exceeds %1 lines").arg(m_maxHeadLines));
            return;
        }
        m_state = State::Status;
        return;
    }
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, m_reason);
    if (m_policy != QNetworkRequest::ManualRedirectPolicy && isRedirect(m_status)) {
        followRedirect();
        return;
    }
    publishHead();
    const QByteArray length = firstField(m_fields, "content-length");
    bool ok = false;
    m_length = qint64(length.toULongLong(&ok));
    if (!ok)
        m_length = -1;
    QByteArray coding;
    for (const auto& field : qAsConst(m_fields)) {
        if (field.first.compare("transfer-encoding", Qt::CaseInsensitive) == 0)
            coding += field.second.toLower();
    }
    emit metaDataChanged();
    if (isFinished())
        return;
    if (m_status == 101 || m_status == 204 || m_status == 304 || m_length == 0) {
        complete();
    } else if (coding.contains("chunked")) {
        m_length = -1;
        m_state = State::ChunkSize;
    } else {
        m_remaining = m_length;
        m_state = State::Body;
    }
}

// The headers as Qt's reply gives them: a repeated name once, at its last place, its values
// joined (cookies by lines), a repeated Location the last one.
void KHttpReply::publishHead()
{
    for (const auto& field : qAsConst(m_fields)) {
        QByteArray value = rawHeader(field.first);
        if (field.first.compare("location", Qt::CaseInsensitive) == 0)
            value.clear();
        if (!value.isEmpty())
            value += field.first.compare("set-cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ";
        value += field.second;
        setRawHeader(field.first, value);
    }
    if (isRedirect(m_status) && m_status != 305) {
        const QByteArray location = rawHeader("location");
        QUrl target(QString::fromUtf8(location));
        if (!target.isValid())
            target = QUrl(QString::fromLatin1(location));
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, target);
    }
}

// Followed on a new connection, or refused with the reply failed; its body is not read.
void KHttpReply::followRedirect()
{
    QUrl target = QUrl::fromEncoded(firstField(m_fields, "location"));
    if (!target.isValid()) {
        fail(ProtocolUnknownError, tr("the redirect has no valid target"));
        return;
    }
    if (m_redirectsLeft <= 0) {
        fail(TooManyRedirectsError, tr("Too many redirects"));
        return;
    }
    const QUrl current = url();
    target = current.resolved(target);
    const QString scheme = target.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        fail(ProtocolUnknownError, tr("the redirect leads to an unsupported scheme"));
        return;
    }
    const bool lessSafe = current.scheme() == QLatin1String("https") && scheme != current.scheme();
    const bool otherOrigin = current.scheme() != scheme || current.host() != target.host()
                             || current.port() != target.port();
    if ((m_policy == QNetworkRequest::NoLessSafeRedirectPolicy && lessSafe)
        || (m_policy == QNetworkRequest::SameOriginRedirectPolicy && otherOrigin)) {
        fail(InsecureRedirectError, tr("Insecure redirect"));
        return;
    }
    --m_redirectsLeft;
    setUrl(target);
    emit redirected(target);
    connectToUrl();
}

// Body bytes, as far as the read buffer has room; false when that is all for now.
bool KHttpReply::takeBody()
{
    qint64 count = m_input.size();
    if (m_remaining >= 0)
        count = qMin(count, m_remaining);
    if (readBufferSize() > 0)
        count = qMin(count, readBufferSize() - m_body.size());
    if (count > 0) {
        m_body += m_input.left(int(count));
        m_input.remove(0, int(count));
        m_received += count;
        if (m_remaining > 0)
            m_remaining -= count;
        emit readyRead();
        if (isFinished())
            return false;
        emit downloadProgress(m_received, m_length);
        if (isFinished())
            return false;
    }
    if (m_remaining == 0) {
        if (m_state == State::ChunkData) {
            m_state = State::ChunkEnd;
            return true;
        }
        complete();
        return false;
    }
    if (m_input.isEmpty() && m_closed && m_socket->bytesAvailable() == 0) {
        if (m_state == State::Body && m_length < 0)
            complete();
        else
            fail(RemoteHostClosedError, tr("Connection closed"));
        return false;
    }
    // On with more input, unless the read buffer is full.
    return count > 0 && m_input.size() < kInputBytes && m_socket->bytesAvailable() > 0;
}

// The whole answer is in; a status of 400 and above is the error Qt's reply reports for it.
void KHttpReply::complete()
{
    if (m_status >= 400) {
        const NetworkError code = httpError(m_status);
        setError(code,
                 tr("Error transferring %1 - server replied: %2").arg(url().toString(), m_reason));
        emit errorOccurred(code);
    }
    end();
}

void KHttpReply::failHead(const QString& text)
{
    // The status of a final answer is known from its first line.
    if (m_state == State::Headers && !isInterim(m_status)) {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, m_reason);
    }
    setAttribute(KHttpAccessManager::HeadTooLargeAttribute, true);
    fail(ProtocolFailure, text);
}

void KHttpReply::fail(NetworkError code, const QString& text)
{
    if (isFinished())
        return;
    setError(code, text);
    emit errorOccurred(code);
    end();
}

void KHttpReply::end()
{
    if (isFinished())
        return;
    m_state = State::Done;
    setFinished(true);
    // Hung up at once: a peer that sends without end is not read further.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    emit readChannelFinished();
    emit finished();
}
