/*
 * Reads a server reply into a KConfigReply, from the raw bytes where possible and through a
 * QJsonDocument tree otherwise. Both readers fill a local value and move it out only at the end,
 * so the second attempt never meets leftovers of the first.
 */
#include "kconfigreply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool readConfigReplyByQt(const QByteArray& data, KConfigReply* reply)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    // A syntax error leaves a null document, so this one test covers malformed input and a
    // top-level array alike.
    if (!document.isObject())
        return false;
    const QJsonObject root = document.object();
    KConfigReply read;
    read.code = root.value(QLatin1String("code")).toInt();
    // A missing "data" becomes an empty object, not a failure: {"code":5} returns true with code 5
    // and no items.
    const QJsonObject payload = root.value(QLatin1String("data")).toObject();
    read.verHash = payload.value(QLatin1String("ver_hash")).toString();
    const QJsonArray items = payload.value(QLatin1String("items")).toArray();
    read.items.reserve(items.size());
    for (const QJsonValue& value : items) {
        const QJsonObject object = value.toObject();
        KConfigReplyItem item;
        item.id = object.value(QLatin1String("id")).toInt();
        item.type = object.value(QLatin1String("type")).toInt();
        item.title = object.value(QLatin1String("title")).toString();
        item.url = object.value(QLatin1String("url")).toString();
        item.startTime = object.value(QLatin1String("start_time")).toString();
        item.endTime = object.value(QLatin1String("end_time")).toString();
        item.listOrder = object.value(QLatin1String("list_order")).toInt();
        item.picUrl = object.value(QLatin1String("pic_url")).toString();
        item.picId = object.value(QLatin1String("pic_id")).toString();
        const QJsonArray apps = object.value(QLatin1String("app")).toArray();
        item.apps.reserve(apps.size());
        for (const QJsonValue& app : apps)
            item.apps.append(app.toString());
        // An element that is no object still takes its place: [7, {"id":3}] gives two items, with
        // ids 0 and 3.
        read.items.append(item);
    }
    *reply = std::move(read);
    return true;
}

bool readConfigReply(const QByteArray& data, KConfigReply* reply)
{
    return readConfigReplyFast(data, reply) || readConfigReplyByQt(data, reply);
}
