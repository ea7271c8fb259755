/*
 * Prepares the files and settings that a tips helper reads, and reads back what the code under
 * test produced. A test writes a cache, a default document, pictures or single settings first,
 * then calls makeReady(), which starts the helper and waits for its signal. Settings and files are
 * shared state on disk, so they last until something overwrites or removes them. Recorded events
 * and the shape of a box layout can then be turned into plain lists to compare.
 */
#include "tipsfixture.h"

#include "data/kloadingtipssettings.h"
#include "data/kloadingtipsutils.h"
#include "data/kveskloadingtipshelper.h"

#include "orvlite/kcoreapplication.h"
#include "orvlite/kxloggerlite.h"

#include <QBoxLayout>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QWidget>

namespace TipsFixture {

namespace {

// A cached configuration is taken at once; the default document only after a reply, which
// comes from loopback within this.
constexpr int kReadyTimeoutMs = 10000;

QString defaultDocumentPath()
{
    return moduleDirectory() + QLatin1String("/res/loadingtips_default.json");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // Missing parent folders are created first, since opening a file for writing does not make
    // them. An existing file is replaced, and a short write counts as failure.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(bytes) == bytes.size();
}

} // namespace

QString stamp(qint64 secondsFromNow)
{
    return QDateTime::currentDateTime()
        .addSecs(secondsFromNow)
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

Item skillTip(int id, const QString& title, int listOrder)
{
    Item item;
    item.id = id;
    item.type = 1;
    item.title = title;
    item.listOrder = listOrder;
    return item;
}

// The id doubles as the list order, so entries sort in the order of their ids.
Item entry(int id, const QString& title, const QString& url)
{
    Item item;
    item.id = id;
    item.title = title;
    item.url = url;
    item.listOrder = id;
    return item;
}

QList<Item> entries(const QStringList& titles)
{
    QList<Item> items;
    // Ids start at 1: the titles "a" and "b" become entries 1 and 2, with list orders 1 and 2.
    for (int i = 0; i < titles.size(); ++i)
        items << entry(i + 1, titles.at(i));
    return items;
}

bool writeCache(const QList<Item>& items)
{
    QJsonArray array;
    for (const Item& item : items) {
        array.append(QJsonObject{
            {QStringLiteral("id"), item.id},
            {QStringLiteral("type"), item.type},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("url"), item.url},
            {QStringLiteral("start_time"), item.startTime},
            {QStringLiteral("end_time"), item.endTime},
            {QStringLiteral("list_order"), item.listOrder},
            {QStringLiteral("app"), QJsonArray::fromStringList(item.apps)},
            {QStringLiteral("pic_url"), item.picUrl},
            {QStringLiteral("pic_id"), item.picId},
        });
    }
    const QJsonObject reply{
        {QStringLiteral("code"), 200},
        {QStringLiteral("msg"), QStringLiteral("ok")},
        {QStringLiteral("data"),
         QJsonObject{{QStringLiteral("ver_hash"), QStringLiteral("fixture")},
                     {QStringLiteral("items"), array}}},
    };
    // A cache goes with a fetch date of now, so that it counts as recent. This overwrites a date
    // set earlier, so a test that wants another one must set it after this call.
    setSetting(KLoadingTipsSettings::kUpdateDate, QDateTime::currentDateTime());
    return writeFile(configCacheFilePath(), QJsonDocument(reply).toJson());
}

bool writeDefaultDocument(const QList<QPair<QString, QStringList>>& groups)
{
    QJsonArray data;
    for (const auto& group : groups) {
        QJsonArray tips;
        for (const QString& text : group.second) {
            tips.append(
                QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("url"), QString()}});
        }
        data.append(QJsonObject{{QStringLiteral("appName"), group.first},
                                {QStringLiteral("skillTips"), tips}});
    }
    return writeFile(defaultDocumentPath(),
                     QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson());
}

void removeDefaultDocument()
{
    QFile::remove(defaultDocumentPath());
}

void setRequestUrl(const QString& url)
{
    setSetting(KLoadingTipsSettings::kRequestUrl, url);
}

// The store is opened anew for each call and synced, so the value is in storage before a helper
// reads it.
void setSetting(const QString& name, const QVariant& value)
{
    QSettings settings(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPath),
                       KLoadingTipsSettings::format());
    settings.setValue(name, value);
    settings.sync();
}

bool writeCachedPicture(const QString& url, const QString& suffix, const QByteArray& bytes)
{
    // The file is named by the hex MD5 of the URL. The dot is added below, so `suffix` comes
    // without one, as in "svg".
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
    const QString path = pluginDataDirectory() + QDir::separator() + QLatin1String("onlinePicture")
                         + QDir::separator() + key + QLatin1Char('.') + suffix;
    return writeFile(path, bytes);
}

bool makeReady(KVeskLoadingTipsHelper* helper)
{
    // The spy must exist before initConfig(), which may emit the signal before it returns. wait()
    // sees only later emissions, so the count is checked first.
    QSignalSpy ready(helper, &KVeskLoadingTipsHelper::sigReady);
    helper->initConfig();
    return ready.count() == 1 || ready.wait(kReadyTimeoutMs);
}

// Without an application or its event collector the list is empty, which looks the same as no
// event of that name.
QList<KDcInfoC::Event> events(const QString& name)
{
    KCoreApplication* app = KCoreApplication::instance();
    return app && app->getDcInfo() ? app->getDcInfo()->events(name) : QList<KDcInfoC::Event>();
}

void clearEvents()
{
    KCoreApplication* app = KCoreApplication::instance();
    if (app && app->getDcInfo())
        app->getDcInfo()->clear();
}


// Describes each item as text, in layout order, so that a whole layout can be compared as a list
// of strings. Nested box layouts are described by recursion.
QStringList layoutShape(const QBoxLayout* layout)
{
    QStringList shape;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        const QString factor = QString::number(layout->stretch(i));
        if (QSpacerItem* spacer = item->spacerItem()) {
            // addStretch(1) makes an expanding spacer and gives "stretch:1", while addSpacing(8)
            // makes a fixed one and gives "spacing:8". A fixed spacer has its size in the layout's
            // direction and 0 in the other, so the larger of the two fits rows and columns alike.
            if (spacer->expandingDirections() != Qt::Orientations())
                shape << QStringLiteral("stretch:") + factor;
            else
                shape << QStringLiteral("spacing:")
                             + QString::number(
                                 qMax(spacer->sizeHint().width(), spacer->sizeHint().height()));
        } else if (QWidget* widget = item->widget()) {
            // Class, stretch factor and alignment bits in hex: a QLabel added with factor 0 and
            // Qt::AlignCenter gives "widget:QLabel:0:0x84".
            shape << QStringLiteral("widget:%1:%2:0x%3")
                         .arg(QString::fromLatin1(widget->metaObject()->className()), factor,
                              QString::number(int(item->alignment()), 16));
        } else if (auto* box = qobject_cast<QBoxLayout*>(item->layout())) {
            // Only box layouts are followed; a nested layout of another kind adds nothing, so the
            // list can be shorter than the layout's count.
            shape << QStringLiteral("layout:%1:[%2]")
                         .arg(factor, layoutShape(box).join(QLatin1Char(',')));
        }
    }
    return shape;
}

} // namespace TipsFixture
