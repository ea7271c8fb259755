#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// One element of "data"."items" as the reply parse reads it, with QJsonValue's conversions: a
// member that is missing or of another type reads as 0 or as a null string, an "app" that is
// not an array as no applications. An element that is not an object reads as all of these.
struct KConfigReplyItem
{
    int id = 0;
    int type = 0;
    int listOrder = 0;
    QString title;
    QString url;
    QString startTime;
    QString endTime;
    QString picUrl;
    QString picId;
    // One per element of "app", in order; null for an element that is not a string.
    QVector<QString> apps;
};
Q_DECLARE_TYPEINFO(KConfigReplyItem, Q_MOVABLE_TYPE);

// What the reply parse takes from a server reply document: "code", "data"."ver_hash" and the
// items, in document order. A plain value, filled by one of the two readers below.
struct KConfigReply
{
    int code = 0;
    QString verHash;
    QVector<KConfigReplyItem> items;
};

// The document through QJsonDocument: false when it is not a JSON object, reply untouched.
bool readConfigReplyByQt(const QByteArray& data, KConfigReply* reply);

// The same result straight from the bytes, for the documents the service sends (see
// kconfigreplyreader.cpp); false, reply untouched, for anything it leaves to
// readConfigReplyByQt, malformed documents included.
bool readConfigReplyFast(const QByteArray& data, KConfigReply* reply);

// The fast reader where it answers, else QJsonDocument's.
bool readConfigReply(const QByteArray& data, KConfigReply* reply);
