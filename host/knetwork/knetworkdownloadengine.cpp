#include "knetworkdownloadengine.h"

#include "knetworktransfer.h"

#include "ksavefile.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QNetworkReply>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <utility>

namespace {

struct Download
{
    QString fileName;
    KNetworkTransfer* transfer = nullptr; // child of the engine
};

struct CommitResult
{
    bool committed = false;
    QString errorText;
};

using CommitWatcher = QFutureWatcher<CommitResult>;

// Runs on a pool thread: the last flush and the disk sync of the commit can take many
// milliseconds. Only the file is touched here, never the manager.
CommitResult commitOnPool(QSaveFile& file)
{
    CommitResult result;
    result.committed = commitSaveFile(file);
    if (!result.committed)
        result.errorText = file.errorString();
    return result;
}

// Picture and file URLs come from remote services: a file: URL would copy a local file into the
// cache (or block on a FIFO), and other schemes reach local resources as well.
bool isDownloadable(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The temporary file beside the final path; it replaces the final path only on commit().
std::unique_ptr<QSaveFile> openSaveFile(const QString& fileName, QString* errorText)
{
    if (fileName.isEmpty()) {
        *errorText = QStringLiteral("no file name given");
        return nullptr;
    }
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        *errorText = QStringLiteral("cannot create the folder %1").arg(folder);
        return nullptr;
    }
    auto file = std::make_unique<QSaveFile>(fileName);
    if (!file->open(QIODevice::WriteOnly)) {
        *errorText = file->errorString();
        return nullptr;
    }
    return file;
}

KNetworkDownloadError errorOf(const KNetworkTransfer& transfer)
{
    const QString text = transfer.errorText();
    // Besides the kinds that name their detail, the HTTP status is given when one arrived.
    const int status = transfer.httpStatus();
    switch (transfer.outcome()) {
    case KNetworkTransfer::Outcome::Complete:
        break;
    case KNetworkTransfer::Outcome::HttpStatus:
        return {KNetworkDownloadError::HttpError, status, text};
    case KNetworkTransfer::Outcome::NetworkError:
        return {KNetworkDownloadError::NetworkError, transfer.networkError(), text};
    case KNetworkTransfer::Outcome::Timeout:
        return {KNetworkDownloadError::TimeoutError, status, text};
    case KNetworkTransfer::Outcome::TooLarge:
    case KNetworkTransfer::Outcome::HeadTooLarge:
        return {KNetworkDownloadError::TooLargeError, status, text};
    case KNetworkTransfer::Outcome::WriteError:
        return {KNetworkDownloadError::FileError, status, text};
    }
    return {};
}

} // namespace

class KNetworkDownloadEngine::Private
{
public:
    explicit Private(KNetworkDownloadEngine* owner)
        : q(owner)
    {
    }

    ~Private()
    {
        // Silent; each sink drops its temporary file.
        const auto running = downloads;
        downloads.clear();
        for (const Download& download : running)
            delete download.transfer;
    }

    void onEnded(quint64 serial);
    void commit(const QString& fileName, quint64 serial, std::unique_ptr<QIODevice> sink,
                int httpStatus);
    void onCommitted(CommitWatcher* watcher, const QString& fileName, quint64 serial,
                     int httpStatus);
    void report(quint64 serial, const KNetworkDownloadError& error, const QString& savedFileName);

    KNetworkDownloadEngine* q;
    QHash<quint64, Download> downloads; // by serial, under way
    quint64 lastSerial = 0;
    KNetworkTransfer::Bounds bounds;
};

void KNetworkDownloadEngine::Private::onEnded(quint64 serial)
{
    const Download download = downloads.take(serial);
    KNetworkTransfer* transfer = download.transfer;
    // Taken now, so that the temporary file is committed or gone before anyone hears of it.
    std::unique_ptr<QIODevice> sink = transfer->takeSink();
    const KNetworkDownloadError error = errorOf(*transfer);
    const int httpStatus = transfer->httpStatus();
    // We are inside the transfer's own signal: it may only go later.
    transfer->deleteLater();
    if (error.getError() != KNetworkDownloadError::NoError) {
        sink.reset();
        report(serial, error, QString());
        return;
    }
    commit(download.fileName, serial, std::move(sink), httpStatus);
}

// The file is committed off this thread; finished() follows only once it is in place (or the
// commit failed and the old file stayed), since the receiver may read it at once.
void KNetworkDownloadEngine::Private::commit(const QString& fileName, quint64 serial,
                                             std::unique_ptr<QIODevice> sink, int httpStatus)
{
    std::shared_ptr<QSaveFile> file(static_cast<QSaveFile*>(sink.release()));
    // Touched by the pool thread alone from now on. Whichever side lets go of it last deletes it,
    // which after the commit touches no file.
    file->moveToThread(nullptr);
    // A child of the engine: when the engine goes first, the commit still completes on the
    // pool and only its report goes with the watcher.
    auto* watcher = new CommitWatcher(q);
    QObject::connect(watcher, &CommitWatcher::finished, q,
                     [this, watcher, fileName, serial, httpStatus] {
                         onCommitted(watcher, fileName, serial, httpStatus);
                     });
    watcher->setFuture(QtConcurrent::run([file] { return commitOnPool(*file); }));
}

void KNetworkDownloadEngine::Private::onCommitted(CommitWatcher* watcher, const QString& fileName,
                                                  quint64 serial, int httpStatus)
{
    const CommitResult result = watcher->result();
    // We are inside the watcher's own signal.
    watcher->deleteLater();
    if (result.committed)
        report(serial, {}, fileName);
    else
        report(serial, {KNetworkDownloadError::FileError, httpStatus, result.errorText}, QString());
}

void KNetworkDownloadEngine::Private::report(quint64 serial, const KNetworkDownloadError& error,
                                             const QString& savedFileName)
{
    // Queued, so that finished() never comes from inside request() or abort(), and a receiver
    // may destroy the engine; a destroyed engine drops what it had not yet delivered.
    KNetworkDownloadEngine* engine = q;
    QMetaObject::invokeMethod(
        engine,
        [engine, serial, error, savedFileName] {
            emit engine->finished(serial, error, savedFileName);
        },
        Qt::QueuedConnection);
}

KNetworkDownloadEngine::KNetworkDownloadEngine(QObject* parent)
    : QObject(parent)
    , d(new Private(this))
{
}

// Under-way downloads end without finished(): their temporary files are removed.
KNetworkDownloadEngine::~KNetworkDownloadEngine() = default;

quint64 KNetworkDownloadEngine::request(const QUrl& url, const QString& fileName)
{
    const quint64 serial = ++d->lastSerial;
    if (!isDownloadable(url)) {
        d->report(serial,
                  {KNetworkDownloadError::NetworkError, QNetworkReply::ProtocolUnknownError,
                   QStringLiteral("only http and https URLs are downloaded, not \"%1\"")
                       .arg(url.scheme())},
                  QString());
        return serial;
    }
    QString errorText;
    std::unique_ptr<QSaveFile> file = openSaveFile(fileName, &errorText);
    if (!file) {
        d->report(serial, {KNetworkDownloadError::FileError, 0, errorText}, QString());
        return serial;
    }
    auto* transfer = new KNetworkTransfer(std::move(file), this);
    d->downloads.insert(serial, {fileName, transfer});
    connect(transfer, &KNetworkTransfer::ended, this, [this, serial] { d->onEnded(serial); });
    transfer->start(url, d->bounds);
    return serial;
}

void KNetworkDownloadEngine::abort(quint64 serial)
{
    const auto it = d->downloads.constFind(serial);
    if (it == d->downloads.constEnd())
        return;
    const Download download = *it;
    d->downloads.erase(it);
    // Deleting the transfer aborts its reply and drops the temporary file.
    delete download.transfer;
    d->report(serial, {KNetworkDownloadError::AbortedError, 0, QStringLiteral("aborted")},
              QString());
}

void KNetworkDownloadEngine::setTransferTimeout(int msecs)
{
    d->bounds.setTimeout(msecs);
}

void KNetworkDownloadEngine::setTransferDeadline(int msecs)
{
    d->bounds.setDeadline(msecs);
}

void KNetworkDownloadEngine::setMaxBodySize(qint64 bytes)
{
    d->bounds.setMaxBytes(bytes);
}
