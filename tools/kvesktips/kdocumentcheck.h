#pragma once

#include "data/carouselinfo.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

// Judges a tips configuration document as the module takes it. The module's own parse decides
// whether the document is accepted and builds the records; each record is then judged on what
// the providers need to show it. What the parse drops silently (an item that is no object, a
// type other than 1 or 2, an "app" that is no array) can only be seen in the raw JSON, and is
// read there. The parse stores the version tag in the settings store, so a check runs only
// with a temporary home active. Made and run by the command that needs it.
class KDocumentCheck
{
public:
    // Exit codes of check.
    static constexpr int kExitClean = 0;
    static constexpr int kExitFaults = 1;
    static constexpr int kExitRejected = 2;

    // app empty: every application type. at: when the validity windows are judged.
    explicit KDocumentCheck(const QString& app, const QDateTime& at);

    // The report: "document" ("reply", "default"), "accepted", "rejection" (reason, message),
    // "at", "entries", "notes", "faults" (index, id or tip, app, reason, message) and
    // "applications" (per application type, the entries and how many of them can be shown).
    QJsonObject run(const QByteArray& bytes);
    static int exitCode(const QJsonObject& report);

    // A default document has a "data" array of groups; a reply has a "data" object.
    static bool isDefaultDocument(const QJsonObject& root);

private:
    struct Count
    {
        int entries = 0;
        int usable = 0;
    };

    void checkReply(const QJsonObject& root, const QByteArray& bytes, QJsonObject* report);
    void checkDefault(const QJsonObject& root, const QByteArray& bytes, QJsonObject* report);
    // One item that the parse turned into records (one per application); duplicateOf is the
    // index of an earlier item with the same id, or -1.
    void judgeItem(int index, const QJsonObject& item, const QList<CarouselInfo>& records,
                   int duplicateOf);
    void addFault(int index, const QJsonValue& id, const QString& app, const QString& reason,
                  const QString& message);
    void addTipFault(int group, int tip, const QString& app, const QString& reason,
                     const QString& message);
    bool isShownTo(const QString& app) const;
    void count(QMap<QString, Count>& counts, const QString& app, bool usable);

    QString m_app;
    QDateTime m_at;
    QJsonArray m_faults;
    QMap<QString, Count> m_loading;
    QMap<QString, Count> m_skill;
    QMap<QString, Count> m_default;
};
