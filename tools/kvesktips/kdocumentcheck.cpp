#include "kdocumentcheck.h"

#include "ktipsoptions.h"

#include "carousel/kskillcarouselinfoprovider.h"
#include "data/kveskloadingtipsconfigloader.h"
#include "pictures/kpicturesuffix.h"

#include <QJsonDocument>
#include <QPair>

namespace {

constexpr int kTypeSkill = 1;
constexpr int kTypeLoading = 2;
constexpr int kReplyCodeOk = 200;
// Raw values quoted in messages are cut here: a fault message is one line.
constexpr int kMaxQuoted = 60;

const QString kReason = QStringLiteral("reason");
const QString kMessage = QStringLiteral("message");

// A raw JSON value as written, for messages: "2" (a string), 2, [], {"a":1} or missing.
QString quoted(const QJsonValue& value)
{
    if (value.isUndefined())
        return QStringLiteral("missing");
    QString text
        = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    text = text.mid(1, text.size() - 2);
    if (text.size() > kMaxQuoted)
        text = text.left(kMaxQuoted) + QStringLiteral("...");
    return text;
}

QString stamp(const QDateTime& time)
{
    return time.toString(KTipsOptions::kDateFormat);
}

QJsonObject finding(const QString& reason, const QString& message)
{
    return QJsonObject{{kReason, reason}, {kMessage, message}};
}

QString knownTypesText()
{
    QStringList types = KSkillCarouselInfoProvider::knownAppTypes();
    const QString last = types.takeLast();
    return types.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace

KDocumentCheck::KDocumentCheck(const QString& app, const QDateTime& at)
    : m_app(app)
    , m_at(at)
{
}

bool KDocumentCheck::isDefaultDocument(const QJsonObject& root)
{
    return root.value(QLatin1String("data")).isArray();
}

QJsonObject KDocumentCheck::run(const QByteArray& bytes)
{
    m_faults = QJsonArray();
    m_loading.clear();
    m_skill.clear();
    m_default.clear();

    QJsonObject report{{QStringLiteral("at"), stamp(m_at)}};
    if (!m_app.isEmpty())
        report.insert(QStringLiteral("app"), m_app);
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    if (isDefaultDocument(root))
        checkDefault(root, bytes, &report);
    else
        checkReply(root, bytes, &report);
    report.insert(QStringLiteral("faults"), m_faults);
    return report;
}

int KDocumentCheck::exitCode(const QJsonObject& report)
{
    if (!report.value(QLatin1String("accepted")).toBool())
        return kExitRejected;
    return report.value(QLatin1String("faults")).toArray().isEmpty() ? kExitClean : kExitFaults;
}

void KDocumentCheck::checkReply(const QJsonObject& root, const QByteArray& bytes,
                                QJsonObject* report)
{
    KVeskLoadingTipsConfigLoader loader(nullptr);
    const bool accepted = loader.parseConfigReply(bytes);
    report->insert(QStringLiteral("document"), QStringLiteral("reply"));
    report->insert(QStringLiteral("accepted"), accepted);
    if (!accepted) {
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
                                QStringLiteral("the document is not a JSON object"));
        } else {
            rejection = finding(QStringLiteral("bad-code"),
                                QStringLiteral("\"code\" is %1, not %2")
                                    .arg(quoted(root.value(QLatin1String("code"))))
                                    .arg(kReplyCodeOk));
        }
        report->insert(QStringLiteral("rejection"), rejection);
        return;
    }

    const QJsonValue data = root.value(QLatin1String("data"));
    const QJsonArray items = data.toObject().value(QLatin1String("items")).toArray();
    report->insert(QStringLiteral("entries"), items.size());
    if (items.isEmpty()) {
        const QString message = data.isObject()
                                    ? QStringLiteral("\"data\" holds no \"items\": no strip "
                                                     "shows anything")
                                    : QStringLiteral("\"data\" is not an object: no strip "
                                                     "shows anything");
        report->insert(QStringLiteral("notes"),
                       QJsonArray{finding(QStringLiteral("no-items"), message)});
    }

    CarouselInfoTable skillInfos;
    loader.getSkillInfos(skillInfos);
    CarouselInfoTable loadingInfos;
    // The parse appends one record per application in item order, so the n-th item naming an
    // application owns the n-th record of that application's list.
    QMap<QPair<int, QString>, int> nextRecord;
    QMap<int, int> firstIndexOfId;

    for (int index = 0; index < items.size(); ++index) {
        const QJsonValue value = items.at(index);
        if (!value.isObject()) {
            addFault(index, QJsonValue(), QString(), QStringLiteral("not-object"),
                     QStringLiteral("the item is %1, not a JSON object").arg(quoted(value)));
            continue;
        }
        const QJsonObject item = value.toObject();
        const QJsonValue rawId = item.value(QLatin1String("id"));
        const QJsonValue id = rawId.isUndefined() ? QJsonValue() : QJsonValue(rawId.toInt());
        const QJsonValue rawApps = item.value(QLatin1String("app"));
        const QJsonArray apps = rawApps.toArray();
        const bool attributable
            = m_app.isEmpty() || apps.isEmpty() || apps.contains(QJsonValue(m_app));

        const int type = item.value(QLatin1String("type")).toInt();
        if (type != kTypeSkill && type != kTypeLoading) {
            if (attributable) {
                addFault(index, id, QString(), QStringLiteral("bad-type"),
                         QStringLiteral("\"type\" is %1, not 1 or 2")
                             .arg(quoted(item.value(QLatin1String("type")))));
            }
            continue;
        }
        if (!rawApps.isArray()) {
            addFault(index, id, QString(), QStringLiteral("app-not-array"),
                     QStringLiteral("\"app\" is %1, not an array").arg(quoted(rawApps)));
            continue;
        }
        if (apps.isEmpty()) {
            addFault(index, id, QString(), QStringLiteral("app-empty"),
                     QStringLiteral("\"app\" is an empty array"));
            continue;
        }

        QList<CarouselInfo> records;
        for (const QJsonValue& app : apps) {
            const QString name = app.toString();
            if (type == kTypeLoading && !loadingInfos.contains(name)) {
                QList<CarouselInfo> list;
                loader.getLoadingInfos(list, name);
                loadingInfos.insert(name, list);
            }
            const QList<CarouselInfo> list
                = type == kTypeSkill ? skillInfos.value(name) : loadingInfos.value(name);
            const int position = nextRecord[qMakePair(type, name)]++;
            if (position < list.size())
                records.append(list.at(position));
        }

        const int idValue = rawId.toInt();
        const int duplicateOf = firstIndexOfId.value(idValue, -1);
        if (duplicateOf < 0)
            firstIndexOfId.insert(idValue, index);
        if (!records.isEmpty())
            judgeItem(index, item, records, duplicateOf);
    }

    QStringList apps
        = m_app.isEmpty() ? KSkillCarouselInfoProvider::knownAppTypes() : QStringList{m_app};
    for (const QString& app : m_loading.keys() + m_skill.keys()) {
        if (!apps.contains(app))
            apps.append(app);
    }
    QJsonObject applications;
    for (const QString& app : qAsConst(apps)) {
        const Count loading = m_loading.value(app);
        const Count skill = m_skill.value(app);
        applications.insert(app, QJsonObject{
                                     {QStringLiteral("loading"),
                                      QJsonObject{{QStringLiteral("entries"), loading.entries},
                                                  {QStringLiteral("usable"), loading.usable}}},
                                     {QStringLiteral("skill"),
                                      QJsonObject{{QStringLiteral("entries"), skill.entries},
                                                  {QStringLiteral("usable"), skill.usable}}},
                                 });
    }
    report->insert(QStringLiteral("applications"), applications);
}

void KDocumentCheck::judgeItem(int index, const QJsonObject& item,
                               const QList<CarouselInfo>& records, int duplicateOf)
{
    bool shown = false;
    for (const CarouselInfo& record : records)
        shown = shown || isShownTo(record.app);
    if (!shown)
        return;

    // Everything but the application is the same in every record of an item.
    const CarouselInfo& first = records.first();
    const QJsonValue id
        = item.value(QLatin1String("id")).isUndefined() ? QJsonValue() : QJsonValue(first.id);
    bool faulty = false;
    const auto fault = [&](const QString& reason, const QString& message) {
        addFault(index, id, QString(), reason, message);
        faulty = true;
    };

    if (first.title.isEmpty())
        fault(QStringLiteral("empty-title"), QStringLiteral("the title is empty"));

    // Only loading information has a validity window; skill tips ignore their dates.
    if (first.type == kTypeLoading) {
        const auto judgeDate
            = [&](const QString& key, const QDateTime& time, const QString& prefix) {
                  const QJsonValue raw = item.value(key);
                  if (raw.isUndefined()) {
                      fault(prefix + QStringLiteral("-missing"),
                            QStringLiteral("\"%1\" is missing").arg(key));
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
        if (startValid && endValid) {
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

    if (!first.picSuffix.isEmpty() && safePictureSuffix(first.picSuffix).isEmpty()) {
        fault(QStringLiteral("picture-suffix"),
              QStringLiteral("the picture's suffix \"%1\" is not one the module keeps (1 to 10 "
                             "ASCII letters or digits): it caches the picture without a suffix")
                  .arg(first.picSuffix));
    }
    if (duplicateOf >= 0) {
        fault(QStringLiteral("duplicate-id"),
              QStringLiteral("id %1 is also used by item %2").arg(first.id).arg(duplicateOf));
    }

    const QStringList& known = KSkillCarouselInfoProvider::knownAppTypes();
    for (const CarouselInfo& record : records) {
        if (!isShownTo(record.app))
            continue;
        bool usable = !faulty;
        if (record.type == kTypeSkill && !known.contains(record.app)) {
            addFault(index, id, record.app, QStringLiteral("unknown-app"),
                     QStringLiteral("skill tips are shown only for %1, not for %2")
                         .arg(knownTypesText(), quoted(record.app)));
            usable = false;
        }
        count(record.type == kTypeSkill ? m_skill : m_loading, record.app, usable);
    }
}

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
        if (groups.at(index).isObject())
            lastGroupOf.insert(
                groups.at(index).toObject().value(QLatin1String("appName")).toString(), index);
    }

    const QStringList& known = KSkillCarouselInfoProvider::knownAppTypes();
    for (int index = 0; index < groups.size(); ++index) {
        const QJsonValue value = groups.at(index);
        if (!value.isObject()) {
            addFault(index, QJsonValue(), QString(), QStringLiteral("not-object"),
                     QStringLiteral("the group is %1, not a JSON object").arg(quoted(value)));
            continue;
        }
        const QJsonObject group = value.toObject();
        const QString app = group.value(QLatin1String("appName")).toString();
        if (!isShownTo(app))
            continue;
        if (app.isEmpty()) {
            addFault(index, QJsonValue(), app, QStringLiteral("app-missing"),
                     QStringLiteral("\"appName\" is %1, not an application type")
                         .arg(quoted(group.value(QLatin1String("appName")))));
            continue;
        }
        if (lastGroupOf.value(app) != index) {
            addFault(index, QJsonValue(), app, QStringLiteral("replaced"),
                     QStringLiteral("group %1 of the same \"appName\" replaces this one")
                         .arg(lastGroupOf.value(app)));
            continue;
        }
        const bool knownApp = known.contains(app);
        if (!knownApp) {
            addFault(index, QJsonValue(), app, QStringLiteral("unknown-app"),
                     QStringLiteral("default tips are shown only for %1, not for %2")
                         .arg(knownTypesText(), quoted(app)));
        }
        const QJsonValue rawTips = group.value(QLatin1String("skillTips"));
        const QJsonArray tips = rawTips.toArray();
        if (tips.isEmpty()) {
            addFault(
                index, QJsonValue(), app, QStringLiteral("no-tips"),
                rawTips.isArray()
                    ? QStringLiteral("\"skillTips\" is empty")
                    : QStringLiteral("\"skillTips\" is %1, not an array").arg(quoted(rawTips)));
            m_default.insert(app, Count());
            continue;
        }

        QList<CarouselInfo> records;
        loader.getDefaultSkillTips(records, app);
        for (int tip = 0; tip < tips.size() && tip < records.size(); ++tip) {
            bool usable = knownApp;
            if (!tips.at(tip).isObject()) {
                addTipFault(
                    index, tip, app, QStringLiteral("not-object"),
                    QStringLiteral("the tip is %1, not a JSON object").arg(quoted(tips.at(tip))));
                usable = false;
            } else if (records.at(tip).title.isEmpty()) {
                addTipFault(index, tip, app, QStringLiteral("empty-title"),
                            QStringLiteral("the tip's \"text\" is empty"));
                usable = false;
            }
            count(m_default, app, usable);
        }
    }

    QJsonObject applications;
    for (auto it = m_default.constBegin(); it != m_default.constEnd(); ++it) {
        applications.insert(it.key(),
                            QJsonObject{{QStringLiteral("default"),
                                         QJsonObject{
                                             {QStringLiteral("entries"), it.value().entries},
                                             {QStringLiteral("usable"), it.value().usable},
                                         }}});
    }
    report->insert(QStringLiteral("applications"), applications);
}

void KDocumentCheck::addFault(int index, const QJsonValue& id, const QString& app,
                              const QString& reason, const QString& message)
{
    QJsonObject fault{{QStringLiteral("index"), index},
                      {QStringLiteral("id"), id},
                      {kReason, reason},
                      {kMessage, message}};
    if (!app.isNull())
        fault.insert(QStringLiteral("app"), app);
    m_faults.append(fault);
}

void KDocumentCheck::addTipFault(int group, int tip, const QString& app, const QString& reason,
                                 const QString& message)
{
    m_faults.append(QJsonObject{{QStringLiteral("index"), group},
                                {QStringLiteral("tip"), tip},
                                {QStringLiteral("app"), app},
                                {kReason, reason},
                                {kMessage, message}});
}

bool KDocumentCheck::isShownTo(const QString& app) const
{
    return m_app.isEmpty() || app == m_app;
}

void KDocumentCheck::count(QMap<QString, Count>& counts, const QString& app, bool usable)
{
    Count& counted = counts[app];
    ++counted.entries;
    if (usable)
        ++counted.usable;
}
