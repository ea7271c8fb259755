/*
 * Feeds one input to the module's parsers, SVG check or renderer and holds the outcome against a
 * second reading or fixed limits. Each check returns an empty string when its rules hold and
 * otherwise describes the first violation; malformed input that a parser rejects is no failure by
 * itself. Expected record counts come from a separate walk over the document with Qt's JSON
 * classes, so a loader's mistake cannot slip into the expectation. Checks that need a loader make
 * a new one, so no records carry over between inputs.
 */
#include "kfuzzchecks.h"

#include "data/kconfigreply.h"
#include "data/kveskloadingtipsconfigloader.h"
#include "pictures/kpicturesuffix.h"
#include "pictures/ksvgpicturecheck.h"
#include "ui/ksvgpixmaprenderer.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPixmap>
#include <QtMath>

#include <memory>

namespace {

constexpr int kTypeSkill = 1;
constexpr int kTypeLoading = 2;
const QString kApp = QStringLiteral("document");

// Records per application and type, read from the document independently of the loader.
using RecordCounts = QMap<QString, int>;

void countRecords(const QByteArray& data, RecordCounts* skill, RecordCounts* loading)
{
    // A missing member or one of the wrong kind reads as an empty object or array, so an odd
    // document yields no counts instead of an error.
    const QJsonArray items = QJsonDocument::fromJson(data)
                                 .object()
                                 .value(QLatin1String("data"))
                                 .toObject()
                                 .value(QLatin1String("items"))
                                 .toArray();
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const int type = item.value(QLatin1String("type")).toInt();
        // A missing or non-numeric type reads as 0, which matches neither constant, so that record
        // is left out.
        RecordCounts* counts = type == kTypeSkill     ? skill
                               : type == kTypeLoading ? loading
                                                      : nullptr;
        if (!counts)
            continue;
        const QJsonArray apps = item.value(QLatin1String("app")).toArray();
        // A record counts once for each entry in its app list, repeated ones included: document,
        // pdf, document adds 2 to document and 1 to pdf.
        for (const QJsonValue& app : apps)
            ++(*counts)[app.toString()];
    }
}

QString checkList(const QList<CarouselInfo>& list, const QString& app, int type, int expected)
{
    // Size comes first, so a lost or doubled record is reported with both numbers; after that each
    // record must carry the application and type it is filed under.
    if (list.size() != expected) {
        return QStringLiteral("%1 records of type %2 under \"%3\", the document has %4")
            .arg(list.size())
            .arg(type)
            .arg(app)
            .arg(expected);
    }
    for (const CarouselInfo& info : list) {
        if (info.app != app || info.type != type)
            return QStringLiteral("a record of \"%1\" type %2 filed under \"%3\" type %4")
                .arg(info.app)
                .arg(info.type)
                .arg(app)
                .arg(type);
    }
    return QString();
}

// Accepts up to 10 ASCII letters and digits, the empty string included. Plain range comparisons
// keep out letters of other scripts, which QChar's own letter test would let in; "svg" passes,
// "a/b" and "s.vg" do not.
bool isSafeSuffix(const QString& suffix)
{
    if (suffix.size() > 10)
        return false;
    for (const QChar c : suffix) {
        const ushort u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')))
            return false;
    }
    return true;
}

QString shown(const QString& text)
{
    // Null is written without quotes, so a message can tell it from an empty string, which appears
    // as a pair of quotes.
    return text.isNull() ? QStringLiteral("null") : QLatin1Char('"') + text + QLatin1Char('"');
}

// The first field in which two readings of a reply differ.
class FirstDifference
{
public:
    // Once m_text is set, further calls change nothing, so callers can compare field after field
    // without checking in between.
    void compare(const QString& what, int fast, int qt)
    {
        if (m_text.isEmpty() && fast != qt)
            m_text = QStringLiteral("%1: fast %2, Qt %3").arg(what).arg(fast).arg(qt);
    }
    void compare(const QString& what, const QString& fast, const QString& qt)
    {
        // Qt's comparison treats null and empty strings as equal, so nullness is compared
        // separately.
        if (m_text.isEmpty() && (fast != qt || fast.isNull() != qt.isNull()))
            m_text = QStringLiteral("%1: fast %2, Qt %3").arg(what, shown(fast), shown(qt));
    }
    void compare(int index, const KConfigReplyItem& fast, const KConfigReplyItem& qt)
    {
        const QString at = QStringLiteral("item %1 ").arg(index);
        compare(at + QLatin1String("id"), fast.id, qt.id);
        compare(at + QLatin1String("type"), fast.type, qt.type);
        compare(at + QLatin1String("list_order"), fast.listOrder, qt.listOrder);
        compare(at + QLatin1String("title"), fast.title, qt.title);
        compare(at + QLatin1String("url"), fast.url, qt.url);
        compare(at + QLatin1String("start_time"), fast.startTime, qt.startTime);
        compare(at + QLatin1String("end_time"), fast.endTime, qt.endTime);
        compare(at + QLatin1String("pic_url"), fast.picUrl, qt.picUrl);
        compare(at + QLatin1String("pic_id"), fast.picId, qt.picId);
        compare(at + QLatin1String("app count"), fast.apps.size(), qt.apps.size());
        // Differing app counts have already set m_text, which keeps the loop from starting; so
        // index i is in range for both lists.
        for (int i = 0; m_text.isEmpty() && i < fast.apps.size(); ++i)
            compare(at + QStringLiteral("app %1").arg(i), fast.apps.at(i), qt.apps.at(i));
    }
    QString text() const { return m_text; }

private:
    QString m_text;
};

} // namespace

namespace KFuzzChecks {

QString configReplyAgreement(const QByteArray& data)
{
    KConfigReply fast;
    // The fast reader may decline a document, and that counts as agreement. Only when it answers
    // is it held to Qt's reading.
    if (!readConfigReplyFast(data, &fast))
        return QString();
    KConfigReply qt;
    if (!readConfigReplyByQt(data, &qt))
        return QStringLiteral("the fast reader answered for a document Qt rejects");
    FirstDifference difference;
    difference.compare(QStringLiteral("code"), fast.code, qt.code);
    difference.compare(QStringLiteral("ver_hash"), fast.verHash, qt.verHash);
    difference.compare(QStringLiteral("item count"), fast.items.size(), qt.items.size());
    // Relies on the item count comparison just above in the same way: with unequal counts the text
    // is set and no item is accessed.
    for (int i = 0; difference.text().isEmpty() && i < fast.items.size(); ++i)
        difference.compare(i, fast.items.at(i), qt.items.at(i));
    return difference.text();
}

QString configReply(const QByteArray& data)
{
    const QString disagreement = configReplyAgreement(data);
    if (!disagreement.isEmpty())
        return disagreement;
    const auto loader = std::make_unique<KVeskLoadingTipsConfigLoader>(nullptr);
    const bool parsed = loader->parseConfigReply(data);
    CarouselInfoTable skill;
    // Fetched before parsed is looked at, as both outcomes need it: a rejected reply must have
    // left no skill records, an accepted one must match the document.
    const bool hasSkill = loader->getSkillInfos(skill);
    if (!parsed) {
        QList<CarouselInfo> loading;
        if (hasSkill || loader->getLoadingInfos(loading, kApp))
            return QStringLiteral("a rejected reply left records in the tables");
        return QString();
    }

    RecordCounts skillCounts;
    RecordCounts loadingCounts;
    countRecords(data, &skillCounts, &loadingCounts);
    // Both directions count: records without a source in the document fail just like records that
    // went missing.
    if (hasSkill != !skillCounts.isEmpty())
        return QStringLiteral("skill table filled %1, document has skill records %2")
            .arg(hasSkill)
            .arg(!skillCounts.isEmpty());
    // QMap gives the counted names in ascending order, so the table has to list the same names in
    // that order.
    if (skill.keys() != skillCounts.keys())
        return QStringLiteral("skill table keys differ from the document's applications");
    for (auto it = skill.constBegin(); it != skill.constEnd(); ++it) {
        // The keys are known to match here, so value() finds a real count and does not fall back
        // to 0.
        const QString failure
            = checkList(it.value(), it.key(), kTypeSkill, skillCounts.value(it.key()));
        if (!failure.isEmpty())
            return failure;
    }
    // Loading records are fetched one application at a time, so this goes by the names found in
    // the document; each of them must have a list of the counted length.
    for (auto it = loadingCounts.constBegin(); it != loadingCounts.constEnd(); ++it) {
        QList<CarouselInfo> loading;
        if (!loader->getLoadingInfos(loading, it.key()))
            return QStringLiteral("no loading records under \"%1\"").arg(it.key());
        const QString failure = checkList(loading, it.key(), kTypeLoading, it.value());
        if (!failure.isEmpty())
            return failure;
    }
    return QString();
}

QString defaultConfig(const QByteArray& data)
{
    const auto loader = std::make_unique<KVeskLoadingTipsConfigLoader>(nullptr);
    // A rejected default configuration passes; the rules below apply to accepted ones only.
    if (!loader->parseDefaultConfig(data))
        return QString();
    // The later group of an application wins, so the tips of each name are those of its last
    // group.
    QMap<QString, int> expected;
    const QJsonArray groups
        = QJsonDocument::fromJson(data).object().value(QLatin1String("data")).toArray();
    for (const QJsonValue& group : groups) {
        const QJsonObject object = group.toObject();
        // insert replaces the count of a name seen before: a group of 3 tips followed by one of 5
        // for the same name leaves 5.
        expected.insert(object.value(QLatin1String("appName")).toString(),
                        object.value(QLatin1String("skillTips")).toArray().size());
    }
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        QList<CarouselInfo> tips;
        // A name whose last group has no tips is still expected with 0, so the loader must answer
        // for it with an empty list.
        if (!loader->getDefaultSkillTips(tips, it.key()))
            return QStringLiteral("no default tips list under \"%1\"").arg(it.key());
        if (tips.size() != it.value())
            return QStringLiteral("%1 default tips under \"%2\", its last group has %3")
                .arg(tips.size())
                .arg(it.key())
                .arg(it.value());
        for (const CarouselInfo& tip : qAsConst(tips)) {
            // Each default tip must have the id -1 and the skill type, besides the application of
            // its group.
            if (tip.app != it.key() || tip.id != -1 || tip.type != 1)
                return QStringLiteral("a default tip of \"%1\" filed under \"%2\"")
                    .arg(tip.app, it.key());
        }
    }
    return QString();
}

QString pictureSuffix(const QByteArray& data)
{
    // Invalid UTF-8 turns into replacement characters, so arbitrary bytes still give a usable
    // string.
    const QString picUrl = QString::fromUtf8(data);
    const QString direct = safePictureSuffix(picUrl);
    // The filter may return its input unchanged or nothing, but no trimmed or repaired form: for
    // "svg?" both "svg" and "svg?" are failures, and only an empty result passes.
    if (!isSafeSuffix(direct) || (!direct.isEmpty() && direct != picUrl))
        return QStringLiteral("unsafe suffix \"%1\" made of \"%2\"").arg(direct, picUrl);

    // The second round lets the loader derive the suffix, from a minimal reply whose single
    // loading record has the input as pic_url. Qt's writer escapes the string, so the reply is
    // well formed whatever the input, and a rejection counts as a failure.
    QJsonObject item;
    item.insert(QStringLiteral("type"), kTypeLoading);
    item.insert(QStringLiteral("app"), QJsonArray{kApp});
    item.insert(QStringLiteral("pic_url"), picUrl);
    QJsonObject payload;
    payload.insert(QStringLiteral("items"), QJsonArray{item});
    QJsonObject root;
    root.insert(QStringLiteral("code"), 200);
    root.insert(QStringLiteral("data"), payload);

    const auto loader = std::make_unique<KVeskLoadingTipsConfigLoader>(nullptr);
    if (!loader->parseConfigReply(QJsonDocument(root).toJson(QJsonDocument::Compact)))
        return QStringLiteral("a well-formed reply was rejected");
    QList<CarouselInfo> records;
    // One item that names one application must give exactly one record.
    if (!loader->getLoadingInfos(records, kApp) || records.size() != 1)
        return QStringLiteral("the reply's one record is missing");
    const QString derived = records.first().picSuffix;
    // It is taken from the last segment of the path: it never spans a folder.
    if (derived.contains(QLatin1Char('/')))
        return QStringLiteral("derived suffix \"%1\" holds a separator").arg(derived);
    // The derived suffix goes through the same filter and has to meet the same rule as the direct
    // input: unchanged or empty.
    const QString safe = safePictureSuffix(derived);
    if (!isSafeSuffix(safe) || (!safe.isEmpty() && safe != derived))
        return QStringLiteral("unsafe suffix \"%1\" made of \"%2\"").arg(safe, derived);
    return QString();
}

QString svgPixmap(const QByteArray& data)
{
    const QPixmap pixmap = renderSvgPixmap(data);
    // A null pixmap means the renderer refused the data, which is a valid answer for any input.
    if (pixmap.isNull())
        return QString();
    // Reached only with a drawn pixmap, so input above the bound is a failure here; refusing it
    // would have been correct.
    if (data.size() > KSvgPixmapLimits::kMaxBytes)
        return QStringLiteral("%1 bytes rendered beyond the bound").arg(data.size());
    // kMaxSide is scaled because width() and height() count device pixels; without an application
    // object the ratio is 1. Rounding up admits a partly covered last pixel: a bound of 101 at
    // ratio 1.5 allows 152.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const int maxSide = qCeil(KSvgPixmapLimits::kMaxSide * dpr);
    if (pixmap.width() > maxSide || pixmap.height() > maxSide)
        return QStringLiteral("a %1x%2 pixmap beyond the side bound")
            .arg(pixmap.width())
            .arg(pixmap.height());
    return QString();
}

QString svgCheck(const QByteArray& data)
{
    const KSvgPictureCheck check = KSvgPictureCheck::run(data);
    // A refusal must come with empty drawable bytes, so that a caller who skips isDrawable() has
    // nothing to draw.
    if (!check.isDrawable())
        return check.drawable.isEmpty() ? QString()
                                        : QStringLiteral("a refused document left bytes to draw");
    // This limit and the next apply to what the check kept; a document may hold more as long as
    // the excess was dropped.
    if (check.imagePixels > KSvgPixmapLimits::kMaxImagePixels)
        return QStringLiteral("%1 embedded pixels kept").arg(check.imagePixels);
    if (check.drawnElements > KSvgPixmapLimits::kMaxDrawnElements)
        return QStringLiteral("%1 drawn elements kept").arg(check.drawnElements);
    // With nothing dropped, the bytes must come back exactly as they went in.
    if (check.dropped.isEmpty())
        return check.drawable == data ? QString()
                                      : QStringLiteral("a document drawn whole was changed");
    // Something was dropped, so drawable is an altered copy. A second run must accept it and drop
    // nothing more, which shows that one pass removes all the check objects to.
    const KSvgPictureCheck again = KSvgPictureCheck::run(check.drawable);
    if (!again.isDrawable() || !again.dropped.isEmpty())
        return QStringLiteral("the copy without the dropped parts is %1").arg(again.describe());
    return QString();
}

} // namespace KFuzzChecks
