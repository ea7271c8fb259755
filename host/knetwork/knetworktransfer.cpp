#include "knetworktransfer.h"

#include "kbodydecoder.h"
#include "khttpaccessmanager.h"
#include "ktransferthreads.h"

#include <QIODevice>
#include <QMetaType>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

// What a job hands back to its transfer.
struct KNetworkTransferResult
{
    KNetworkTransfer::Outcome outcome = KNetworkTransfer::Outcome::Complete;
    int httpStatus = 0;
    int networkError = 0;
    QString errorText;
};
Q_DECLARE_METATYPE(KNetworkTransferResult)

namespace {

// What Qt may hold for us beyond what we took; keeps memory near the bound for any body.
constexpr qint64 kReadBufferBytes = 64 * 1024;
constexpr int kHttpOk = 200;

using Outcome = KNetworkTransfer::Outcome;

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

// The transfer on its own thread, with its own access manager: whatever Qt does with a
// hostile answer there holds neither the caller's thread nor another transfer. Hands the
// decoded body over as it comes and reports once through ended(); the transfer deletes it,
// which ends its thread.
class KNetworkTransferJob : public QObject
{
    Q_OBJECT
public:
    KNetworkTransferJob(const QUrl& url, qint64 maxBytes, bool download)
        : m_url(url)
        , m_maxBytes(maxBytes)
        , m_download(download)
    {
    }

    ~KNetworkTransferJob() override { dropReply(); }

    void start();

signals:
    void progressed(int httpStatus); // 0 before the head
    void received(const QByteArray& bytes);
    void ended(const KNetworkTransferResult& result);

private:
    void onMetaDataChanged();
    void onReadyRead();
    void onFinished();
    QString cutShortText() const;
    QString refusedDownloadText() const;
    bool take(const QByteArray& bytes);
    bool takeDecoded(const QByteArray& bytes);
    void fail(Outcome outcome, const QString& text);
    void end();
    void dropReply();

    const QUrl m_url;
    const qint64 m_maxBytes;
    const bool m_download;
    QNetworkReply* m_reply = nullptr;        // child of the access manager, a child of ours
    std::unique_ptr<KBodyDecoder> m_decoder; // made with the first bytes
    qint64 m_rawReceived = 0;                // as sent, what a Content-Length counts
    qint64 m_received = 0;                   // decoded
    KNetworkTransferResult m_result;
};

KNetworkTransfer::KNetworkTransfer(std::unique_ptr<QIODevice> sink, QObject* parent)
    : QObject(parent)
    , m_sink(std::move(sink))
{
    static const int registered = qRegisterMetaType<KNetworkTransferResult>();
    Q_UNUSED(registered)
    m_idleTimer.setSingleShot(true);
    m_deadlineTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &KNetworkTransfer::onTimeout);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &KNetworkTransfer::onDeadline);
}

KNetworkTransfer::~KNetworkTransfer()
{
    dropJob();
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

void KNetworkTransfer::start(const QUrl& url, const Bounds& bounds)
{
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("knetwork transfer"));
    m_job = new KNetworkTransferJob(url, bounds.maxBytes, m_sink != nullptr);
    m_job->moveToThread(thread);
    connect(thread, &QThread::started, m_job, &KNetworkTransferJob::start);
    // Direct: the job goes on its own thread, and quit() may be called from any.
    connect(m_job, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    keepTransferThreadUntilExit(thread);
    connect(m_job, &KNetworkTransferJob::progressed, this, &KNetworkTransfer::onProgress);
    connect(m_job, &KNetworkTransferJob::received, this, &KNetworkTransfer::onReceived);
    connect(m_job, &KNetworkTransferJob::ended, this, &KNetworkTransfer::onJobEnded);
    m_idleTimer.start(bounds.timeoutMs);
    m_deadlineTimer.start(bounds.deadlineMs);
    thread->start();
}

std::unique_ptr<QIODevice> KNetworkTransfer::takeSink()
{
    return std::move(m_sink);
}

// What a job posted before it was dropped still arrives; only the job under way counts.
bool KNetworkTransfer::isFromJob() const
{
    return m_job && sender() == m_job;
}

void KNetworkTransfer::onProgress(int httpStatus)
{
    if (!isFromJob())
        return;
    m_idleTimer.start();
    m_httpStatus = httpStatus;
}

// The sink stays on this thread: a download that is given up on drops its file before anyone
// hears of it, whatever the transfer's thread is doing.
void KNetworkTransfer::onReceived(const QByteArray& bytes)
{
    if (!isFromJob())
        return;
    m_idleTimer.start();
    if (!m_sink) {
        m_body += bytes;
        return;
    }
    if (m_sink->write(bytes) != bytes.size())
        abandon(Outcome::WriteError, m_sink->errorString());
}

void KNetworkTransfer::onJobEnded(const KNetworkTransferResult& result)
{
    if (!isFromJob())
        return;
    dropJob();
    m_idleTimer.stop();
    m_deadlineTimer.stop();
    m_outcome = result.outcome;
    m_httpStatus = result.httpStatus;
    m_networkError = result.networkError;
    m_errorText = result.errorText;
    if (m_outcome != Outcome::Complete && m_outcome != Outcome::HttpStatus)
        m_body.clear();
    emit ended();
}

void KNetworkTransfer::onTimeout()
{
    abandon(Outcome::Timeout, QStringLiteral("no progress for %1 ms").arg(m_idleTimer.interval()));
}

void KNetworkTransfer::onDeadline()
{
    abandon(Outcome::Timeout,
            QStringLiteral("not complete after %1 ms").arg(m_deadlineTimer.interval()));
}

void KNetworkTransfer::abandon(Outcome outcome, const QString& text)
{
    m_idleTimer.stop();
    m_deadlineTimer.stop();
    dropJob();
    m_outcome = outcome;
    m_errorText = text;
    m_body.clear();
    emit ended();
}

void KNetworkTransfer::dropJob()
{
    if (!m_job)
        return;
    // Nothing it still reports reaches us; it goes, with its reply and its thread, when its
    // thread gets to it.
    disconnect(m_job, nullptr, this, nullptr);
    m_job->deleteLater();
    m_job = nullptr;
}

void KNetworkTransferJob::start()
{
    auto* access
        = new KHttpAccessManager(knetwork::kMaxHeaderCount, knetwork::kMaxHeaderBytes, this);
    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(knetwork::kMaxRedirects);
    // Decoded by us, under the body's bound; the declared length then counts what arrives.
    request.setRawHeader("Accept-Encoding", KBodyDecoder::acceptedEncodings());
    m_reply = access->get(request);
    // The reply otherwise reads ahead as fast as the peer sends, whatever the bound says.
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this,
            &KNetworkTransferJob::onMetaDataChanged);
    connect(m_reply, &QNetworkReply::readyRead, this, &KNetworkTransferJob::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &KNetworkTransferJob::onFinished);
    // A reply may be finished before get() returns; its real outcome is reported, not waited for
    // until a time-out.
    if (m_reply->isFinished())
        QMetaObject::invokeMethod(this, &KNetworkTransferJob::onFinished, Qt::QueuedConnection);
}

void KNetworkTransferJob::onMetaDataChanged()
{
    emit progressed(m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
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
    if (m_download && isPageType(type))
        fail(Outcome::HttpStatus,
             QStringLiteral("a %1 page was sent instead of the file").arg(type));
}

void KNetworkTransferJob::onReadyRead()
{
    emit progressed(m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    take(m_reply->readAll());
}

void KNetworkTransferJob::onFinished()
{
    if (!m_reply) // ended already, the queued call after a reply finished at once
        return;
    if (m_reply->attribute(KHttpAccessManager::HeadTooLargeAttribute).toBool()) {
        fail(Outcome::HeadTooLarge, m_reply->errorString());
        return;
    }
    if (!take(m_reply->readAll()))
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    m_result.httpStatus = status.toInt();
    m_result.networkError = m_reply->error();
    if (m_result.networkError != QNetworkReply::NoError)
        m_result.errorText = m_reply->errorString();
    // The status decides where there is one: an error page is an HTTP failure even when Qt
    // also reports it as an error, and a 3xx without error is no success either.
    const QString cutShort = cutShortText();
    const QString refused = refusedDownloadText();
    if (status.isValid() && (m_result.httpStatus < 200 || m_result.httpStatus > 299)) {
        m_result.outcome = Outcome::HttpStatus;
        if (m_result.errorText.isEmpty())
            m_result.errorText = QStringLiteral("HTTP status %1").arg(m_result.httpStatus);
    } else if (m_result.networkError != QNetworkReply::NoError) {
        m_result.outcome = Outcome::NetworkError;
    } else if (!cutShort.isEmpty()) {
        // A body that ends before its declared length or its compressed stream is a half
        // picture or half configuration, never a whole one.
        m_result.outcome = Outcome::NetworkError;
        m_result.networkError = QNetworkReply::RemoteHostClosedError;
        m_result.errorText = cutShort;
    } else if (!refused.isEmpty()) {
        m_result.outcome = Outcome::HttpStatus;
        m_result.errorText = refused;
    } else {
        m_result.outcome = Outcome::Complete;
    }
    end();
}

QString KNetworkTransferJob::cutShortText() const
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
QString KNetworkTransferJob::refusedDownloadText() const
{
    if (!m_download)
        return QString();
    if (m_result.httpStatus != kHttpOk)
        return QStringLiteral("HTTP status %1 is not a whole file").arg(m_result.httpStatus);
    if (m_received == 0)
        return QStringLiteral("the body is empty");
    return QString();
}

bool KNetworkTransferJob::take(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;
    m_rawReceived += bytes.size();
    if (!m_decoder) {
        m_decoder = std::make_unique<KBodyDecoder>(m_reply->rawHeader("Content-Encoding"));
        if (!m_decoder->isSupported()) {
            m_result.networkError = QNetworkReply::ProtocolFailure;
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
        m_result.networkError = QNetworkReply::ProtocolFailure;
        fail(Outcome::NetworkError, m_decoder->errorText());
        return false;
    }
    return true;
}

bool KNetworkTransferJob::takeDecoded(const QByteArray& bytes)
{
    m_received += bytes.size();
    if (m_received > m_maxBytes) {
        fail(Outcome::TooLarge,
             QStringLiteral("body exceeds the bound of %1 bytes").arg(m_maxBytes));
        return false;
    }
    emit received(bytes);
    return true;
}

void KNetworkTransferJob::fail(Outcome outcome, const QString& text)
{
    m_result.outcome = outcome;
    m_result.errorText = text;
    if (m_reply)
        m_result.httpStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    end();
}

void KNetworkTransferJob::end()
{
    dropReply();
    emit ended(m_result);
}

void KNetworkTransferJob::dropReply()
{
    if (!m_reply)
        return;
    // Deleted, not aborted: abort() reports an error of its own, and Qt then complains of the
    // second when the answer's own error (a 404, say) arrives from its network thread before
    // the reply goes. Deleting ends the request as well and drops what Qt has yet to deliver.
    m_reply->disconnect(this);
    m_reply->deleteLater();
    m_reply = nullptr;
}

#include "knetworktransfer.moc"
