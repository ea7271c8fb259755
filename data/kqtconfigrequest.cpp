#include "kqtconfigrequest.h"

#include "kbodydecoder.h"
#include "khttpaccessmanager.h"
#include "ktransferthreads.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <memory>

namespace {

// What Qt may read ahead of us; the decoded body has its own bound.
constexpr qint64 kReadBufferBytes = qint64(64) * 1024;

} // namespace

// The request on its own thread with its own access manager; reports once, and the request
// deletes it, which ends its thread.
class KQtConfigRequestJob : public QObject
{
    Q_OBJECT
public:
    explicit KQtConfigRequestJob(const QUrl& url)
        : m_url(url)
    {
    }

    ~KQtConfigRequestJob() override { dropReply(); }

    void start();

signals:
    void progressed();
    void finished(int error, const QByteArray& body);

private:
    bool readBody();
    void onFinished();
    void end(int error, const QByteArray& body);
    void dropReply();

    const QUrl m_url;
    QNetworkReply* m_reply = nullptr; // child of the access manager, a child of ours
    std::unique_ptr<KBodyDecoder> m_decoder;
    QByteArray m_body; // decoded so far
};

KQtConfigRequest::KQtConfigRequest(QObject* parent)
    : QObject(parent)
{
    m_idleTimer.setSingleShot(true);
    m_deadlineTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &KQtConfigRequest::onTimeout);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &KQtConfigRequest::onTimeout);
}

KQtConfigRequest::~KQtConfigRequest()
{
    dropJob();
}

void KQtConfigRequest::start(const QUrl& url, int idleTimeoutMs, int deadlineMs)
{
    dropJob();
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("kveskloadingtips request"));
    m_job = new KQtConfigRequestJob(url);
    m_job->moveToThread(thread);
    connect(thread, &QThread::started, m_job, &KQtConfigRequestJob::start);
    // Direct: the job goes on its own thread, and quit() may be called from any.
    connect(m_job, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    keepTransferThreadUntilExit(thread);
    connect(m_job, &KQtConfigRequestJob::progressed, this, &KQtConfigRequest::onProgress);
    connect(m_job, &KQtConfigRequestJob::finished, this, &KQtConfigRequest::onJobFinished);
    m_idleTimer.start(idleTimeoutMs);
    m_deadlineTimer.start(deadlineMs);
    thread->start();
}

// What a job posted before it was dropped still arrives; only the job under way counts.
bool KQtConfigRequest::isFromJob() const
{
    return m_job && sender() == m_job;
}

void KQtConfigRequest::onProgress()
{
    if (isFromJob())
        m_idleTimer.start();
}

void KQtConfigRequest::onJobFinished(int error, const QByteArray& body)
{
    if (!isFromJob())
        return;
    dropJob();
    m_idleTimer.stop();
    m_deadlineTimer.stop();
    emit finished(error, body);
}

void KQtConfigRequest::onTimeout()
{
    m_idleTimer.stop();
    m_deadlineTimer.stop();
    dropJob();
    emit finished(QNetworkReply::TimeoutError, QByteArray());
}

void KQtConfigRequest::dropJob()
{
    if (!m_job)
        return;
    // Nothing it still reports reaches us; it goes, with its reply and its thread, when its
    // thread gets to it.
    disconnect(m_job, nullptr, this, nullptr);
    m_job->deleteLater();
    m_job = nullptr;
}

void KQtConfigRequestJob::start()
{
    auto* access = new KHttpAccessManager(KQtConfigRequest::kMaxHeaderCount,
                                          KQtConfigRequest::kMaxHeaderBytes, this);
    QNetworkRequest request(m_url);
    // Decoded by us, under the body's bound.
    request.setRawHeader("Accept-Encoding", KBodyDecoder::acceptedEncodings());
    m_reply = access->get(request);
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &KQtConfigRequestJob::progressed);
    // readyRead comes with every arrival (downloadProgress is throttled).
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        emit progressed();
        readBody();
    });
    connect(m_reply, &QNetworkReply::finished, this, &KQtConfigRequestJob::onFinished);
}

// False, with the request ended as cancelled, past the bound or on data that is not of its
// encoding.
bool KQtConfigRequestJob::readBody()
{
    if (!m_decoder)
        m_decoder = std::make_unique<KBodyDecoder>(m_reply->rawHeader("Content-Encoding"));
    const bool taken = m_decoder->decode(m_reply->readAll(), [this](const QByteArray& slice) {
        if (m_body.size() + slice.size() > KQtConfigRequest::kMaxBodyBytes)
            return false;
        m_body += slice;
        return true;
    });
    if (!taken)
        end(QNetworkReply::OperationCanceledError, QByteArray());
    return taken;
}

void KQtConfigRequestJob::onFinished()
{
    const int error = m_reply->error();
    if (m_reply->attribute(KHttpAccessManager::HeadTooLargeAttribute).toBool()) {
        end(QNetworkReply::OperationCanceledError, QByteArray());
        return;
    }
    if (error != QNetworkReply::NoError) {
        end(error, QByteArray());
        return;
    }
    // A compressed body that stops inside its stream is no configuration; the transport
    // reported no error, so it is handed over empty, which does not parse.
    if (readBody())
        end(QNetworkReply::NoError, m_decoder->isComplete() ? m_body : QByteArray());
}

void KQtConfigRequestJob::end(int error, const QByteArray& body)
{
    dropReply();
    emit finished(error, body);
}

void KQtConfigRequestJob::dropReply()
{
    if (!m_reply)
        return;
    // Deleted, not aborted: abort() reports an error of its own, and Qt complains of the second
    // when the answer's own error arrives from its network thread before the reply goes.
    m_reply->disconnect(this);
    m_reply->deleteLater();
    m_reply = nullptr;
}

#include "kqtconfigrequest.moc"
