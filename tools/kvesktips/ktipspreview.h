#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

struct KTipsOptions;
struct KTipsSource;

// Shows what a fresh strip of one application type shows for a document, by running the
// module's tips coordinator and a strip's provider on it: the document is written as the
// module's cached configuration, dated now, so the coordinator takes it at once; a document the
// module rejects sends it down its fallbacks (its request goes to a missing local file, then the
// default document beside the program is read). Runs only with a temporary home active, because
// the module writes its settings. Made and run by main().
class KTipsPreview
{
public:
    // The module reads its cache at once; the fallback waits for a local file's reply.
    static constexpr int kReadyTimeoutMs = 10000;

    // The options outlive the preview.
    explicit KTipsPreview(const KTipsOptions& options);

    // The report: "app", "at", "data" (where the module took its tips from), "rotates",
    // "tips" (step, source, id, title, url, picture) and, with --render, "render" (the folder,
    // the contact sheet and one file per tip). A document larger than the module takes is one
    // the module rejects. False with a message, report untouched.
    bool run(const KTipsSource& source, QJsonObject* report, QString* error);

private:
    bool prepareHome(const QByteArray& bytes, QString* error) const;
    // The document with every valid date moved by seconds; other bytes as they were.
    static QByteArray shiftDates(const QByteArray& bytes, qint64 seconds);

    const KTipsOptions& m_options;
};
