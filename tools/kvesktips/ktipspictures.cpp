/*
 * Helps a command get the strip's pictures and say why one is missing. Pictures come from a local
 * folder, matched by the file name in their URL, or from a loader passed in as a source, which is
 * polled until no download is pending. The explaining functions turn a loader's reason, a recorded
 * download event or a local file's problem into a sentence, in most cases with what to do about
 * it. Download failures are looked up in the events the application object has collected, so that
 * object must still exist when they are explained.
 */
#include "ktipspictures.h"

#include "pictures/ksvgpicturecheck.h"
#include "ui/ksvgpixmaprenderer.h"

#include "orvlite/kcoreapplication.h"
#include "orvlite/kdcinfoc.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QtMath>

namespace {

constexpr int kPollMs = 20;

// The download libraries' error kinds for an answer with an HTTP status outside 2xx.
constexpr int kKNetworkHttpError = 2;
constexpr int kKDownloadHttpError = 3;

QString fileNameOf(const QString& picUrl)
{
    return QUrl(picUrl, QUrl::TolerantMode).fileName(QUrl::FullyDecoded);
}

// Runs a local event loop instead of sleeping, so that events of this thread, such as network
// replies and timers, are still handled during the pause.
void wait(int msecs)
{
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

// The fields of the last failed download of url, as the loader reported it; empty for none.
QMap<QString, QString> lastFailure(const QString& url)
{
    KCoreApplication* application = KCoreApplication::instance();
    KDcInfoC* events = application ? application->getDcInfo() : nullptr;
    if (!events)
        return {};
    const QList<KDcInfoC::Event> downloads
        = events->events(QStringLiteral("doc_open_tips_picturedownload"));
    // Searched from the end, so that of several failures of one URL the last in the list is used.
    for (auto it = downloads.crbegin(); it != downloads.crend(); ++it) {
        if (it->fields.value(QStringLiteral("url")) == url
            && it->fields.value(QStringLiteral("succeed")) == QLatin1String("0"))
            return it->fields;
    }
    return {};
}

} // namespace

namespace KTipsPictures {

// Null when the name is refused, the file does not open or it is larger than kMaxBytes; a file of
// exactly that size is read. The size is tested before reading, so an oversized file is not loaded
// first.
QByteArray readLocal(const QString& dir, const QString& picUrl)
{
    const QString name = fileNameOf(picUrl);
    // A decoded "%2F" must not lead out of the folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".."))
        return QByteArray();
    QFile file(QDir(dir).filePath(name));
    if (!file.open(QIODevice::ReadOnly) || file.size() > KSvgPixmapLimits::kMaxBytes)
        return QByteArray();
    return file.readAll();
}

// Width in device-independent pixels, rounded up so that the last partial pixel has room: 101
// pixels at ratio 2 give 50.5 and so 51.
int lineWidth(const QPixmap& picture)
{
    return picture.isNull() ? 0 : qCeil(picture.width() / picture.devicePixelRatioF());
}

// The host test turns away "host/a.svg", which without a scheme parses as a mere path. QUrl
// lowercases the scheme, so "HTTPS" passes as well.
bool isWebAddress(const QString& text)
{
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Asks the source for each picture until it arrives or the reason is no longer one of the two
// pending ones. Only the pauses count towards waitMs: 50 allows rounds at 0, 20 and 40, and 0 asks
// nothing. The pictures are not returned, so the caller asks the source again afterwards.
void waitForDownloads(const Source& source, const QList<CarouselInfo>& infos, int waitMs)
{
    QList<CarouselInfo> waiting;
    for (const CarouselInfo& info : infos) {
        if (!info.picUrl.isEmpty())
            waiting.append(info);
    }
    // Later requests find the file once it is written, or "restrict" once the download failed.
    for (int waited = 0; !waiting.isEmpty() && waited < waitMs; waited += kPollMs) {
        // Counts down because removeAt() shifts the later entries, which have been visited
        // already.
        for (int index = waiting.size() - 1; index >= 0; --index) {
            const CarouselInfo& info = waiting.at(index);
            QString reason;
            const bool arrived = !source(info.picUrl, info.picSuffix, &reason).isNull();
            if (arrived
                || (reason != QLatin1String("firstdownload")
                    && reason != QLatin1String("intervallimit")))
                waiting.removeAt(index);
        }
        if (!waiting.isEmpty())
            wait(kPollMs);
    }
}

// A pending reason here means the wait ran out. "restrict" only says that an earlier download
// failed, so the recorded event is looked up for the cause; other reasons are passed on unchanged.
QString explainDownload(const QString& url, const QString& loaderReason)
{
    if (loaderReason == QLatin1String("firstdownload")
        || loaderReason == QLatin1String("intervallimit"))
        return QStringLiteral("its download did not end in time: make sure the server answers");
    if (loaderReason != QLatin1String("restrict"))
        return loaderReason;
    return explainFailure(url, lastFailure(url));
}

QString explainFailure(const QString& url, const QMap<QString, QString>& failure)
{
    if (failure.isEmpty())
        return QStringLiteral("its download failed");
    const QString description = failure.value(QStringLiteral("description"));
    const int status = failure.value(QStringLiteral("http_status_code")).toInt();
    const int error = failure.value(QStringLiteral("error_code")).toInt();
    // The two libraries number their errors differently, so the code only has meaning together
    // with "network_type": 2 is an HTTP error for "knetwork", 3 for the other.
    const int httpError = failure.value(QStringLiteral("network_type")) == QLatin1String("knetwork")
                              ? kKNetworkHttpError
                              : kKDownloadHttpError;
    QString fix;
    // Status 200 has to be tested first, or the next branch would tell the user that the URL
    // "answers HTTP 200". Here the server did answer, so the advice is about the picture itself.
    if (error == httpError && status == 200)
        fix = QStringLiteral("publish an SVG picture the strip can draw at that URL");
    else if (error == httpError)
        fix = QStringLiteral("make the URL answer with the picture (it answers HTTP %1)")
                  .arg(status);
    else if (isWebAddress(url))
        fix = QStringLiteral("make sure a server answers at that URL");
    else
        fix = QStringLiteral("give an absolute http or https URL");
    return QStringLiteral("its download failed: %1: %2").arg(description, fix);
}

// Empty when the picture can be drawn. The tests go from cheap to final: the file is readable, its
// content passes the check, and the strip's own renderer produces a pixmap, which can still fail
// after the check has passed.
QString explainLocal(const QString& dir, const QString& picUrl)
{
    const QByteArray bytes = readLocal(dir, picUrl);
    if (bytes.isNull()) {
        return QStringLiteral("no file \"%1\" of at most %2 bytes in %3")
            .arg(fileNameOf(picUrl))
            .arg(KSvgPixmapLimits::kMaxBytes)
            .arg(QDir::toNativeSeparators(dir));
    }
    const KSvgPictureCheck check = KSvgPictureCheck::run(bytes);
    if (!check.isDrawable())
        return QStringLiteral("the picture check: %1").arg(check.describe());
    if (renderSvgPixmap(bytes).isNull())
        return QStringLiteral("the strip's renderer draws nothing of it");
    return QString();
}

} // namespace KTipsPictures
