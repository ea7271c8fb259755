#pragma once

#include "data/carouselinfo.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

// Judges a tips configuration document as the module takes it. The module's own parse decides
// whether the document is accepted and builds the records; each record is then judged on what
// the providers need to show it. What the parse reads silently as an empty value (an item that
// is no object, a key of another JSON type, an "app" element that is no string) can only be
// seen in the raw JSON, and is read there. The parse stores the version tag in the settings
// store, so a check runs only with a temporary home active. Made and run by the command that
// needs it.
//
// A fault means that something is never shown: an entry, one application's record of it, or
// the whole document. A warning names something the author may want to mend while the entry is
// still shown. The exit code follows from the faults alone.
class KDocumentCheck
{
public:
    // Exit codes of check.
    static constexpr int kExitShown = 0;
    static constexpr int kExitNeverShown = 1;
    static constexpr int kExitRejected = 2;

    // The largest document each path of the module takes from the configuration service; the
    // cache only ever holds what one of them took.
    static qint64 maxKNetworkBytes();
    static qint64 maxQtBytes();

    // app empty: every application type. at: when the validity windows are judged.
    // picturesDir: where the pictures are at hand, empty for nowhere; fetchPictures: the
    // module's picture loader downloads them. Either way each picture is judged as the module
    // takes it, and titles are measured beside it; otherwise only its URL is judged.
    explicit KDocumentCheck(const QString& app, const QDateTime& at,
                            const QString& picturesDir = QString(), bool fetchPictures = false);

    // The report: "document" ("reply", "default"), "accepted", "rejection" (reason, message),
    // "at", "entries", "faults" and "warnings" (index, id or tip, app, reason, message; index
    // absent for the document or an application type) and "applications" (per application type
    // and kind, the entries, how many can be shown and the indices of those). bytes may be one
    // byte over maxKNetworkBytes(), or tooLarge set by the path that read it: such a document
    // is rejected unread.
    QJsonObject run(const QByteArray& bytes, bool tooLarge);
    static int exitCode(const QJsonObject& report);

    // A default document has a "data" array of groups; a reply has a "data" object.
    static bool isDefaultDocument(const QJsonObject& root);

private:
    struct Count
    {
        int entries = 0;
        QJsonArray shown;
    };
    // A picture as the strip gets it: its bytes, or why there are none.
    struct Picture
    {
        QByteArray bytes;
        QString reason;
    };

    void checkReply(const QJsonObject& root, const QByteArray& bytes, QJsonObject* report);
    void checkDefault(const QJsonObject& root, const QByteArray& bytes, QJsonObject* report);
    // The items of an accepted reply, or null with a document fault when there are none.
    QJsonArray replyItems(const QJsonObject& root);
    // One item that the parse turned into records, one per element of its "app" array, in
    // element order (records of elements that are no string carry the empty application).
    void judgeItem(int index, const QJsonObject& item, const QList<CarouselInfo>& records,
                   int duplicateOf);
    void warnTitleWidth(const QJsonObject& where, const QString& title, const QString& picUrl);
    // Downloads every picture of the items through the module's picture loader at once.
    void fetchPictures(const QJsonArray& items);
    // The fetched picture, or the one of the pictures folder; none without either.
    Picture pictureAtHand(const QString& picUrl);
    void judgePicture(const QJsonObject& where, const CarouselInfo& info);
    void judgeLink(const QJsonObject& where, const QString& url);
    // Warnings about keys the module reads as an empty value without losing the entry.
    void warnLostKeys(const QJsonObject& where, const QJsonObject& item);
    void judgeStrips(const QStringList& apps, bool defaultDocument);
    bool isShownTo(const QString& app) const;

    void addFinding(QJsonArray* list, const QJsonObject& where, const QString& reason,
                    const QString& message);
    void count(QMap<QString, Count>& counts, const QString& app, int index, bool shown);
    static QJsonObject countObject(const Count& count);

    QString m_app;
    QDateTime m_at;
    QString m_picturesDir;
    bool m_fetchPictures = false;
    QMap<QString, Picture> m_pictures; // by URL
    QJsonArray m_faults;
    QJsonArray m_warnings;
    QMap<QString, Count> m_loading;
    QMap<QString, Count> m_skill;
    QMap<QString, Count> m_default;
};
