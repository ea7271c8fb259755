#include "ktipsinput.h"

#include "kdocumentcheck.h"

#include "data/kloadingtipsutils.h"

#include "kmodule/klibrary.h"
#include "knetwork/knetworkfeatures.h"
#include "knetwork/knetworkmanager.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

namespace {

constexpr int kHttpStatusOk = 200;

// finalUrl: where the answer came from, when the path says so.
QJsonObject fetchObject(const QUrl& url, const QString& via, qint64 maxBytes, const QUrl& finalUrl)
{
    QJsonObject fetch{{QStringLiteral("url"), url.toString()},
                      {QStringLiteral("via"), via},
                      {QStringLiteral("max_bytes"), maxBytes}};
    if (!finalUrl.isEmpty())
        fetch.insert(QStringLiteral("final_url"), finalUrl.toString());
    return fetch;
}

QString statusError(const QUrl& url, int status)
{
    return QStringLiteral("%1 answered with HTTP status %2").arg(url.toString()).arg(status);
}

} // namespace

bool KTipsInput::isUrl(const QString& source)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(source).hasMatch();
}

bool KTipsInput::read(const QString& source, KTipsSource* out, QString* error)
{
    if (!isUrl(source))
        return readFile(source, out, error);
    const QUrl url(source, QUrl::StrictMode);
    if (!url.isValid()) {
        *error = QStringLiteral("%1 is not a valid URL: %2").arg(source, url.errorString());
        return false;
    }
    // As the module's loader chooses its path.
    if (kmodule::KLibrary::load(QStringLiteral("knetwork"))
        && knetwork::isSupported(QStringLiteral("download")))
        return fetchByKNetwork(url, out, error);
    return fetchByQt(url, out, error);
}

bool KTipsInput::readFile(const QString& path, KTipsSource* out, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // One byte over the largest document the module takes says enough.
    const QByteArray bytes = file.read(KDocumentCheck::maxKNetworkBytes() + 1);
    if (bytes.isNull() && file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    KTipsSource source;
    source.tooLarge = bytes.size() > KDocumentCheck::maxKNetworkBytes();
    if (!source.tooLarge)
        source.bytes = bytes;
    *out = source;
    return true;
}

bool KTipsInput::fetchByKNetwork(const QUrl& url, KTipsSource* out, QString* error)
{
    KNetworkManager manager;
    manager.setMaxBodySize(KDocumentCheck::maxKNetworkBytes());
    KNetworkReply reply;
    QEventLoop loop;
    QObject::connect(&manager, &KNetworkManager::finished, &loop,
                     [&reply, &loop](const KNetworkReply& done) {
                         reply = done;
                         loop.quit();
                     });
    manager.request(KNetworkRequest(QStringLiteral("kveskloadingtips"), pluginVersion(),
                                    QStringLiteral("config"), url));
    // The manager reports every request, also a failed or timed-out one, and never from inside
    // request().
    loop.exec();

    KTipsSource source;
    source.fetch
        = fetchObject(url, QStringLiteral("knetwork"), KDocumentCheck::maxKNetworkBytes(), QUrl());
    if (reply.getError() == KNetworkReply::BodyTooLargeError) {
        source.tooLarge = true;
        *out = source;
        return true;
    }
    if (reply.getError() != KNetworkReply::NoError) {
        *error = QStringLiteral("cannot fetch %1 through knetwork: %2")
                     .arg(url.toString(), reply.getErrorText());
        return false;
    }
    // file: has no status.
    if (reply.getHTTPStatusCode() != 0 && reply.getHTTPStatusCode() != kHttpStatusOk) {
        *error = statusError(url, reply.getHTTPStatusCode());
        return false;
    }
    source.bytes = reply.getData();
    *out = source;
    return true;
}

bool KTipsInput::fetchByQt(const QUrl& url, KTipsSource* out, QString* error)
{
    const qint64 maxBytes = KDocumentCheck::maxQtBytes();
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    bool tooLarge = false;
    bool timedOut = false;
    // The module's own check: the body stays buffered until the reply finishes.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &tooLarge, maxBytes] {
        if (reply->bytesAvailable() > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QTimer::singleShot(kQtTimeoutMs, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError networkError = reply->error();
    const QString errorText = reply->errorString();
    const QUrl finalUrl = reply->url();
    const QByteArray body
        = networkError == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    delete reply;

    KTipsSource source;
    source.fetch = fetchObject(url, QStringLiteral("qt"), maxBytes, finalUrl);
    if (tooLarge || body.size() > maxBytes) {
        source.tooLarge = true;
        *out = source;
        return true;
    }
    if (timedOut) {
        *error = QStringLiteral("%1 did not arrive within %2 s")
                     .arg(url.toString())
                     .arg(kQtTimeoutMs / 1000);
        return false;
    }
    if (status.isValid() && status.toInt() != kHttpStatusOk) {
        *error = statusError(url, status.toInt());
        return false;
    }
    if (networkError != QNetworkReply::NoError) {
        *error = QStringLiteral("cannot fetch %1: %2").arg(url.toString(), errorText);
        return false;
    }
    source.bytes = body;
    *out = source;
    return true;
}
