/*
 * Turns a command's source into the document's bytes, from disk or through a download that blocks
 * until it is done. read() chooses between the two by the scheme test alone, and each path fills a
 * KTipsSource of its own that reaches the caller only on success. A document over the size limit
 * counts as such a success, with tooLarge set and no bytes, so the caller can reject it rather
 * than call it unreadable.
 */
#include "ktipsinput.h"

#include "kdocumentcheck.h"

#include "data/kloadingtipsutils.h"

#include "knetwork/knetworkmanager.h"

#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>

namespace {

constexpr int kHttpStatusOk = 200;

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
    return fetchByKNetwork(url, out, error);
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
    // An empty result can come from an empty file as well as from a failed read. Only the file's
    // error tells them apart, so an empty file passes as an empty document.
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
    // The reply is copied out because it is read after the loop has ended, when the signal's
    // argument may be gone.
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
    source.fetch = QJsonObject{{QStringLiteral("url"), url.toString()},
                               {QStringLiteral("via"), QStringLiteral("knetwork")},
                               {QStringLiteral("max_bytes"), KDocumentCheck::maxKNetworkBytes()}};
    // Tested before the general error: a body over the limit says something about the document,
    // not that the fetch failed.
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
        *error = QStringLiteral("%1 answered with HTTP status %2")
                     .arg(url.toString())
                     .arg(reply.getHTTPStatusCode());
        return false;
    }
    source.bytes = reply.getData();
    *out = source;
    return true;
}
