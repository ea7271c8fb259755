#include "ktipsinput.h"

#include "data/kveskloadingtipsconfigloader.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

// Nothing larger reaches the module from the service, so nothing larger is worth judging.
constexpr qint64 kMaxBytes = KVeskLoadingTipsConfigLoader::kMaxReplyBytes;
constexpr int kHttpStatusOk = 200;

QString tooLarge(const QString& source)
{
    return QStringLiteral("%1 is larger than the %2 bytes the module takes from the service")
        .arg(source)
        .arg(kMaxBytes);
}

} // namespace

bool KTipsInput::read(const QString& source, QByteArray* out, QString* error)
{
    const QUrl url(source, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("file"))
        return fetch(url, out, error);
    return readFile(source, out, error);
}

bool KTipsInput::readFile(const QString& path, QByteArray* out, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes) {
        *error = tooLarge(path);
        return false;
    }
    *out = bytes;
    return true;
}

bool KTipsInput::fetch(const QUrl& url, QByteArray* out, QString* error)
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    bool oversized = false;
    bool timedOut = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, &oversized](qint64 received, qint64 total) {
                         if (received > kMaxBytes || total > kMaxBytes) {
                             oversized = true;
                             reply->abort();
                         }
                     });
    QTimer::singleShot(kTimeoutMs, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const QString source = url.toDisplayString();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray body = reply->readAll();
    const QNetworkReply::NetworkError networkError = reply->error();
    const QString errorText = reply->errorString();
    delete reply;

    if (oversized || body.size() > kMaxBytes) {
        *error = tooLarge(source);
        return false;
    }
    if (timedOut) {
        *error = QStringLiteral("%1 did not arrive within %2 s").arg(source).arg(kTimeoutMs / 1000);
        return false;
    }
    if (status.isValid() && status.toInt() != kHttpStatusOk) {
        *error = QStringLiteral("%1 answered with HTTP status %2").arg(source).arg(status.toInt());
        return false;
    }
    if (networkError != QNetworkReply::NoError) {
        *error = QStringLiteral("cannot fetch %1: %2").arg(source, errorText);
        return false;
    }
    *out = body;
    return true;
}
