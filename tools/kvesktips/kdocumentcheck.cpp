/*
 * Checks one configuration document for the tips strips and reports, as JSON, whether the module
 * takes it and what each strip would then show. run() sorts the bytes into a service reply or a
 * default document, has KVeskLoadingTipsConfigLoader parse them, then walks the raw JSON beside
 * the parsed records to explain what the parser dropped or changed. Faults keep something from
 * being shown, warnings describe a loss that leaves the tip visible, and exitCode() looks at the
 * verdict and the faults. The two lists, the per-application counts and the picture cache are
 * members that run() resets first, so the private checks depend on being called from it.
 */
#include "kdocumentcheck.h"

#include "ktipsoptions.h"
#include "ktipspictures.h"
#include "ktipsrender.h"

#include "carousel/kskillcarouselinfoprovider.h"
#include "data/kveskloadingtipsconfigloader.h"
#include "pictures/konlinepictureloader.h"
#include "pictures/kpicturesuffix.h"
#include "ui/ksvgpixmaprenderer.h"
#include "ui/kveskscrolllabel.h"

#include "knetwork/knetworkglobal.h"

#include <QJsonDocument>
#include <QPair>
#include <QSet>

namespace {

// Values of an item's "type" in a reply. They also serve as the first half of the record-position
// key in checkReply(), which keeps the skill and loading lists of one application apart.
constexpr int kTypeSkill = 1;
constexpr int kTypeLoading = 2;
// Used to word the bad-code message; acceptance itself is the loader's decision, so changing this
// number changes no verdict. The message for a "code" that is no number spells 200 in its own text
// and has to be changed along with it.
constexpr int kReplyCodeOk = 200;
// Raw values quoted in messages are cut here: a finding's message is one line.
constexpr int kMaxQuoted = 60;

// Keys of the report. Findings, item positions and the report's top level share these spellings,
// and whoever reads the JSON depends on them.
const QString kReason = QStringLiteral("reason");
const QString kMessage = QStringLiteral("message");
const QString kIndex = QStringLiteral("index");
const QString kApp = QStringLiteral("app");

// A raw JSON value as written, for messages: "2" (a string), 2, [], {"a":1} or missing.
QString quoted(const QJsonValue& value)
{
    // An undefined value cannot be stored in a JSON array, so it has to be answered before the
    // wrapping below.
    if (value.isUndefined())
        return QStringLiteral("missing");
    // QJsonDocument takes an array or object at its root, so a bare value is wrapped in a
    // one-element array and the outer brackets are cut off again. The string 2 becomes ["2"] and
    // then "2", its quotes kept, which tells it apart from the number 2.
    QString text
        = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    text = text.mid(1, text.size() - 2);
    // The dots come on top of the limit: a text of 61 characters is cut to 60 and ends up 63 long.
    if (text.size() > kMaxQuoted)
        text = text.left(kMaxQuoted) + QStringLiteral("...");
    return text;
}

QString typeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// "found a number (42) where a string was expected"
QString found(const QJsonValue& value, const QString& expected)
{
    // A missing value has neither a type nor a text to quote, so it gets a sentence of its own.
    if (value.isUndefined())
        return QStringLiteral("missing where %1 was expected").arg(expected);
    return QStringLiteral("found %1 (%2) where %3 was expected")
        .arg(typeName(value), quoted(value), expected);
}

bool isWholeNumber(const QJsonValue& value)
{
    // toInt() gives 0 for a fraction or a number outside the int range, so the comparison fails
    // for those: 2.5 is compared with 0 and refused, 7 with 7 and taken, and a real 0 still
    // passes.
    return value.isDouble() && value.toDouble() == double(value.toInt());
}

QString stamp(const QDateTime& time)
{
    // Times in the report use the same format that the documents' dates are written in, so a
    // message can be compared with the source text directly.
    return time.toString(KTipsOptions::kDateFormat);
}

QJsonObject finding(const QString& reason, const QString& message)
{
    return QJsonObject{{kReason, reason}, {kMessage, message}};
}

// Builds the position that an item's findings start from. A missing id is written as null, because
// an undefined value would drop the key from the object; every position made here therefore has
// both "index" and "id". The id is the raw value, even when it is no number.
QJsonObject atItem(int index, const QJsonObject& item)
{
    const QJsonValue id = item.value(QLatin1String("id"));
    return QJsonObject{{kIndex, index},
                       {QStringLiteral("id"), id.isUndefined() ? QJsonValue() : id}};
}

// Takes the position by value, so the caller's copy stays without the application and can be used
// for the next element.
QJsonObject withApp(QJsonObject where, const QString& app)
{
    where.insert(kApp, app);
    return where;
}

QString knownTypesText()
{
    // Works on a copy of the list, which must not be empty because takeLast() needs an element.
    // Three types a, b and c read as "a, b and c".
    QStringList types = KSkillCarouselInfoProvider::knownAppTypes();
    const QString last = types.takeLast();
    return types.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace

qint64 KDocumentCheck::maxKNetworkBytes()
{
    // Both limits come from the code that enforces them, so the check follows when a limit changes
    // there.
    return knetwork::kDefaultMaxBodyBytes;
}

qint64 KDocumentCheck::maxQtBytes()
{
    return KVeskLoadingTipsConfigLoader::kMaxReplyBytes;
}

// An empty app means every application, and an empty picturesDir means no local pictures. The time
// is the moment that validity windows are judged against, so a document can be checked for a time
// other than now.
KDocumentCheck::KDocumentCheck(const QString& app, const QDateTime& at, const QString& picturesDir,
                               bool fetchPictures)
    : m_app(app)
    , m_at(at)
    , m_picturesDir(picturesDir)
    , m_fetchPictures(fetchPictures)
{
}

bool KDocumentCheck::isDefaultDocument(const QJsonObject& root)
{
    // A reply has an object under "data", a default document an array of groups. Bytes that are
    // not JSON arrive here as an empty root and count as a reply, which lets checkReply() word the
    // rejection.
    return root.value(QLatin1String("data")).isArray();
}

QJsonObject KDocumentCheck::run(const QByteArray& bytes, bool tooLarge)
{
    // Everything gathered for an earlier document is dropped, pictures included, so one object can
    // check several documents and re-reads its pictures each time.
    m_faults = QJsonArray();
    m_warnings = QJsonArray();
    m_loading.clear();
    m_skill.clear();
    m_default.clear();
    m_pictures.clear();

    QJsonObject report{{QStringLiteral("at"), stamp(m_at)},
                       {QStringLiteral("bytes"), bytes.size()}};
    if (!m_app.isEmpty())
        report.insert(kApp, m_app);
    // Size is decided before any parsing, and a document of exactly the limit still passes. The
    // caller can set tooLarge itself, in which case the bytes are not looked at. The report still
    // gets both lists, empty, so its readers find the same keys as in any other.
    if (tooLarge || bytes.size() > maxKNetworkBytes()) {
        report.insert(QStringLiteral("accepted"), false);
        report.insert(QStringLiteral("rejection"),
                      finding(QStringLiteral("too-large"),
                              QStringLiteral("the document is larger than the module takes "
                                             "from the service: %1 bytes through knetwork, %2 "
                                             "through its Qt path")
                                  .arg(maxKNetworkBytes())
                                  .arg(maxQtBytes())));
        report.insert(QStringLiteral("faults"), m_faults);
        report.insert(QStringLiteral("warnings"), m_warnings);
        return report;
    }
    // A failed parse gives an empty object here and no error; checkReply() parses again to get the
    // reason.
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    if (isDefaultDocument(root))
        checkDefault(root, bytes, &report);
    else
        checkReply(root, bytes, &report);
    // The lists go in after the checks because inserting an array stores its value at that moment:
    // put in earlier, they would stay empty.
    report.insert(QStringLiteral("faults"), m_faults);
    report.insert(QStringLiteral("warnings"), m_warnings);
    return report;
}

// Warnings do not influence the result. A report without "accepted" counts as rejected, since
// toBool() then gives false.
int KDocumentCheck::exitCode(const QJsonObject& report)
{
    if (!report.value(QLatin1String("accepted")).toBool())
        return kExitRejected;
    return report.value(QLatin1String("faults")).toArray().isEmpty() ? kExitShown : kExitNeverShown;
}

// The module's own parser gives the verdict, and the raw JSON is used to explain it. For an
// accepted reply, each item is matched with the records the parser made of it, then judged, and
// finally the strips are judged from the resulting counts.
void KDocumentCheck::checkReply(const QJsonObject& root, const QByteArray& bytes,
                                QJsonObject* report)
{
    KVeskLoadingTipsConfigLoader loader(nullptr);
    const bool accepted = loader.parseConfigReply(bytes);
    report->insert(QStringLiteral("document"), QStringLiteral("reply"));
    report->insert(QStringLiteral("accepted"), accepted);
    if (!accepted) {
        // The loader answers just yes or no, so the reason is worked out here from the outside in:
        // first the syntax, then the root's type. What passes both is put down to "code".
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
        QJsonObject rejection;
        if (parseError.error != QJsonParseError::NoError) {
            rejection
                = finding(QStringLiteral("not-json"), QStringLiteral("not JSON: %1 at byte %2")
                                                          .arg(parseError.errorString())
                                                          .arg(parseError.offset));
        } else if (!document.isObject()) {
            rejection = finding(QStringLiteral("not-object"),
                                QStringLiteral("the document: %1")
                                    .arg(found(document.isArray() ? QJsonValue(document.array())
                                                                  : QJsonValue(QJsonValue::Null),
                                               QStringLiteral("an object"))));
        } else {
            const QJsonValue code = root.value(QLatin1String("code"));
            rejection = finding(
                QStringLiteral("bad-code"),
                code.isDouble()
                    ? QStringLiteral("\"code\" is %1, not %2").arg(quoted(code)).arg(kReplyCodeOk)
                    : QStringLiteral("\"code\": %1")
                          .arg(found(code, QStringLiteral("the number 200"))));
        }
        report->insert(QStringLiteral("rejection"), rejection);
        return;
    }
    // Between the two limits the document still works on one path, so this is a warning and the
    // checks go on.
    if (bytes.size() > maxQtBytes()) {
        addFinding(&m_warnings, QJsonObject(), QStringLiteral("qt-too-large"),
                   QStringLiteral("%1 bytes: the module takes the document through knetwork (up "
                                  "to %2 bytes) and from its cache, but not through its Qt path "
                                  "(up to %3 bytes), which it uses when knetwork is missing")
                       .arg(bytes.size())
                       .arg(maxKNetworkBytes())
                       .arg(maxQtBytes()));
    }

    const QJsonArray items = replyItems(root);
    report->insert(QStringLiteral("entries"), items.size());
    // All downloads are done before the first item is judged, so that judgePicture() and
    // warnTitleWidth() find the results waiting in m_pictures.
    if (m_fetchPictures)
        fetchPictures(items);

    // The skill records come as one table for all applications. Loading records are asked for by
    // application, so that table is filled in the loop when a name first turns up.
    CarouselInfoTable skillInfos;
    loader.getSkillInfos(skillInfos);
    CarouselInfoTable loadingInfos;
    // The parse appends one record per "app" element in item order, so the n-th item naming an
    // application owns the n-th record of that application's list.
    QMap<QPair<int, QString>, int> nextRecord;
    // Remembers the first item with each id; later ones do not overwrite it. If items 0, 3 and 5
    // share an id, both 3 and 5 are reported as duplicates of 0.
    QMap<int, int> firstIndexOfId;

    for (int index = 0; index < items.size(); ++index) {
        const QJsonValue value = items.at(index);
        // This is reported whichever application was asked about, because an item that is no
        // object names none. It makes no record, so no position is advanced.
        if (!value.isObject()) {
            addFinding(
                &m_faults, QJsonObject{{kIndex, index}, {QStringLiteral("id"), QJsonValue()}},
                QStringLiteral("not-object"),
                QStringLiteral("the item: %1").arg(found(value, QStringLiteral("an object"))));
            continue;
        }
        const QJsonObject item = value.toObject();
        const QJsonObject where = atItem(index, item);
        const QJsonValue rawApps = item.value(QLatin1String("app"));
        const QJsonArray apps = rawApps.toArray();
        const QJsonValue rawType = item.value(QLatin1String("type"));
        // A "type" that is no whole number becomes 0, which is neither kind: the string "2" is
        // refused just like 2.5.
        const int type = rawType.toInt();
        // Has to match the parser's own choice of items. Counting an item that the parser skips,
        // or skipping one it keeps, would shift the positions of all later items of that
        // application and pair them with the wrong records.
        const bool kept = (type == kTypeSkill || type == kTypeLoading) && rawApps.isArray();

        // Records and ids are followed through every item the parse keeps, whichever
        // application --app asks about.
        QList<CarouselInfo> records;
        int duplicateOf = -1;
        if (kept) {
            for (const QJsonValue& app : apps) {
                // An element that is no string turns into the empty name. It is followed under
                // that name like any other, which keeps the positions in step and leaves
                // judgeItem() to report it.
                const QString name = app.toString();
                if (type == kTypeLoading && !loadingInfos.contains(name)) {
                    QList<CarouselInfo> list;
                    loader.getLoadingInfos(list, name);
                    loadingInfos.insert(name, list);
                }
                const QList<CarouselInfo> list
                    = type == kTypeSkill ? skillInfos.value(name) : loadingInfos.value(name);
                // Reads the position and moves it on, starting from 0 for a new pair. If item 0 is
                // a skill tip for a and b and item 1 one for a, item 1 gets position 1 in the list
                // of a, while the next item for b also gets 1.
                const int position = nextRecord[qMakePair(type, name)]++;
                if (position < list.size())
                    records.append(list.at(position));
            }
            // Only whole numbers are ids: the module reads anything else as 0, which is no id
            // the author wrote.
            const QJsonValue rawId = item.value(QLatin1String("id"));
            if (isWholeNumber(rawId)) {
                // -1 stands for an id not seen before, since 0 is a valid item index.
                duplicateOf = firstIndexOfId.value(rawId.toInt(), -1);
                if (duplicateOf < 0)
                    firstIndexOfId.insert(rawId.toInt(), index);
            }
        }

        // An item is passed over when it names applications and the one asked about is not among
        // them. One whose "app" is missing, empty or no array may have been meant for that
        // application, so its fault is reported all the same.
        const bool attributable
            = m_app.isEmpty() || apps.isEmpty() || apps.contains(QJsonValue(m_app));
        if (!attributable)
            continue;
        // These three checks cover the items that yield no records. Each ends the item, because
        // without a record there is no parsed value to judge it by.
        if (type != kTypeSkill && type != kTypeLoading) {
            addFinding(&m_faults, where, QStringLiteral("bad-type"),
                       rawType.isDouble()
                           ? QStringLiteral("\"type\" is %1: the module keeps only 1 (skill "
                                            "tip) and 2 (loading information)")
                                 .arg(quoted(rawType))
                           : QStringLiteral("\"type\": %1")
                                 .arg(found(rawType, QStringLiteral("the number 1 or 2"))));
            continue;
        }
        if (!rawApps.isArray()) {
            addFinding(&m_faults, where, QStringLiteral("app-not-array"),
                       QStringLiteral("\"app\": %1")
                           .arg(found(rawApps, QStringLiteral("an array of application types"))));
            continue;
        }
        if (apps.isEmpty()) {
            addFinding(&m_faults, where, QStringLiteral("app-empty"),
                       QStringLiteral("\"app\" is an empty array"));
            continue;
        }
        // judgeItem() reads the first record and pairs records with "app" elements by position, so
        // it needs exactly one record for each element. The empty case has already been left
        // above.
        if (records.size() == apps.size())
            judgeItem(index, item, records, duplicateOf);
    }

    QStringList apps
        = m_app.isEmpty() ? KSkillCarouselInfoProvider::knownAppTypes() : QStringList{m_app};
    // Loading information may name types outside the known list. Those are added so that their
    // counts appear in the report too; the contains() test keeps a name found in both maps from
    // being added twice.
    for (const QString& app : m_loading.keys() + m_skill.keys()) {
        if (!app.isEmpty() && !apps.contains(app))
            apps.append(app);
    }
    QJsonObject applications;
    for (const QString& app : qAsConst(apps)) {
        applications.insert(
            app, QJsonObject{{QStringLiteral("loading"), countObject(m_loading.value(app))},
                             {QStringLiteral("skill"), countObject(m_skill.value(app))}});
    }
    report->insert(QStringLiteral("applications"), applications);
    // Without items a document fault says already that nothing is shown.
    if (!items.isEmpty())
        judgeStrips(apps, false);
}

// Returns the items, or an empty array after recording why there are none. Each of these faults
// concerns the whole document and carries no position, and checkReply() then skips judgeStrips(),
// which would repeat the same news.
QJsonArray KDocumentCheck::replyItems(const QJsonObject& root)
{
    const QJsonValue data = root.value(QLatin1String("data"));
    const QString nothing = QStringLiteral(": no strip shows anything");
    if (!data.isObject()) {
        addFinding(
            &m_faults, QJsonObject(),
            data.isUndefined() ? QStringLiteral("no-items") : QStringLiteral("data-not-object"),
            QStringLiteral("\"data\": %1").arg(found(data, QStringLiteral("an object"))) + nothing);
        return QJsonArray();
    }
    const QJsonValue items = data.toObject().value(QLatin1String("items"));
    if (!items.isArray()) {
        addFinding(&m_faults, QJsonObject(),
                   items.isUndefined() ? QStringLiteral("no-items")
                                       : QStringLiteral("items-not-array"),
                   QStringLiteral("\"items\": %1").arg(found(items, QStringLiteral("an array")))
                       + nothing);
        return QJsonArray();
    }
    if (items.toArray().isEmpty()) {
        addFinding(&m_faults, QJsonObject(), QStringLiteral("no-items"),
                   QStringLiteral("\"items\" is an empty array") + nothing);
    }
    return items.toArray();
}

// Judges the parts shared by all records first, then each application. Needs at least one record,
// and records in the order of the "app" elements. A shared fault hides the item from every
// application it names, though the item is still counted as an entry there.
void KDocumentCheck::judgeItem(int index, const QJsonObject& item,
                               const QList<CarouselInfo>& records, int duplicateOf)
{
    // Everything but the application is the same in every record of an item.
    const CarouselInfo& first = records.first();
    const QJsonObject where = atItem(index, item);
    bool faulty = false;
    // Recording a fault through this also marks the item as not shown. Problems that leave the tip
    // visible go straight to the warnings and do not touch the flag.
    const auto fault = [&](const QString& reason, const QString& message) {
        addFinding(&m_faults, where, reason, message);
        faulty = true;
    };

    const QJsonValue rawTitle = item.value(QLatin1String("title"));
    // A missing title is let through to the next test, which words it as missing. A null is not
    // missing, so it is reported as the wrong type.
    if (!rawTitle.isString() && !rawTitle.isUndefined())
        fault(QStringLiteral("wrong-type"),
              QStringLiteral("\"title\": %1").arg(found(rawTitle, QStringLiteral("a string"))));
    else if (first.title.isEmpty())
        fault(QStringLiteral("empty-title"), rawTitle.isUndefined()
                                                 ? QStringLiteral("\"title\" is missing")
                                                 : QStringLiteral("the title is empty"));

    // Only loading information has a validity window; skill tips ignore their dates.
    if (first.type == kTypeLoading) {
        // Reports at most one problem for a date and returns whether it can be compared. The raw
        // value tells missing, wrong type and bad format apart; the parsed time, as the loader
        // read it, decides whether the text was a date.
        const auto judgeDate
            = [&](const QString& key, const QDateTime& time, const QString& prefix) {
                  const QJsonValue raw = item.value(key);
                  if (raw.isUndefined()) {
                      fault(prefix + QStringLiteral("-missing"),
                            QStringLiteral("\"%1\" is missing").arg(key));
                      return false;
                  }
                  if (!raw.isString()) {
                      fault(prefix + QStringLiteral("-format"),
                            QStringLiteral("\"%1\": %2")
                                .arg(key, found(raw, QStringLiteral("a date string as %1")
                                                         .arg(KTipsOptions::kDateFormat))));
                      return false;
                  }
                  if (!time.isValid()) {
                      fault(prefix + QStringLiteral("-format"),
                            QStringLiteral("\"%1\" is %2, not a date as %3")
                                .arg(key, quoted(raw), KTipsOptions::kDateFormat));
                      return false;
                  }
                  return true;
              };
        const bool startValid
            = judgeDate(QStringLiteral("start_time"), first.startTime, QStringLiteral("start"));
        const bool endValid
            = judgeDate(QStringLiteral("end_time"), first.endTime, QStringLiteral("end"));
        // Both dates have been judged by now, so an item with two bad dates gets two faults. The
        // comparisons need two valid times and are skipped otherwise.
        if (startValid && endValid) {
            // The reversed window comes first, as any moment lies outside it and would otherwise
            // be reported as over or not yet begun. Both ends belong to the window: a moment equal
            // to the start or the end gives no fault.
            if (first.endTime < first.startTime) {
                fault(QStringLiteral("end-before-start"),
                      QStringLiteral("the window ends at %1, before it begins at %2")
                          .arg(stamp(first.endTime), stamp(first.startTime)));
            } else if (m_at > first.endTime) {
                fault(QStringLiteral("window-over"),
                      QStringLiteral("the window ended at %1, before %2")
                          .arg(stamp(first.endTime), stamp(m_at)));
            } else if (m_at < first.startTime) {
                fault(QStringLiteral("not-yet-begun"),
                      QStringLiteral("the window begins at %1, after %2")
                          .arg(stamp(first.startTime), stamp(m_at)));
            }
        }
    }

    warnLostKeys(where, item);
    // An empty suffix is no finding; the warning is for one that was there and gets lost.
    if (!first.picSuffix.isEmpty() && safePictureSuffix(first.picSuffix).isEmpty()) {
        addFinding(&m_warnings, where, QStringLiteral("picture-suffix"),
                   QStringLiteral("the picture's suffix \"%1\" is not one the module keeps (1 to "
                                  "10 ASCII letters or digits): it caches the picture without a "
                                  "suffix")
                       .arg(first.picSuffix));
    }
    if (duplicateOf >= 0) {
        addFinding(&m_warnings, where, QStringLiteral("duplicate-id"),
                   QStringLiteral("id %1 is also used by item %2").arg(first.id).arg(duplicateOf));
    }
    judgePicture(where, first);
    judgeLink(where, first.url);
    warnTitleWidth(where, first.title, first.picUrl);

    const QStringList& known = KSkillCarouselInfoProvider::knownAppTypes();
    const QJsonArray apps = item.value(QLatin1String("app")).toArray();
    for (int element = 0; element < records.size(); ++element) {
        // Records and "app" elements run in parallel, so the same position gives the parsed name
        // and the raw value behind it.
        const CarouselInfo& record = records.at(element);
        // An element that is no string makes a record of the empty type, which no strip has.
        if (!isShownTo(record.app))
            continue;
        // The raw element is needed here, because a number and an empty string both give a record
        // with an empty name. The two get different reasons, and neither is counted.
        if (!apps.at(element).isString()) {
            addFinding(&m_faults, where, QStringLiteral("wrong-type"),
                       QStringLiteral("\"app\" element %1: %2")
                           .arg(element)
                           .arg(found(apps.at(element), QStringLiteral("a string"))));
            continue;
        }
        if (record.app.isEmpty()) {
            addFinding(&m_faults, where, QStringLiteral("unknown-app"),
                       QStringLiteral("\"app\" element %1 is an empty string: no strip has that "
                                      "application type")
                           .arg(element));
            continue;
        }
        // Each application starts from the shared verdict, so an unknown type takes the item away
        // from that application alone. Loading information is not held to the known types.
        bool shown = !faulty;
        if (record.type == kTypeSkill && !known.contains(record.app)) {
            addFinding(&m_faults, withApp(where, record.app), QStringLiteral("unknown-app"),
                       QStringLiteral("skill tips are shown only for %1, not for %2")
                           .arg(knownTypesText(), quoted(record.app)));
            shown = false;
        }
        // The choice between the maps yields the member itself, not a copy, so count() updates it.
        // An item that is not shown raises the entries without being listed as shown.
        count(record.type == kTypeSkill ? m_skill : m_loading, record.app, index, shown);
    }
}

// Asks the strip's label what it would display and compares that with the full title: equal means
// that it fits. Since the picture shares the line, the result depends on whether its bytes are at
// hand, and the message says what was measured.
void KDocumentCheck::warnTitleWidth(const QJsonObject& where, const QString& title,
                                    const QString& picUrl)
{
    if (title.isEmpty())
        return;
    // The picture takes its rendered width and the page's spacing from the line.
    QPixmap picture;
    if (!picUrl.isEmpty())
        picture = renderSvgPixmap(pictureAtHand(picUrl).bytes);
    const int pictureWidth = KTipsPictures::lineWidth(picture);
    const QString shown = KVeskScrollLabel::displayedTitle(title, pictureWidth);
    if (shown == title)
        return;
    // Stays empty for a tip without a picture, which adds nothing to the message.
    QString measured;
    if (pictureWidth > 0)
        measured = QStringLiteral(" (beside its picture, %1 px wide)").arg(pictureWidth);
    else if (!picUrl.isEmpty())
        measured = QStringLiteral(" (measured without its picture, which takes more of the line)");
    addFinding(&m_warnings, where, QStringLiteral("title-too-wide"),
               QStringLiteral("the title is wider than the strip's line: it shows \"%1\"%2")
                   .arg(shown, measured));
}

// Fills m_pictures with one entry for each distinct address, so a picture shared by several items
// is fetched and judged once. Items that are no objects, or whose "pic_url" is no string, give an
// empty address and are left out.
void KDocumentCheck::fetchPictures(const QJsonArray& items)
{
    QList<CarouselInfo> pictures;
    QSet<QString> urls;
    for (const QJsonValue& item : items) {
        CarouselInfo info;
        info.picUrl = item.toObject().value(QLatin1String("pic_url")).toString();
        info.picSuffix = pictureUrlSuffix(info.picUrl);
        if (!info.picUrl.isEmpty() && !urls.contains(info.picUrl)) {
            urls.insert(info.picUrl);
            pictures.append(info);
        }
    }
    if (pictures.isEmpty())
        return;
    // The module's loader downloads into the temporary picture cache and keeps only what its
    // picture check passes.
    KOnlinePictureLoader loader(nullptr);
    // Holds a reference to the loader, so it must not be used after this function returns. The
    // same callback serves the waiting and the reading that follows.
    const KTipsPictures::Source source
        = [&loader](const QString& url, const QString& suffix, QString* reason) {
              return loader.getPicture(url, suffix, reason);
          };
    KTipsPictures::waitForDownloads(source, pictures, KTipsRender::kPictureWaitMs);
    for (const CarouselInfo& info : qAsConst(pictures)) {
        QString reason;
        // Asked once more after the wait, this time for the outcome: null bytes mean that there is
        // no picture, and the reason is then turned into text.
        const QByteArray bytes = source(info.picUrl, info.picSuffix, &reason);
        // Three outcomes are stored: no download, a download that renders to nothing, and a usable
        // picture. The first two keep a reason and no bytes, so a non-empty reason is what
        // judgePicture() takes as missing.
        m_pictures.insert(
            info.picUrl,
            bytes.isNull()
                ? Picture{QByteArray(), KTipsPictures::explainDownload(info.picUrl, reason)}
            : renderSvgPixmap(bytes).isNull()
                ? Picture{QByteArray(), QStringLiteral("the strip's renderer draws nothing of it")}
                : Picture{bytes, QString()});
    }
}

// Gives the picture from the cache or, on first use, from the local folder. Without bytes, the
// reason tells why; both are empty when neither a folder nor a download could supply it.
KDocumentCheck::Picture KDocumentCheck::pictureAtHand(const QString& picUrl)
{
    // An entry already stored wins, so a downloaded picture goes before a local file. Without a
    // folder, an unknown address yields a default Picture, which is not stored.
    if (m_picturesDir.isEmpty() || m_pictures.contains(picUrl))
        return m_pictures.value(picUrl);
    // An empty reason means that the folder has the picture, and just then is it read.
    const QString reason = KTipsPictures::explainLocal(m_picturesDir, picUrl);
    const Picture picture{
        reason.isEmpty() ? KTipsPictures::readLocal(m_picturesDir, picUrl) : QByteArray(), reason};
    m_pictures.insert(picUrl, picture);
    return picture;
}

// What can be said depends on the options. With downloads the loader's result is the whole answer;
// with a folder the file is looked for and the address still checked; with neither, address and
// suffix are all there is to go by. Every finding is a warning, because the tip is shown without
// its picture.
void KDocumentCheck::judgePicture(const QJsonObject& where, const CarouselInfo& info)
{
    if (info.picUrl.isEmpty())
        return;
    // The module's loader judges the address itself; a folder says nothing about it.
    if (m_fetchPictures || !m_picturesDir.isEmpty()) {
        const QString reason = pictureAtHand(info.picUrl).reason;
        if (!reason.isEmpty()) {
            addFinding(&m_warnings, where, QStringLiteral("picture-missing"),
                       QStringLiteral("the tip is shown without its picture %1: %2")
                           .arg(quoted(info.picUrl), reason));
        }
    }
    if (m_fetchPictures)
        return;
    if (!KTipsPictures::isWebAddress(info.picUrl)) {
        addFinding(&m_warnings, where, QStringLiteral("picture-url"),
                   QStringLiteral("the picture %1 is not an absolute http or https URL: the "
                                  "module's download refuses it, and the tip is shown without "
                                  "it (--fetch-pictures asks the module)")
                       .arg(quoted(info.picUrl)));
    } else if (m_picturesDir.isEmpty() && !safePictureSuffix(info.picSuffix).isEmpty()
               && info.picSuffix.compare(QLatin1String("svg"), Qt::CaseInsensitive) != 0) {
        // Reached when no folder was given, as a folder lets the picture itself be examined. The
        // comparison ignores case, so "SVG" passes and "png" is reported. A suffix that the module
        // would not keep is left to the picture-suffix warning.
        addFinding(&m_warnings, where, QStringLiteral("picture-type"),
                   QStringLiteral("the picture's name ends in \".%1\": the strip draws only SVG "
                                  "pictures, and shows the tip without any other "
                                  "(--fetch-pictures asks the module)")
                       .arg(info.picSuffix));
    }
}

// Serves both reply items and default tips. Having no link is allowed, and a bad one is a warning
// because the tip still appears.
void KDocumentCheck::judgeLink(const QJsonObject& where, const QString& url)
{
    if (url.isEmpty() || KTipsPictures::isWebAddress(url))
        return;
    addFinding(&m_warnings, where, QStringLiteral("link-url"),
               QStringLiteral("the link %1 is not an absolute http or https URL: a click opens a "
                              "page that says it cannot be shown")
                   .arg(quoted(url)));
}

// Warns of keys that are present with a type the module does not read, so that it falls back to a
// default. A missing key is no finding. For example, "list_order": "3" is a string where a whole
// number belongs, and the module orders the item as 0.
void KDocumentCheck::warnLostKeys(const QJsonObject& where, const QJsonObject& item)
{
    struct Key
    {
        const char* name;
        bool isString;
        const char* consequence;
    };
    // Each row gives the key, whether it must be a string (otherwise a whole number), and the
    // effect that ends the message. A further key needs just a row here.
    static const Key keys[] = {
        {"id", false, "the module takes id 0"},
        {"list_order", false, "the module orders it as 0"},
        {"url", true, "the tip has no link"},
        {"pic_url", true, "the tip has no picture"},
    };
    for (const Key& key : keys) {
        const QJsonValue raw = item.value(QLatin1String(key.name));
        if (raw.isUndefined() || (key.isString ? raw.isString() : isWholeNumber(raw)))
            continue;
        addFinding(&m_warnings, where, QStringLiteral("wrong-type"),
                   QStringLiteral("\"%1\": %2: %3")
                       .arg(QLatin1String(key.name),
                            found(raw, key.isString ? QStringLiteral("a string")
                                                    : QStringLiteral("a whole number")),
                            QLatin1String(key.consequence)));
    }
}

// Turns the counts into a verdict on the strips, so it has to run after all items or groups are
// counted. If nothing is shown anywhere, that is one fault for the document; if some strips are
// filled, each empty one gets a warning.
void KDocumentCheck::judgeStrips(const QStringList& apps, bool defaultDocument)
{
    bool anything = false;
    QStringList empty;
    for (const QString& app : apps) {
        // A reply fills a strip with loading information or skill tips, and either is enough. A
        // default document has its own count.
        const bool shows = defaultDocument ? !m_default.value(app).shown.isEmpty()
                                           : !m_loading.value(app).shown.isEmpty()
                                                 || !m_skill.value(app).shown.isEmpty();
        anything = anything || shows;
        if (!shows)
            empty << app;
    }
    if (!anything) {
        addFinding(&m_faults, m_app.isEmpty() ? QJsonObject() : QJsonObject{{kApp, m_app}},
                   QStringLiteral("nothing-shown"),
                   m_app.isEmpty()
                       ? QStringLiteral("no strip of any application type shows anything")
                       : QStringLiteral("a strip of \"%1\" shows nothing").arg(m_app));
        // Returning here avoids a warning for each application on top of the fault that already
        // covers them all.
        return;
    }
    const QString why = defaultDocument
                            ? QStringLiteral("the default document has no tip to show for it")
                            : QStringLiteral("the reply has nothing to show for it, and the "
                                             "module reads its default document only when no "
                                             "reply or cache is usable");
    for (const QString& app : qAsConst(empty)) {
        addFinding(&m_warnings, QJsonObject{{kApp, app}}, QStringLiteral("empty-strip"),
                   QStringLiteral("strips of \"%1\" stay empty: %2").arg(app, why));
    }
}

// Follows the same plan as checkReply() for groups of tips: the loader gives the verdict, then the
// raw groups are matched with its records. Here an application has one group in force, so its tips
// and records pair up directly.
void KDocumentCheck::checkDefault(const QJsonObject& root, const QByteArray& bytes,
                                  QJsonObject* report)
{
    KVeskLoadingTipsConfigLoader loader(nullptr);
    const bool accepted = loader.parseDefaultConfig(bytes);
    report->insert(QStringLiteral("document"), QStringLiteral("default"));
    report->insert(QStringLiteral("accepted"), accepted);
    if (!accepted) {
        report->insert(QStringLiteral("rejection"),
                       finding(QStringLiteral("not-groups"),
                               QStringLiteral("\"data\" is not an array of groups")));
        return;
    }

    const QJsonArray groups = root.value(QLatin1String("data")).toArray();
    report->insert(QStringLiteral("entries"), groups.size());
    // A later group of the same application replaces the earlier ones.
    QMap<QString, int> lastGroupOf;
    for (int index = 0; index < groups.size(); ++index) {
        // A first pass is needed because a group cannot tell that a later one replaces it. If
        // groups 0 and 2 have the same "appName", the map ends with 2, and the second pass reports
        // group 0 as replaced.
        if (groups.at(index).isObject())
            lastGroupOf.insert(
                groups.at(index).toObject().value(QLatin1String("appName")).toString(), index);
    }

    const QStringList& known = KSkillCarouselInfoProvider::knownAppTypes();
    for (int index = 0; index < groups.size(); ++index) {
        const QJsonValue value = groups.at(index);
        const QJsonObject where{{kIndex, index}};
        if (!value.isObject()) {
            addFinding(
                &m_faults, where, QStringLiteral("not-object"),
                QStringLiteral("the group: %1").arg(found(value, QStringLiteral("an object"))));
            continue;
        }
        const QJsonObject group = value.toObject();
        const QJsonValue rawApp = group.value(QLatin1String("appName"));
        const QString app = rawApp.toString();
        if (!isShownTo(app))
            continue;
        if (app.isEmpty()) {
            addFinding(&m_faults, where, QStringLiteral("app-missing"),
                       rawApp.isString()
                           ? QStringLiteral("\"appName\" is an empty string")
                           : QStringLiteral("\"appName\": %1")
                                 .arg(found(rawApp, QStringLiteral("an application type"))));
            continue;
        }
        const QJsonObject groupWhere = withApp(where, app);
        // Goes before the tips are read, because the loader's records for this name belong to the
        // last group and would be paired with the wrong tips.
        if (lastGroupOf.value(app) != index) {
            addFinding(&m_faults, groupWhere, QStringLiteral("replaced"),
                       QStringLiteral("group %1 of the same \"appName\" replaces this one")
                           .arg(lastGroupOf.value(app)));
            continue;
        }
        const bool knownApp = known.contains(app);
        // Does not end the group: its tips are still judged, so their own faults come out in the
        // same run, but none of them counts as shown.
        if (!knownApp) {
            addFinding(&m_faults, groupWhere, QStringLiteral("unknown-app"),
                       QStringLiteral("default tips are shown only for %1, not for %2")
                           .arg(knownTypesText(), quoted(app)));
        }
        const QJsonValue rawTips = group.value(QLatin1String("skillTips"));
        const QJsonArray tips = rawTips.toArray();
        // A value that is no array also reads as an empty one, so both cases meet here and the
        // message tells them apart.
        if (tips.isEmpty()) {
            addFinding(&m_faults, groupWhere, QStringLiteral("no-tips"),
                       rawTips.isArray() ? QStringLiteral("\"skillTips\" is empty")
                                         : QStringLiteral("\"skillTips\": %1")
                                               .arg(found(rawTips, QStringLiteral("an array"))));
            // Stores a zero count, so the application still appears in the report.
            m_default.insert(app, Count());
            continue;
        }

        QList<CarouselInfo> records;
        loader.getDefaultSkillTips(records, app);
        // Tip n belongs to record n; the loop stops at the shorter of the two lists, so neither is
        // read past its end.
        for (int tip = 0; tip < tips.size() && tip < records.size(); ++tip) {
            QJsonObject tipWhere = groupWhere;
            tipWhere.insert(QStringLiteral("tip"), tip);
            bool shown = knownApp;
            // For a tip that is no object this is undefined, which is why the object test has to
            // come first below. A missing text of a real object passes on to the empty-title test.
            const QJsonValue rawText = tips.at(tip).toObject().value(QLatin1String("text"));
            if (!tips.at(tip).isObject()) {
                addFinding(&m_faults, tipWhere, QStringLiteral("not-object"),
                           QStringLiteral("the tip: %1")
                               .arg(found(tips.at(tip), QStringLiteral("an object"))));
                shown = false;
            } else if (!rawText.isString() && !rawText.isUndefined()) {
                addFinding(
                    &m_faults, tipWhere, QStringLiteral("wrong-type"),
                    QStringLiteral("\"text\": %1").arg(found(rawText, QStringLiteral("a string"))));
                shown = false;
            } else if (records.at(tip).title.isEmpty()) {
                addFinding(&m_faults, tipWhere, QStringLiteral("empty-title"),
                           QStringLiteral("the tip's \"text\" is empty"));
                shown = false;
            } else {
                // Link and width are checked for tips with a text to display. Default tips are
                // measured without a picture, hence the empty address.
                judgeLink(tipWhere, records.at(tip).url);
                warnTitleWidth(tipWhere, records.at(tip).title, QString());
            }
            // The index recorded is that of the group, once for each tip shown: if group 1 has
            // three good tips, "shown" is [1, 1, 1] and "usable" is 3.
            count(m_default, app, index, shown);
        }
    }

    QJsonObject applications;
    // Lists the applications that have a count. A known type without any group is absent here, but
    // judgeStrips() below still looks at it.
    for (auto it = m_default.constBegin(); it != m_default.constEnd(); ++it)
        applications.insert(it.key(),
                            QJsonObject{{QStringLiteral("default"), countObject(it.value())}});
    report->insert(QStringLiteral("applications"), applications);
    judgeStrips(m_app.isEmpty() ? known : QStringList{m_app}, true);
}

// Adds the reason and message to a copy of the position, so the caller can reuse it for several
// findings. The list passed in decides between fault and warning. An empty position marks a
// finding about the whole document.
void KDocumentCheck::addFinding(QJsonArray* list, const QJsonObject& where, const QString& reason,
                                const QString& message)
{
    QJsonObject entry = where;
    entry.insert(kReason, reason);
    entry.insert(kMessage, message);
    list->append(entry);
}

// Without an application to ask about, every name passes, even the empty one, so callers have to
// deal with empty names themselves.
bool KDocumentCheck::isShownTo(const QString& app) const
{
    return m_app.isEmpty() || app == m_app;
}

void KDocumentCheck::count(QMap<QString, Count>& counts, const QString& app, int index, bool shown)
{
    // Looking up a new name creates a zero count, so an application is listed even if none of its
    // entries is shown.
    Count& counted = counts[app];
    ++counted.entries;
    if (shown)
        counted.shown.append(index);
}

// "usable" is the length of "shown": three entries of which items 0 and 4 are shown give entries
// 3, usable 2 and shown [0, 4].
QJsonObject KDocumentCheck::countObject(const Count& count)
{
    return QJsonObject{{QStringLiteral("entries"), count.entries},
                       {QStringLiteral("usable"), count.shown.size()},
                       {QStringLiteral("shown"), count.shown}};
}
