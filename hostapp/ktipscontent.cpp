/*
 * Loads the compiled-in sample and then answers from memory. load() parses the document and files
 * each picture and page under its request path; configuration() builds a new document for each
 * call, and file() looks a path up. load() has to succeed first, since until then there are no
 * tips and no files to give out.
 */
#include "ktipscontent.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

const QString KTipsContent::kConfigurationPath = QStringLiteral("/client/loading");
const QString KTipsContent::kSampleBaseUrl = QStringLiteral("https://tips.kvesk.example");

namespace {

const QString kRoot = QStringLiteral(":/hostcontent");

bool readResource(const QString& path, QByteArray* out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *out = file.readAll();
    return true;
}

} // namespace

bool KTipsContent::load(QString* error)
{
    // The resource lives in a static library: register it explicitly, the linker would
    // otherwise drop its initialiser.
    Q_INIT_RESOURCE(hostcontent);

    QByteArray json;
    if (!readResource(kRoot + QLatin1String("/loading.json"), &json)) {
        *error = QStringLiteral("the sample configuration is missing from the resources");
        return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) {
        *error = QStringLiteral("the sample configuration is not a JSON object");
        return false;
    }

    // Collected in a local map and moved to the members only after everything was read, so a
    // failed load leaves the object unchanged.
    QMap<QString, File> files;
    const struct
    {
        const char* folder;
        const char* contentType;
    } kinds[] = {{"pictures", "image/svg+xml"}, {"help", "text/html; charset=utf-8"}};
    for (const auto& kind : kinds) {
        const QString folder = kRoot + QLatin1Char('/') + QLatin1String(kind.folder);
        QDirIterator it(folder, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            File file;
            if (!readResource(path, &file.body)) {
                *error = QStringLiteral("cannot read %1").arg(path);
                return false;
            }
            file.contentType = kind.contentType;
            // The key is the path without the resource root: ":/hostcontent/help/a.html" is stored
            // as "/help/a.html".
            files.insert(path.mid(kRoot.size()), file);
        }
    }

    m_document = document.object();
    // Hashed over the raw bytes, so even a change of white space gives a new version. The first 16
    // of the 32 hex digits are kept.
    m_versionHash = QString::fromLatin1(
        QCryptographicHash::hash(json, QCryptographicHash::Md5).toHex().left(16));
    m_files = files;
    return true;
}

QByteArray KTipsContent::configuration(const QString& baseUrl, const QDateTime& now) const
{
    // toObject() and toArray() give copies, so edits do not reach m_document; each changed level
    // must be inserted into its parent again, from the item up to the document.
    QJsonObject data = m_document.value(QLatin1String("data")).toObject();
    const QJsonArray sampleItems = data.value(QLatin1String("items")).toArray();
    QJsonArray items;
    for (const QJsonValue& value : sampleItems) {
        QJsonObject item = value.toObject();
        for (const QString& key : {QStringLiteral("url"), QStringLiteral("pic_url")}) {
            const QString link = item.value(key).toString();
            // The slash belongs to the match, so a longer host name that merely begins with the
            // sample address is not rewritten. The sample address followed by "/help/a.html"
            // becomes baseUrl followed by "/help/a.html"; missing or foreign links stay as they
            // are.
            if (link.startsWith(kSampleBaseUrl + QLatin1Char('/')))
                item.insert(key, QString(baseUrl + link.mid(kSampleBaseUrl.size())));
        }
        items.append(item);
    }
    data.insert(QStringLiteral("items"), items);
    data.insert(QStringLiteral("ver_hash"), m_versionHash);

    QJsonObject document = m_document;
    document.insert(QStringLiteral("data"), data);
    document.insert(QStringLiteral("time"), now.toSecsSinceEpoch());
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

bool KTipsContent::file(const QString& path, File* out) const
{
    // The match is exact, including case and the leading slash; for an unknown path, out is not
    // touched.
    const auto it = m_files.constFind(path);
    if (it == m_files.constEnd())
        return false;
    *out = it.value();
    return true;
}
