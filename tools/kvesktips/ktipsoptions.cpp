/*
 * Turns the command line into the fields that the commands read, and holds the help texts. parse()
 * takes the command from the second argument, builds a parser with that command's options alone,
 * then checks values and combinations and stops at the first mistake with a message. The command
 * is stored before its options are read, because helpHint() and helpText() go by it even after a
 * failed parse.
 */
#include "ktipsoptions.h"

#include <QCommandLineParser>

// The format has no zone, so fromString() reads a local time; without an AM/PM mark "hh" runs from
// 00 to 23.
const QString KTipsOptions::kDateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

namespace {

// Option names stand without dashes, as QCommandLineParser wants them. Code that looks at raw
// arguments or writes a message adds the dashes itself.
const QString kApp = QStringLiteral("app");
const QString kAt = QStringLiteral("at");
const QString kSteps = QStringLiteral("steps");
const QString kSkillPosition = QStringLiteral("skill-position");
const QString kHome = QStringLiteral("home");
const QString kJson = QStringLiteral("json");
const QString kHelp = QStringLiteral("help");
const QString kRender = QStringLiteral("render");
const QString kPictures = QStringLiteral("pictures");
const QString kFetchPictures = QStringLiteral("fetch-pictures");
const QString kDpr = QStringLiteral("dpr");
const QString kLang = QStringLiteral("lang");
const QString kF1Row = QStringLiteral("f1-row");
// The bound is inclusive. The message for a bad --dpr takes it from here, but the preview help
// writes the 4 out, so the two have to change together.
constexpr qreal kMaxDpr = 4;

// The help texts are raw strings, printed with the line breaks and indentation they have here. A
// closing parenthesis directly followed by a double quote would end the string early.
const char* const kToolHelp = R"(Usage: kvesk-tips COMMAND [options]

Checks a tips configuration before it is published, previews and draws the tips a strip shows
for it, and shows what the loading tips module holds on this machine. The module's own parse,
rotation and strip code does the work, so the answers are the module's.

Commands:
  check FILE|URL     whether the module accepts the document, every entry it would never
                     show with the reason, and warnings about entries it still shows
  preview FILE|URL   the tips a fresh strip of one application type shows, in order, and
                     with --render DIR a picture of each as the strip draws it
  status             the module's settings, cache, picture cache and skill positions here

"kvesk-tips COMMAND --help" lists the options of a command; --json gives any report, and any
error, as one JSON document on standard output.

Exit codes: 0 done (check: every entry can be shown), 1 check: something is never shown,
2 check: the document is rejected, 3 the command could not run (usage, unreadable input, a
failed fetch).
)";

// The limits of 8 MiB, 4 MiB and 512 KiB are plain words here, not computed from the code that
// applies them, so a changed limit needs a changed text.
const char* const kCheckHelp = R"(Usage: kvesk-tips check FILE|URL [--app TYPE] [--at TIME]
                        [--fetch-pictures | --pictures DIR] [--json]

Reads a configuration service reply, or a default document (recognised by its "data" array of
groups with "appName" and "skillTips"), tells whether the module accepts it and lists, for each
entry with its index and id, every reason why it would never be shown (a fault), and what the
author may want to mend in an entry that is still shown (a warning).

Faults (never shown):
  not-object        the entry (or the document, a default group or tip) is not a JSON object
  bad-type          "type" is not the number 1 (skill tip) or 2 (loading information)
  app-not-array     "app" is missing or not an array
  app-empty         "app" is an empty array
  wrong-type        "title" (default tips: "text") or an "app" element is not a string
  unknown-app       a skill tip (or a default group) for an application type other than
                    document, spreadsheet, presentation and pdf, or an empty "app" element
  empty-title       the title (in a default document: "text") is empty or missing
  start-missing     loading information without "start_time"; end-missing likewise
  start-format      a "start_time" not a string as yyyy-MM-dd hh:mm:ss; end-format likewise
  end-before-start  the validity window ends before it begins
  window-over       the window has ended at --at
  not-yet-begun     the window begins after --at
  app-missing       a default group without "appName"
  replaced          a later default group of the same "appName" replaces this one
  no-tips           a default group without tips
  no-items          a reply without "data" or "items", or with an empty "items"
  data-not-object   "data" of a reply is not an object
  items-not-array   "items" is not an array
  nothing-shown     no strip shows anything (with --app: no strip of that type)

Warnings (still shown):
  duplicate-id      an earlier entry has the same id
  picture-suffix    the suffix of the picture's file name is not one the module keeps (1 to 10
                    ASCII letters or digits): it caches the picture without a suffix
  wrong-type        "id" or "list_order" is not a whole number (read as 0), "url" or "pic_url"
                    is not a string (no link, no picture)
  picture-url       the picture is not an absolute http or https URL: the module's download
                    refuses it
  picture-type      the picture's name ends in a suffix other than svg: the strip draws only
                    SVG pictures
  picture-missing   with --fetch-pictures or --pictures: the module shows no picture, for the
                    reason it names (a failed download, a refused picture, no such file)
  link-url          the link is not an absolute http or https URL: no page opens for it
  title-too-wide    the title is wider than the strip's line at the strip's font: the strip
                    elides it (beside its picture with --fetch-pictures or --pictures, else
                    measured without it)
  empty-strip       strips of an application type show nothing: the reply has no entry for it
  qt-too-large      over 4 MiB: the module's Qt path refuses it, knetwork and the cache take it

A document is rejected when it is not JSON (not-json), not an object (not-object), its "code"
is not 200 (bad-code), or it is larger than 8 MiB (too-large): no path of the module takes it.
Skill tips have no validity window: their dates are not judged. Each message says what was
found where something else was expected.

FILE|URL            a file, or a URL (anything that starts with a scheme and "://"), fetched as
                    the module fetches its configuration: through knetwork, up to 8 MiB,
                    redirects as knetwork follows them; the report says so

Options:
  --app TYPE        only the entries that a strip of this application type would show
  --at TIME         judge the validity windows at this local time ("yyyy-MM-dd hh:mm:ss")
                    instead of now
  --fetch-pictures  download every picture through the module's picture loader and check
                    it as the module does, instead of judging its URL alone
  --pictures DIR    take each picture from DIR instead, by the file name of its URL (at most
                    512 KiB, as the strip draws it), and check it as the module does
  --json            the report as JSON
  -h, --help        this help

Exit codes: 0 accepted and every entry can be shown (warnings or not), 1 something is never
shown, 2 the document is rejected, 3 the check could not run.
)";

// The ranges and pairings named here are the ones parse() enforces. --pictures needs --render in
// this command, while check takes it alone.
const char* const kPreviewHelp
    = R"(Usage: kvesk-tips preview FILE|URL --app TYPE [--at TIME] [--steps N]
                          [--skill-position K] [--render DIR [--pictures DIR] [--dpr RATIO]
                          [--lang LANG] [--f1-row none|empty|text]] [--json]

Prints the tips a fresh strip of the application type shows, in order, with their source
(loading information, skill tip, default tip), title, link and picture. The module's tips
coordinator and a strip's provider produce them, on a temporary copy of the module's state:
the document becomes the module's cached configuration and is taken at once. A document the
module rejects (or one larger than it takes) sends it down its fallbacks as in a real start:
its request fails, and it shows the default document beside this tool
(res/loadingtips_default.json). A strip with a single tip shows that one and does not rotate.

A default document itself is not previewed: the module reads its default document only from
beside itself.

FILE|URL              as for check

Options:
  --app TYPE          the application type of the strip (required)
  --at TIME           show the tips as at this local time ("yyyy-MM-dd hh:mm:ss"): the
                      document's dates are moved by the time from TIME to now before the module
                      reads them, so its validity test sees TIME as now (to the second)
  --steps N           how many tips to show (default 10, at most 1000)
  --skill-position K  the stored skill position of the application type, where its skill tips
                      start (default: none stored, the first tip)
  --render DIR        draw each tip of those steps once with the module's strip widget, off
                      screen at its real size (lamp, picture, text as the line cuts or elides
                      it, F1 row), into DIR/tip-001.png, ..., and all of them into
                      DIR/contact-sheet.png
  --pictures DIR      with --render: take each picture from DIR, by the file name of its URL,
                      instead of downloading it (at most 512 KiB, as the strip draws it)
  --dpr RATIO         with --render: the device pixel ratio, 1 to 4 (default: the screen's)
  --lang LANG         with --render: the language of the strip's texts, as "de" or "fr_FR"
  --f1-row ROW        with --render: the F1 row as "slogan_enable" and "slogan_type" choose:
                      none, empty (the module's default) or text
  --json              the report as JSON
  -h, --help          this help

Exit codes: 0 done, 3 the preview could not run.
)";

// --home belongs to status alone; with another command the parser refuses it as an unknown option.
const char* const kStatusHelp = R"(Usage: kvesk-tips status [--home DIR] [--json]

Shows what the module holds on this machine, and changes nothing:
  - the source it loads from at the next start and why: the cache while it is recent, a fetch
    when one is due, when "update" or "debug_default" is set, or when the cache is unusable;
  - the request URL, the stored version tag ("hash_value") and when it last fetched;
  - the cache file: whether it parses, its entries per application type and how many of them
    could be shown now (as check judges them);
  - the picture cache: each file with its key, size, last download start and whether it
    renders, and pictures whose download started but never arrived, with their URL, the last
    failure's reason (from kvesk-host's usage events) and when the next try is due;
  - the skill position of each application type.

Options:
  --home DIR          a home folder as kvesk-host --home DIR leaves it (DIR/config,
                      DIR/office); default: your own settings and office data folders
  --json              the report as JSON
  -h, --help          this help

Exit codes: 0 done, 3 the status could not be read.
)";

// Leaves *value alone unless the whole text is a number that fits an int, so a default already
// there survives a failure. An empty text, "2.5" and "3000000000" all fail.
bool parseInt(const QString& text, int* value)
{
    bool ok = false;
    const int parsed = text.toInt(&ok);
    if (!ok)
        return false;
    *value = parsed;
    return true;
}

} // namespace

// Expects the program name as the first argument. False means a mistake, described in error; true
// means that the command can run or that help was asked for, and the caller has to look at help
// first, since the other fields may then be unread. Options that are absent leave fields such as
// steps, at, dpr and f1Row as they were, so the defaults are those the object came with and a
// second parse on the same object would keep values of the first.
bool KTipsOptions::parse(const QStringList& arguments, QString* error)
{
    // A first guess from the raw arguments, so that mistakes found before the parser has finished
    // are already reported as JSON. It can be wrong: in "check a.json --app --json" the parser
    // takes "--json" as the value of --app. The parser's own answer replaces the guess further
    // down.
    json = arguments.mid(1).contains(QStringLiteral("--") + kJson);
    // value() gives an empty string when the list is too short, so a call without arguments ends
    // up as a missing command.
    const QString name = arguments.value(1);
    // Only a help option in the command's place is handled here. The command is not touched, and
    // as long as it is None helpText() gives the text for the whole tool. "preview --help" goes on
    // to the parser below.
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        help = true;
        return true;
    }
    // "kvesk-tips --json" names no command either; without this test the message would call
    // "--json" an unknown one.
    if (name.isEmpty() || name == QStringLiteral("--") + kJson) {
        *error = QStringLiteral("no command given");
        return false;
    }
    if (name == QLatin1String("check")) {
        command = Command::Check;
    } else if (name == QLatin1String("preview")) {
        command = Command::Preview;
    } else if (name == QLatin1String("status")) {
        command = Command::Status;
    } else {
        *error = QStringLiteral("unknown command \"%1\"").arg(name);
        return false;
    }

    // Options are registered per command, so the parser itself refuses "check --steps 5". The
    // descriptions stay empty because the help comes from the texts above, and --help is
    // registered as an ordinary option so that the parser only records it.
    QCommandLineParser parser;
    parser.addOption({{QStringLiteral("h"), kHelp}, QString()});
    parser.addOption({kJson, QString()});
    // A third element, as in "DIR", makes an option take a value; an option without one is a plain
    // switch.
    if (command == Command::Status) {
        parser.addOption({kHome, QString(), QStringLiteral("DIR")});
    } else {
        parser.addOption({kApp, QString(), QStringLiteral("TYPE")});
        parser.addOption({kAt, QString(), QStringLiteral("TIME")});
        parser.addOption({kPictures, QString(), QStringLiteral("DIR")});
    }
    if (command == Command::Check)
        parser.addOption({kFetchPictures, QString()});
    if (command == Command::Preview) {
        parser.addOption({kSteps, QString(), QStringLiteral("N")});
        parser.addOption({kSkillPosition, QString(), QStringLiteral("K")});
        parser.addOption({kRender, QString(), QStringLiteral("DIR")});
        parser.addOption({kDpr, QString(), QStringLiteral("RATIO")});
        parser.addOption({kLang, QString(), QStringLiteral("LANG")});
        parser.addOption({kF1Row, QString(), QStringLiteral("ROW")});
    }
    // The parser skips the first element as the program name. The command is therefore cut out and
    // the program name put back: "kvesk-tips check a.json --app pdf" becomes "kvesk-tips a.json
    // --app pdf", which leaves a.json as the one positional argument.
    QStringList rest = arguments.mid(2);
    rest.prepend(arguments.value(0));
    if (!parser.parse(rest)) {
        *error = parser.errorText();
        return false;
    }
    // Comes before the checks for missing arguments, so "preview --help" works without a file and
    // without --app. An unknown option beside it has already failed above.
    if (parser.isSet(kHelp)) {
        help = true;
        return true;
    }

    json = parser.isSet(kJson);
    const QStringList positional = parser.positionalArguments();
    if (command == Command::Status) {
        if (!positional.isEmpty()) {
            *error = QStringLiteral("status takes no FILE or URL");
            return false;
        }
        home = parser.value(kHome);
        // isSet() tells an absent option, which leaves home empty, from one given an empty value,
        // as an unset shell variable in quotes would give. The second would otherwise pass
        // silently for the default; --app, --pictures and --render are tested alike for the same
        // reason.
        if (parser.isSet(kHome) && home.isEmpty()) {
            *error = QStringLiteral("--home needs a folder");
            return false;
        }
        return true;
    }

    if (positional.size() != 1) {
        *error = QStringLiteral("%1 takes one FILE or URL").arg(name);
        return false;
    }
    input = positional.first();
    // The type is stored as written. Only an empty one is refused here; no list of known types is
    // consulted.
    app = parser.value(kApp);
    if (parser.isSet(kApp) && app.isEmpty()) {
        *error = QStringLiteral("--app needs an application type");
        return false;
    }
    if (parser.isSet(kAt)) {
        // A text in another format and a day that the calendar lacks both give an invalid
        // QDateTime, so one test covers both.
        at = QDateTime::fromString(parser.value(kAt), kDateFormat);
        if (!at.isValid()) {
            *error = QStringLiteral("--at takes a local time as \"yyyy-MM-dd hh:mm:ss\"");
            return false;
        }
    }
    picturesDir = parser.value(kPictures);
    if (parser.isSet(kPictures) && picturesDir.isEmpty()) {
        *error = QStringLiteral("--pictures needs a folder");
        return false;
    }
    if (command == Command::Check) {
        fetchPictures = parser.isSet(kFetchPictures);
        // One option downloads the pictures and the other reads them from a folder, so with both
        // it would be open which picture counts.
        if (fetchPictures && parser.isSet(kPictures)) {
            *error = QStringLiteral("--fetch-pictures and --pictures DIR exclude each other");
            return false;
        }
        // check is complete here; everything below applies to preview alone.
        return true;
    }

    // The parser knows no required options, so this has to be tested by hand. For check an absent
    // --app is allowed and leaves app empty.
    if (app.isEmpty()) {
        *error = QStringLiteral("preview needs --app TYPE");
        return false;
    }
    // The order matters: parseInt() has to fill steps before the range is tested. After a failure
    // steps may hold the refused number: "--steps 0" leaves 0 there, while "--steps x" leaves the
    // earlier value. The preview help writes the upper limit out as 1000.
    if (parser.isSet(kSteps)
        && (!parseInt(parser.value(kSteps), &steps) || steps < 1 || steps > kMaxSteps)) {
        *error = QStringLiteral("--steps takes a number from 1 to %1").arg(kMaxSteps);
        return false;
    }
    if (parser.isSet(kSkillPosition)) {
        // No range is tested, so a negative number is accepted as well.
        if (!parseInt(parser.value(kSkillPosition), &skillPosition)) {
            *error = QStringLiteral("--skill-position takes a whole number");
            return false;
        }
        // Tells a position of 0 given by the user from no position at all, which skillPosition
        // alone could not show.
        hasSkillPosition = true;
    }
    renderDir = parser.value(kRender);
    lang = parser.value(kLang);
    const bool renders = parser.isSet(kRender);
    if (renders && renderDir.isEmpty()) {
        *error = QStringLiteral("--render needs a folder");
        return false;
    }
    // Goes by isSet(), so an option with an empty value is refused without --render too. The first
    // match in this list is the one named: with both --lang and --dpr given, the message speaks of
    // --dpr. A new option that only affects drawing belongs in this list.
    for (const QString& option : {kPictures, kDpr, kLang, kF1Row}) {
        if (parser.isSet(option) && !renders) {
            *error = QStringLiteral("--%1 goes with --render DIR").arg(option);
            return false;
        }
    }
    if (parser.isSet(kDpr)) {
        bool ok = false;
        dpr = parser.value(kDpr).toDouble(&ok);
        if (!ok || !(dpr >= 1 && dpr <= kMaxDpr)) {
            *error = QStringLiteral("--dpr takes a ratio from 1 to %1").arg(kMaxDpr);
            return false;
        }
    }
    if (parser.isSet(kF1Row)) {
        // The words are compared exactly, so "None" is refused like any other unknown word.
        const QString row = parser.value(kF1Row);
        if (row == QLatin1String("none"))
            f1Row = F1Row::None;
        else if (row == QLatin1String("empty"))
            f1Row = F1Row::Empty;
        else if (row == QLatin1String("text"))
            f1Row = F1Row::Text;
        else {
            *error = QStringLiteral("--f1-row takes none, empty or text");
            return false;
        }
    }
    return true;
}

// The reverse of the name comparison in parse(), so a new command needs an entry in both. None
// gives an empty string, which helpHint() relies on.
QString KTipsOptions::commandName() const
{
    switch (command) {
    case Command::Check:
        return QStringLiteral("check");
    case Command::Preview:
        return QStringLiteral("preview");
    case Command::Status:
        return QStringLiteral("status");
    case Command::None:
        break;
    }
    return QString();
}

// After "check --bogus" this points to "kvesk-tips check --help"; after an unknown command, with
// command still None, it points to the general help.
QString KTipsOptions::helpHint() const
{
    const QString name = commandName();
    return name.isEmpty() ? QStringLiteral("kvesk-tips --help")
                          : QStringLiteral("kvesk-tips %1 --help").arg(name);
}

// None leads to the tool's own text, so a help request without a command needs no case of its own.
QString KTipsOptions::helpText() const
{
    switch (command) {
    case Command::Check:
        return QString::fromUtf8(kCheckHelp);
    case Command::Preview:
        return QString::fromUtf8(kPreviewHelp);
    case Command::Status:
        return QString::fromUtf8(kStatusHelp);
    case Command::None:
        break;
    }
    return QString::fromUtf8(kToolHelp);
}
