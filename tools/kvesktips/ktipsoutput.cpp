/*
 * Turns a finished report object into what the user reads. The entry point picks the JSON dump or,
 * by the report's "command", one of three text builders; each collects lines in a QStringList,
 * joins them with newlines and ends with one more, and a single function sends the result to
 * standard output as UTF-8. The builders read the report through small lookup helpers that give
 * empty or zero defaults, so an absent part yields an empty text, a zero or a line left out
 * instead of an error. Nothing is kept between calls; the wording depends on the report alone.
 */
#include "ktipsoutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <cstdio>

namespace {

// Width that application names are padded to in the lists. leftJustified() pads but does not cut,
// so a name of 14 or more characters is followed directly by the text after it.
constexpr int kAppColumn = 14;

// A missing key and a value that is not a string both give an empty string, which callers use as
// "not there".
QString str(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

// Gives 0 for a missing key, for a value that is not a number and for a number that is not whole
// or does not fit an int. Where 0 must differ from absent, callers test contains() first.
int num(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toInt();
}

// A missing object comes back empty, so lookups can be nested: num(obj(app, "skill"), "entries")
// is 0 when there is no "skill" at all.
QJsonObject obj(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toObject();
}

// "1 fault", "2 faults"
QString counted(int count, const QString& noun)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(noun,
                                                    count == 1 ? QString() : QStringLiteral("s"));
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// Builds the place a finding belongs to from whichever keys it has. Index 2, id 7, app "writer"
// and tip 1 give: item 2 (id 7), app "writer", tip 1. A finding with none of the keys concerns the
// "document" as a whole. In a default document the index counts groups, and no id is printed.
QString entryLabel(const QJsonObject& finding, bool defaultDocument)
{
    QStringList parts;
    if (finding.contains(QLatin1String("index"))) {
        QString label = QStringLiteral("%1 %2")
                            .arg(defaultDocument ? QStringLiteral("group") : QStringLiteral("item"))
                            .arg(num(finding, "index"));
        const QJsonValue id = finding.value(QLatin1String("id"));
        if (!defaultDocument) {
            // QJsonDocument serializes only an array or an object, so the id is wrapped in an
            // array and the brackets are cut off again: [7] becomes 7 and ["7"] becomes "7".
            // Keeping the JSON form lets the reader tell a number from a string, which a plain
            // toString() would not.
            label += id.isNull() ? QStringLiteral(" (no id)")
                                 : QStringLiteral(" (id %1)")
                                       .arg(QString::fromUtf8(QJsonDocument(QJsonArray{id})
                                                                  .toJson(QJsonDocument::Compact)
                                                                  .mid(1)
                                                                  .chopped(1)));
        }
        parts << label;
    }
    if (finding.contains(QLatin1String("app")))
        parts << QStringLiteral("app \"%1\"").arg(str(finding, "app"));
    if (finding.contains(QLatin1String("tip")))
        parts << QStringLiteral("tip %1").arg(num(finding, "tip"));
    return parts.isEmpty() ? QStringLiteral("document") : parts.join(QStringLiteral(", "));
}

// The sentence about the download behind a report. It is empty when the report has no "fetch"
// object, and both callers then add no line, not even a blank one.
QString fetchText(const QJsonObject& report)
{
    const QJsonObject fetch = obj(report, "fetch");
    if (fetch.isEmpty())
        return QString();
    // %2 stands in the text twice and both places get the same "via" value. The byte limit is read
    // as a double and printed with format 'f' and no decimals, so a large limit is neither turned
    // into 0 by toInt() nor shown with an exponent.
    const QString text
        = QStringLiteral("Fetched %1 as the module fetches its configuration: through %2 (up to "
                         "%3 bytes, redirects as %2 follows them)")
              .arg(str(fetch, "url"), str(fetch, "via"))
              .arg(fetch.value(QLatin1String("max_bytes")).toDouble(), 0, 'f', 0);
    return text + QLatin1Char('.');
}

// Usable entries against all entries: usable 3 and entries 5 with "skill tips" give "skill tips 3
// of 5".
QString countText(const QJsonObject& count, const QString& what)
{
    return QStringLiteral("%1 %2 of %3")
        .arg(what)
        .arg(num(count, "usable"))
        .arg(num(count, "entries"));
}

} // namespace

// With json set, the report goes out unchanged and "command" is not looked at, which is what lets
// error() send its own small object through here. For text, a command other than check or preview
// is laid out as a status report.
void KTipsOutput::write(const QJsonObject& report, bool json)
{
    if (json) {
        const QByteArray bytes = QJsonDocument(report).toJson(QJsonDocument::Indented);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
        return;
    }
    const QString command = str(report, "command");
    if (command == QLatin1String("check"))
        writeText(checkText(report));
    else if (command == QLatin1String("preview"))
        writeText(previewText(report));
    else
        writeText(statusText(report));
}

// Adds no newline of its own; the text must bring its last one, as the three builders' results do.
void KTipsOutput::writeText(const QString& text)
{
    // Written by length and flushed at once, so the output is handed over before the function
    // returns.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// The JSON form goes to standard output, where a script already reads the report. The text form
// goes to standard error, so standard output stays free of it.
void KTipsOutput::error(const QString& command, const QString& message, bool json)
{
    if (json) {
        // A command that is not known is written as JSON null and not as an empty string; the key
        // itself is present either way.
        write(QJsonObject{{QStringLiteral("command"),
                           command.isEmpty() ? QJsonValue() : QJsonValue(command)},
                          {QStringLiteral("error"), message}},
              true);
        return;
    }
    std::fprintf(stderr, "kvesk-tips: %s\n", message.toUtf8().constData());
}

// Expects the findings and counts to be worked out already. "document" decides the wording
// throughout: "default" speaks of groups and default tips, any other value of items, loading
// information and skill tips.
QString KTipsOutput::checkText(const QJsonObject& report)
{
    const bool defaultDocument = str(report, "document") == QLatin1String("default");
    QStringList lines;
    const QString kind = defaultDocument ? QStringLiteral("Default document")
                                         : QStringLiteral("Configuration service reply");
    const QString fetched = fetchText(report);
    if (!fetched.isEmpty())
        lines << fetched;
    // A rejected document has no entries to judge, so the text ends here, before the findings and
    // the application list. A report without "accepted" is treated as rejected too.
    if (!report.value(QLatin1String("accepted")).toBool()) {
        const QJsonObject rejection = obj(report, "rejection");
        lines << QStringLiteral("%1 %2: rejected: %3 (%4).")
                     .arg(kind, str(report, "input"), str(rejection, "message"),
                          str(rejection, "reason"))
              << QStringLiteral("The module passes over the whole document: it keeps its cache, "
                                "or shows its default document.");
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }

    // All markers are filled by one arg() call, so a "%1" inside the input's name is kept as text.
    // The "only" part appears when the report carries "app", that is, when the check was narrowed
    // to one application type.
    lines << QStringLiteral("%1 %2: accepted; validity windows judged at %3%4.")
                 .arg(kind, str(report, "input"), str(report, "at"),
                      report.contains(QLatin1String("app"))
                          ? QStringLiteral(", for \"%1\" only").arg(str(report, "app"))
                          : QString());
    const QJsonArray faults = report.value(QLatin1String("faults")).toArray();
    const QJsonArray warnings = report.value(QLatin1String("warnings")).toArray();
    // Shared by faults and warnings; the kind is put before the reason, and it is empty for
    // faults. Faults are listed first, each group in the report's own order.
    const auto list = [&](const QJsonArray& findings, const QString& kind) {
        for (const QJsonValue& value : findings) {
            const QJsonObject finding = value.toObject();
            lines << QStringLiteral("  %1: %2%3: %4")
                         .arg(entryLabel(finding, defaultDocument), kind, str(finding, "reason"),
                              str(finding, "message"));
        }
    };
    list(faults, QString());
    list(warnings, QStringLiteral("warning: "));
    const QString warned = warnings.isEmpty()
                               ? QString()
                               : QStringLiteral(", with %1")
                                     .arg(counted(warnings.size(), QStringLiteral("warning")));
    // Faults alone decide the verdict. Two faults and one warning give "2 faults: something is
    // never shown, with 1 warning."; one warning and no fault give "Every entry can be shown, with
    // 1 warning."
    lines << (faults.isEmpty() ? QStringLiteral("Every entry can be shown%1.").arg(warned)
                               : QStringLiteral("%1: something is never shown%2.")
                                     .arg(counted(faults.size(), QStringLiteral("fault")), warned));

    lines << QString() << QStringLiteral("What a strip of each application type can show:");
    const QJsonObject applications = obj(report, "applications");
    // QJsonObject keeps its keys sorted, so the application types come out in key order, whatever
    // order they were added in.
    for (auto it = applications.constBegin(); it != applications.constEnd(); ++it) {
        const QJsonObject app = it.value().toObject();
        QStringList parts;
        if (defaultDocument) {
            parts << countText(obj(app, "default"), QStringLiteral("default tips"));
        } else {
            // A source without entries is left out, while one with entries that cannot be shown
            // stays as "0 of 2". The closing "nothing" depends on the usable counts, so it can
            // follow such a part.
            if (num(obj(app, "loading"), "entries") > 0)
                parts << countText(obj(app, "loading"), QStringLiteral("loading information"));
            if (num(obj(app, "skill"), "entries") > 0)
                parts << countText(obj(app, "skill"), QStringLiteral("skill tips"));
            if (num(obj(app, "loading"), "usable") + num(obj(app, "skill"), "usable") == 0)
                parts << QStringLiteral("nothing: the strip stays empty");
        }
        lines << QStringLiteral("  %1%2").arg(it.key().leftJustified(kAppColumn),
                                              parts.join(QStringLiteral(", ")));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Runs in the order of the command's work: where the data came from, the tips step by step, how
// the strip goes on after them, and the drawings if any were made.
QString KTipsOutput::previewText(const QJsonObject& report)
{
    QStringList lines;
    const QString fetched = fetchText(report);
    if (!fetched.isEmpty())
        lines << fetched;
    const QString data = str(report, "data");
    const QString app = str(report, "app");
    // "cache" means the input itself is shown, "default" that the default document took its place.
    // Any other value means neither could be used.
    if (data == QLatin1String("cache")) {
        lines << QStringLiteral("A fresh strip of \"%1\" at %2, with %3 as the module's cache:")
                     .arg(app, str(report, "at"), str(report, "input"));
    } else if (data == QLatin1String("default")) {
        lines << QStringLiteral("The module rejects %1 and shows the default document beside "
                                "kvesk-tips. A fresh strip of \"%2\":")
                     .arg(str(report, "input"), app);
    } else {
        lines << QStringLiteral("The module rejects %1 and finds no usable default document "
                                "beside kvesk-tips.")
                     .arg(str(report, "input"));
    }

    const QJsonArray tips = report.value(QLatin1String("tips")).toArray();
    for (const QJsonValue& value : tips) {
        const QJsonObject tip = value.toObject();
        const QString source = str(tip, "source");
        const QString sourceText
            = source == QLatin1String("loading") ? QStringLiteral("loading information")
              : source == QLatin1String("skill") ? QStringLiteral("skill tip")
                                                 : QStringLiteral("default tip");
        // The step number is right-aligned in three characters, so with its dot and space the
        // heading takes five, and titles line up from step 1 to step 999. The detail lines below
        // are indented by seven spaces.
        QString head = QStringLiteral("%1. %2").arg(num(tip, "step"), 3).arg(sourceText);
        if (tip.contains(QLatin1String("id")))
            head += QStringLiteral(" (id %1)").arg(num(tip, "id"));
        lines << head + QStringLiteral(": ") + str(tip, "title");
        if (!str(tip, "url").isEmpty())
            lines << QStringLiteral("       link: %1").arg(str(tip, "url"));
        if (tip.contains(QLatin1String("picture")))
            lines << QStringLiteral("       picture: %1").arg(str(tip, "picture"));
    }

    // The order of these tests matters. No tips comes first, since an empty list would also pass
    // the later tests. "rotates" comes before the count, so a single tip is not described as a
    // provider that ran out. With 10 steps asked for, 4 tips mean it ran out; 10 tips mean the
    // rotation goes on.
    if (tips.isEmpty())
        lines << QStringLiteral("The strip stays empty: nothing to show for \"%1\".").arg(app);
    else if (!report.value(QLatin1String("rotates")).toBool())
        lines << QStringLiteral("The strip shows this one tip and does not rotate.");
    else if (tips.size() < num(report, "steps"))
        lines << QStringLiteral("After %1 tips the provider gives nothing more: the strip keeps "
                                "showing the last one.")
                     .arg(tips.size());
    else
        lines << QStringLiteral("The strip rotates: the next tip every 3 seconds.");

    // Present only when drawings were made. Each file repeats its tip's step number, which ties
    // the drawing to the list above.
    const QJsonObject render = obj(report, "render");
    if (!render.isEmpty()) {
        const QJsonArray files = render.value(QLatin1String("files")).toArray();
        for (const QJsonValue& value : files) {
            const QJsonObject file = value.toObject();
            QString line = QStringLiteral("%1. drawn: %2 (%3x%4)")
                               .arg(num(file, "step"), 3)
                               .arg(str(file, "png"))
                               .arg(num(file, "width"))
                               .arg(num(file, "height"));
            if (file.contains(QLatin1String("picture")))
                line += QStringLiteral(", picture: %1").arg(str(file, "picture"));
            lines << line;
            // The reason is tested apart from "picture", because a drawing is still made and
            // listed when its picture could not be had.
            if (file.contains(QLatin1String("picture_reason"))) {
                lines << QStringLiteral("       no picture: %1").arg(str(file, "picture_reason"));
            }
            lines << QStringLiteral("       the line shows: %1").arg(str(file, "title_shown"));
        }
        lines << QStringLiteral("Contact sheet: %1").arg(str(render, "sheet"));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Shows stored state in the order in which it bears on the next start: the locations, the decision
// for that start, the settings behind it, then the configuration cache, the picture cache and the
// skill positions.
QString KTipsOutput::statusText(const QJsonObject& report)
{
    QStringList lines;
    const QJsonObject settings = obj(report, "settings");
    lines << QStringLiteral("Settings store: %1%2")
                 .arg(str(report, "settings_file"),
                      report.value(QLatin1String("settings_found")).toBool()
                          ? QString()
                          : QStringLiteral(" (not found: every setting has its default)"))
          << QStringLiteral("Office data folder: %1").arg(str(report, "office_data"));

    // A "source" that is neither "cache" nor "default" is told as a fetch, so a new source value
    // needs its own branch here.
    const QJsonObject next = obj(report, "next");
    const QString source = str(next, "source");
    QString nextLine = QStringLiteral("Next start: ");
    if (source == QLatin1String("cache"))
        nextLine += QStringLiteral("the cache");
    else if (source == QLatin1String("default"))
        nextLine += QStringLiteral("the default document");
    else
        nextLine += QStringLiteral("a fetch from the service");
    nextLine += QStringLiteral(": %1 (%2)").arg(str(next, "message"), str(next, "reason"));
    lines << nextLine;
    // Present when the planned source can fail and another stands behind it; a value other than
    // "cache" reads as the default document.
    if (next.contains(QLatin1String("fallback"))) {
        lines << QStringLiteral("  if the reply fails: %1")
                     .arg(str(next, "fallback") == QLatin1String("cache")
                              ? QStringLiteral("the cache")
                              : QStringLiteral("the default document"));
    }

    // The two are tested differently. A null, missing or empty hash all read "none", but the date
    // reads "never" only for an explicit JSON null: a missing key is undefined, for which isNull()
    // is false, and would leave the place blank.
    const QJsonValue hash = settings.value(QLatin1String("hash_value"));
    const QJsonValue updateDate = settings.value(QLatin1String("update_date"));
    lines << QStringLiteral("Request URL: %1").arg(str(settings, "request_url"))
          << QStringLiteral("Version tag (\"hash_value\"): %1")
                 .arg(hash.toString().isEmpty() ? QStringLiteral("none") : hash.toString())
          << QStringLiteral("Last fetch (\"update_date\"): %1")
                 .arg(updateDate.isNull() ? QStringLiteral("never") : updateDate.toString())
          << QStringLiteral("\"update_interval\" %1 ms, \"update\" %2, \"debug_default\" %3, "
                            "\"onlinepic_enable\" %4, \"request_interval\" %5 ms")
                 .arg(num(settings, "update_interval"))
                 .arg(yesNo(settings.value(QLatin1String("update")).toBool()),
                      yesNo(settings.value(QLatin1String("debug_default")).toBool()),
                      yesNo(settings.value(QLatin1String("onlinepic_enable")).toBool()))
                 .arg(num(settings, "request_interval"));

    const QJsonObject cache = obj(report, "cache");
    if (!cache.value(QLatin1String("found")).toBool()) {
        lines << QStringLiteral("Cache: none");
    } else {
        lines << QStringLiteral("Cache: %1, %2 bytes, written %3; parses: %4")
                     .arg(str(cache, "path"))
                     .arg(num(cache, "size"))
                     .arg(str(cache, "modified"),
                          yesNo(cache.value(QLatin1String("parses")).toBool()));
        const QJsonObject applications = obj(cache, "applications");
        for (auto it = applications.constBegin(); it != applications.constEnd(); ++it) {
            const QJsonObject app = it.value().toObject();
            lines << QStringLiteral("  %1loading information %2 (%3 can be shown now), skill "
                                    "tips %4")
                         .arg(it.key().leftJustified(kAppColumn))
                         .arg(num(obj(app, "loading"), "entries"))
                         .arg(num(obj(app, "loading"), "usable"))
                         .arg(num(obj(app, "skill"), "entries"));
        }
        // The faults are only counted here; the line names the check command with the cache's
        // path, which prints them one by one.
        if (num(cache, "faults") > 0) {
            lines << QStringLiteral("  %1 faults: \"kvesk-tips check %2\" lists them")
                         .arg(num(cache, "faults"))
                         .arg(str(cache, "path"));
        }
    }

    const QJsonArray pictures = report.value(QLatin1String("pictures")).toArray();
    lines << QStringLiteral("Picture cache: %1 entries").arg(pictures.size());
    for (const QJsonValue& value : pictures) {
        const QJsonObject picture = value.toObject();
        const QJsonValue lastDate = picture.value(QLatin1String("last_date"));
        const QString started
            = lastDate.isNull() ? QStringLiteral("no download start recorded")
                                : QStringLiteral("download started %1").arg(lastDate.toString());
        // The report must write "file" as null for a picture that has no file: isNull() is false
        // for a missing key, and the entry would be printed as a file. Such an entry is told by
        // its URL, or by its key alone when the URL is null, with the last failure and the next
        // try.
        if (picture.value(QLatin1String("file")).isNull()) {
            const QJsonValue url = picture.value(QLatin1String("url"));
            const QJsonValue failure = picture.value(QLatin1String("last_failure"));
            lines << QStringLiteral("  %1 (key %2): no file; %3%4; next try: %5")
                         .arg(url.isNull() ? QStringLiteral("a picture the cache does not name")
                                           : url.toString(),
                              str(picture, "key"), started,
                              failure.isNull()
                                  ? QString()
                                  : QStringLiteral("; last failure: %1").arg(failure.toString()),
                              str(picture, "next_try"));
            continue;
        }
        // From here on a file exists. Without a "key" no picture key leads to it, so no download
        // start can be given. The check's remark is added in brackets only when there is one.
        const QString check = str(picture, "check");
        lines << QStringLiteral("  %1: %2 bytes, %3; renders: %4%5")
                     .arg(str(picture, "file"))
                     .arg(num(picture, "size"))
                     .arg(picture.contains(QLatin1String("key"))
                              ? started
                              : QStringLiteral("not named by a picture key"),
                          yesNo(picture.value(QLatin1String("renders")).toBool()),
                          check.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(check));
    }

    lines << QStringLiteral("Skill positions (\"carouselrecord\"):");
    // Null means that no position is stored, which differs from a stored 0; the number is printed
    // as it is stored.
    const QJsonObject positions = obj(report, "skill_positions");
    for (auto it = positions.constBegin(); it != positions.constEnd(); ++it) {
        lines << QStringLiteral("  %1%2").arg(
            it.key().leftJustified(kAppColumn),
            it.value().isNull() ? QStringLiteral("not stored: starts at the first tip")
                                : QString::number(it.value().toInt()));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
