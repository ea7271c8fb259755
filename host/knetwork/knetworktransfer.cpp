#include "knetworktransfer.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// What Qt may hold for us beyond what we took; keeps memory near the bound for any body.
constexpr qint64 kReadBufferBytes = 64 * 1024;

} // namespace

KNetworkTransfer::KNetworkTransfer(std::unique_ptr<QIODevice> sink, QObject* parent)
    : QObject(parent)
    , m_sink(std::move(sink))
{
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &KNetworkTransfer::onTimeout);
}

KNetworkTransfer::~KNetworkTransfer()
{
    dropReply();
}

void KNetworkTransfer::Bounds::setTimeout(int msecs)
{
    if (msecs <= 0) {
        qWarning("knetwork: ignoring a transfer time-out of %d ms", msecs);
        return;
    }
    timeoutMs = msecs;
}

void KNetworkTransfer::Bounds::setMaxBytes(qint64 bytes)
{
    if (bytes < 0) {
        qWarning("knetwork: ignoring a negative body bound of %lld bytes", bytes);
        return;
    }
    maxBytes = bytes;
}

void KNetworkTransfer::start(QNetworkAccessManager* manager, const QUrl& url, const Bounds& bounds)
{
    m_maxBytes = bounds.maxBytes;
    QNetworkRequest request(url);
    // A redirect is reported with its status rather than followed: callers take only 2xx bodies,
    // and what they asked for is not silently replaced by another resource.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    m_reply = manager->get(request);
    // Qt otherwise reads ahead as fast as the peer sends, whatever the bound says.
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &KNetworkTransfer::onMetaDataChanged);
    connect(m_reply, &QNetworkReply::readyRead, this, &KNetworkTransfer::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &KNetworkTransfer::onFinished);
    m_idleTimer.start(bounds.timeoutMs);
}

std::unique_ptr<QIODevice> KNetworkTransfer::takeSink()
{
    return std::move(m_sink);
}

void KNetworkTransfer::onMetaDataChanged()
{
    m_idleTimer.start();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > m_maxBytes) {
        fail(Outcome::TooLarge, QStringLiteral("declared body of %1 bytes exceeds the bound of %2")
                                    .arg(length.toLongLong())
                                    .arg(m_maxBytes));
        return;
    }
    // A download wants a file; an HTML page in its place (a portal, a proxy, an error page sent
    // as 200) must not be saved under the file's name.
    const QString type = m_reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (m_sink && type.startsWith(QLatin1String("text/html"), Qt::CaseInsensitive))
        fail(Outcome::HttpStatus, QStringLiteral("an HTML page was sent instead of the file"));
}

void KNetworkTransfer::onReadyRead()
{
    m_idleTimer.start();
    take(m_reply->readAll());
}

void KNetworkTransfer::onFinished()
{
    if (!take(m_reply->readAll()))
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    m_httpStatus = status.toInt();
    m_networkError = m_reply->error();
    if (m_networkError != QNetworkReply::NoError)
        m_errorText = m_reply->errorString();
    // The status decides where there is one: an error page is an HTTP failure even when Qt
    // also reports it as an error, and a 3xx without error is no success either.
    if (status.isValid() && (m_httpStatus < 200 || m_httpStatus > 299)) {
        m_outcome = Outcome::HttpStatus;
        if (m_errorText.isEmpty())
            m_errorText = QStringLiteral("HTTP status %1").arg(m_httpStatus);
    } else if (m_networkError != QNetworkReply::NoError) {
        m_outcome = Outcome::NetworkError;
    } else if (isCutShort()) {
        // Qt does not always report a connection closed before the declared length as an
        // error; a half picture or half configuration must not count as a whole one.
        m_outcome = Outcome::NetworkError;
        m_networkError = QNetworkReply::RemoteHostClosedError;
        m_errorText = QStringLiteral("the body ended after %1 of %2 bytes")
                          .arg(m_received)
                          .arg(m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    } else {
        m_outcome = Outcome::Complete;
    }
    end();
}

bool KNetworkTransfer::isCutShort() const
{
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // A compressed body is counted after decompression, so its declared length says nothing.
    const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    const bool plain = encoding.isEmpty() || encoding == "identity";
    return plain && length.isValid() && m_received != length.toLongLong();
}

void KNetworkTransfer::onTimeout()
{
    fail(Outcome::Timeout, QStringLiteral("no progress for %1 ms").arg(m_idleTimer.interval()));
}

bool KNetworkTransfer::take(const QByteArray& bytes)
{
    m_received += bytes.size();
    if (m_received > m_maxBytes) {
        fail(Outcome::TooLarge,
             QStringLiteral("body exceeds the bound of %1 bytes").arg(m_maxBytes));
        return false;
    }
    if (!m_sink) {
        m_body += bytes;
        return true;
    }
    if (m_sink->write(bytes) != bytes.size()) {
        fail(Outcome::WriteError, m_sink->errorString());
        return false;
    }
    return true;
}

void KNetworkTransfer::fail(Outcome outcome, const QString& text)
{
    m_outcome = outcome;
    m_errorText = text;
    if (m_reply)
        m_httpStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_body.clear();
    end();
}

void KNetworkTransfer::end()
{
    m_idleTimer.stop();
    dropReply();
    emit ended();
}

void KNetworkTransfer::dropReply()
{
    if (!m_reply)
        return;
    // Disconnected first: abort() emits finished() synchronously, which must not reach us.
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}
