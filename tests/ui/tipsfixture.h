#pragma once

#include "kvesktestenv.h"

#include "orvlite/kdcinfoc.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class KVeskLoadingTipsHelper;
class QBoxLayout;

// Tips data for the strip's tests, fed through a real coordinator: a configuration cache that
// the coordinator takes at once, or the default document beside the test program (its module
// directory), reached when the configuration service on loopback fails.
namespace TipsFixture {

// "yyyy-MM-dd hh:mm:ss" for now plus the given seconds, local time.
QString stamp(qint64 secondsFromNow);

// One item of a configuration reply. A loading information entry valid from yesterday to
// tomorrow unless told otherwise.
struct Item
{
    int id = 1;
    int type = 2;
    QString title;
    QString url;
    QString startTime = stamp(-86400);
    QString endTime = stamp(86400);
    int listOrder = 1;
    QString picUrl;
    QString picId;
    QStringList apps{QStringLiteral("document")};
};
Item skillTip(int id, const QString& title, int listOrder);
// A loading information entry ordered by its id.
Item entry(int id, const QString& title, const QString& url = QString());
// Entries with the ids 1, 2, … in this order.
QList<Item> entries(const QStringList& titles);

// Writes the reply as the configuration cache and marks it fresh, so initConfig() takes it.
bool writeCache(const QList<Item>& items);
// Groups of the default document: application name and tip texts.
bool writeDefaultDocument(const QList<QPair<QString, QStringList>>& groups);
void removeDefaultDocument();
// Where the configuration service lives ("request_url").
void setRequestUrl(const QString& url);
void setSetting(const QString& name, const QVariant& value);

// The picture loader's cache file for a picture URL, written with the given bytes.
bool writeCachedPicture(const QString& url, const QString& suffix, const QByteArray& bytes);

// Starts loading and waits for the coordinator's sigReady().
bool makeReady(KVeskLoadingTipsHelper* helper);

QList<KDcInfoC::Event> events(const QString& name);
void clearEvents();
// Lines of this module in the host log since the last clear.
using KveskTestEnv::moduleLines;

// A box layout as text, item by item: "stretch:<factor>", "spacing:<length>",
// "widget:<class>:<factor>:<alignment>", "layout:<factor>:[<items>]".
QStringList layoutShape(const QBoxLayout* layout);

} // namespace TipsFixture
