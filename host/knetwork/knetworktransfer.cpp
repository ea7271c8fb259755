#include "knetworktransfer.h"

#include "kbodydecoder.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// What Qt may hold for us beyond what we took; keeps memory near the bound for any body.
constexpr qint64 kReadBufferBytes = 64 * 1024;
constexpr int kHttpOk = 200;

// Pages that portals, proxies and error handlers send with 200 in place of the file.
bool isPageType(const QString& contentType)
{
    return contentType.startsWith(QLatin1String("text/html"), Qt::CaseInsensitive)
           || contentType.startsWith(QLatin1String("application/xhtml+xml"), Qt::CaseInsensitive);
}

// The answers Qt follows itself; their headers and page are not the body asked for.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307
           || status == 308;
}

void checkPositive(int msecs, const char* what, int* target)
{
    if (msecs <= 0) {
        qWarning("knetwork: ignoring a transfer %s of %d ms", what, msecs);
        return;
    }
    *target = msecs;
}

} // namespace

KNetworkTransfer::KNetworkTransfer(std::unique_ptr<QIODevice> sink, QObject* parent)
    : QObject(parent)
    , m_sink(std::move(sink))
{
    m_idleTimer.setSingleShot(true);
    m_deadlineTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &KNetworkTransfer::onTimeout);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &KNetworkTransfer::onDeadline);
}

KNetworkTransfer::~KNetworkTransfer()
{
    dropReply();
}

void KNetworkTransfer::Bounds::setTimeout(int msecs)
{
    checkPositive(msecs, "time-out", &timeoutMs);
}

void KNetworkTransfer::Bounds::setDeadline(int msecs)
{
    checkPositive(msecs, "deadline", &deadlineMs);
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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(knetwork::kMaxRedirects);
    // Announced by us, the encodings Qt would announce are left to us to decode: Qt would inflate
    // the body in its own thread, unbounded, and the declared length would no longer say whether
    // the body arrived whole.
    request.setRawHeader("Accept-Encoding", KBodyDecoder::acceptedEncodings());
    m_reply = manager->get(request);
    // Qt otherwise reads ahead as fast as the peer sends, whatever the bound says.
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &KNetworkTransfer::onMetaDataChanged);
    connect(m_reply, &QNetworkReply::readyRead, this, &KNetworkTransfer::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &KNetworkTransfer::onFinished);
    m_idleTimer.start(bounds.timeoutMs);
    m_deadlineTimer.start(bounds.deadlineMs);
    // A reply may be finished before get() returns; its real outcome is reported, not waited for
    // until a time-out. Queued: ended() never comes from inside start().
    if (m_reply->isFinished())
        QMetaObject::invokeMethod(this, &KNetworkTransfer::onFinished, Qt::QueuedConnection);
}

std::unique_ptr<QIODevice> KNetworkTransfer::takeSink()
{
    return std::move(m_sink);
}

void KNetworkTransfer::onMetaDataChanged()
{
    m_idleTimer.start();
    // Followed by Qt, or (refused, or one too many) reported by onFinished() with its status.
    if (isRedirect(m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()))
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > m_maxBytes) {
        fail(Outcome::TooLarge, QStringLiteral("declared body of %1 bytes exceeds the bound of %2")
                                    .arg(length.toLongLong())
                                    .arg(m_maxBytes));
        return;
    }
    // A download wants a file; a page in its place must not be saved under the file's name.
    const QString type = m_reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (m_sink && isPageType(type))
        fail(Outcome::HttpStatus,
             QStringLiteral("a %1 page was sent instead of the file").arg(type));
}

void KNetworkTransfer::onReadyRead()
{
    m_idleTimer.start();
    take(m_reply->readAll());
}

void KNetworkTransfer::onFinished()
{
    if (!m_reply) // ended already, the queued call after a reply finished at once
        return;
    if (!take(m_reply->readAll()))
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    m_httpStatus = status.toInt();
    m_networkError = m_reply->error();
    if (m_networkError != QNetworkReply::NoError)
        m_errorText = m_reply->errorString();
    // The status decides where there is one: an error page is an HTTP failure even when Qt
    // also reports it as an error, and a 3xx without error is no success either.
    const QString cutShort = cutShortText();
    const QString refused = refusedDownloadText();
    if (status.isValid() && (m_httpStatus < 200 || m_httpStatus > 299)) {
        m_outcome = Outcome::HttpStatus;
        if (m_errorText.isEmpty())
            m_errorText = QStringLiteral("HTTP status %1").arg(m_httpStatus);
    } else if (m_networkError != QNetworkReply::NoError) {
        m_outcome = Outcome::NetworkError;
    } else if (!cutShort.isEmpty()) {
        // Qt does not report a connection closed before the declared length as an error; a
        // half picture or half configuration must not count as a whole one.
        m_outcome = Outcome::NetworkError;
        m_networkError = QNetworkReply::RemoteHostClosedError;
        m_errorText = cutShort;
    } else if (!refused.isEmpty()) {
        m_outcome = Outcome::HttpStatus;
        m_errorText = refused;
    } else {
        m_outcome = Outcome::Complete;
    }
    end();
}

QString KNetworkTransfer::cutShortText() const
{
    // The body is still encoded as sent, so the declared length counts what arrived.
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && m_rawReceived != length.toLongLong())
        return QStringLiteral("the body ended after %1 of %2 bytes")
            .arg(m_rawReceived)
            .arg(length.toLongLong());
    if (m_decoder && !m_decoder->isComplete())
        return QStringLiteral("the compressed body ended before its end");
    return QString();
}

// Why a download does not take what arrived; empty when it does.
QString KNetworkTransfer::refusedDownloadText() const
{
    if (!m_sink)
        return QString();
    if (m_httpStatus != kHttpOk)
        return QStringLiteral("HTTP status %1 is not a whole file").arg(m_httpStatus);
    if (m_received == 0)
        return QStringLiteral("the body is empty");
    return QString();
}

void KNetworkTransfer::onTimeout()
{
    fail(Outcome::Timeout, QStringLiteral("no progress for %1 ms").arg(m_idleTimer.interval()));
}

void KNetworkTransfer::onDeadline()
{
    fail(Outcome::Timeout,
         QStringLiteral("not complete after %1 ms").arg(m_deadlineTimer.interval()));
}

bool KNetworkTransfer::take(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;
    m_rawReceived += bytes.size();
    if (!m_decoder) {
        m_decoder = std::make_unique<KBodyDecoder>(m_reply->rawHeader("Content-Encoding"));
        if (!m_decoder->isSupported()) {
            m_networkError = QNetworkReply::ProtocolFailure;
            fail(Outcome::NetworkError, m_decoder->errorText());
            return false;
        }
    }
    bool taken = true; // false once takeDecoded() has failed the transfer
    const bool decoded = m_decoder->decode(bytes, [this, &taken](const QByteArray& slice) {
        taken = takeDecoded(slice);
        return taken;
    });
    if (!taken)
        return false;
    if (!decoded) {
        m_networkError = QNetworkReply::ProtocolFailure;
        fail(Outcome::NetworkError, m_decoder->errorText());
        return false;
    }
    return true;
}

bool KNetworkTransfer::takeDecoded(const QByteArray& bytes)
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
    m_deadlineTimer.stop();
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
