/*
 * Turns the command line into a checked KHostOptions and builds the help text. Each parser is
 * filled by the same addOptions(), so the early pass, the strict pass and the help agree on the
 * options. parse() fills a fresh local object, with readService() and readNumber() checking the
 * values, and copies it over the current one only when everything has passed. On a failure the
 * message goes to *error, which must point to a string, and the object keeps the values it had.
 */
#include "khostoptions.h"

#include <QCommandLineParser>
#include <QFileInfo>

// The first entry is also the default of KHostOptions::app, so reordering the list changes what a
// run without --app opens. That default is read whenever a KHostOptions is constructed, so one
// with static storage in another source file could be built before this list is.
const QStringList KHostOptions::kAppTypes
    = {QStringLiteral("document"), QStringLiteral("spreadsheet"), QStringLiteral("presentation"),
       QStringLiteral("pdf")};
const QStringList KHostOptions::kLibraries
    = {QStringLiteral("knetwork"), QStringLiteral("kdownload")};

namespace {

// The names are shared between addOptions() and the lookups; a lookup under a name that was not
// added would find nothing.
const QString kHome = QStringLiteral("home");
const QString kService = QStringLiteral("service");
const QString kApp = QStringLiteral("app");
const QString kDocuments = QStringLiteral("documents");
const QString kLoadingMs = QStringLiteral("loading-ms");
const QString kPressF1At = QStringLiteral("press-f1-at");
const QString kClickTipAt = QStringLiteral("click-tip-at");
const QString kScreenshot = QStringLiteral("screenshot");
const QString kScreenshotAt = QStringLiteral("screenshot-at");
const QString kQuitAfter = QStringLiteral("quit-after");
const QString kWithout = QStringLiteral("without");

// Appended by helpText() after Qt's own option list. It is converted as Latin-1, so a character
// outside that set would come out garbled.
const char* const kEpilog = R"(
Files of a run with --home DIR:
  DIR/config/kvesk/registry/...  the module's settings ("request_url", "log_enable", ...)
  DIR/office/kveskloadingtips/   the configuration cache _loadingtips.dat and onlinePicture/
  DIR/host.log                   the host log: the module's lines, the service's requests and
                                 each browser page opened, with its URL
  DIR/events.jsonl               usage events, one JSON object per line
Without --home the settings are below ~/.config/kvesk/, the office data below
~/.local/share/kvesk/office6/, the log and the events in ~/.local/share/kvesk/kvesk-host/
(XDG_CONFIG_HOME and XDG_DATA_HOME move them). kvesk-host switches the module's information
log ("log_enable") on, so the host log shows what the module does.

Previewing your own configuration:
  kvesk-host --service file:///path/to/tips.json
The embedded service answers the module's configuration requests with that file, read again
for every request, so the file works on both of the module's request paths (the host network
library and Qt) exactly as a service reply would. With --service and a URL the module fetches
at every start instead of using its cached copy. Links and pictures in the file are used as
written; the sample's pictures and help pages are at http://127.0.0.1:<port>/pictures/ and
/help/ (the port is in the host log).
)";

// A new option needs an entry here and a reading step in parse(); without the latter it is
// accepted and has no effect.
void addOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Plays the office suite around the loading tips module: a main window that shows a "
        "loading page with the tips for each document it opens, fed by an embedded tips "
        "service on 127.0.0.1."));
    // Reads "-home DIR" like "--home DIR" instead of as the run of one-letter options h, o, m, e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({
        {kHome, QStringLiteral("Keep everything the run reads and writes below DIR (see Files)."),
         QStringLiteral("DIR")},
        {kService,
         QStringLiteral("Where the module fetches its configuration: \"embedded\" (default) "
                        "starts the sample service; \"keep\" leaves the stored request_url; an "
                        "http: or https: URL is stored as request_url (the version tag is "
                        "appended, so end it with \"?ver_hash=\"); a file: URL is served by "
                        "the embedded service (see Previewing)."),
         QStringLiteral("embedded|keep|URL")},
        {kApp,
         QStringLiteral("Application type of the documents: document (default), "
                        "spreadsheet, presentation or pdf."),
         QStringLiteral("TYPE")},
        {kDocuments, QStringLiteral("Open N documents one after another (default 1)."),
         QStringLiteral("N")},
        {kLoadingMs,
         QStringLiteral("How long each loading page stays (default %1).")
             .arg(KHostOptions::kInteractiveLoadingMs),
         QStringLiteral("MS")},
        {kPressF1At,
         QStringLiteral("Send an F1 key press to the main window MS after the first loading "
                        "page appears."),
         QStringLiteral("MS")},
        {kClickTipAt,
         QStringLiteral("Press the mouse on the tip text MS after the first loading page "
                        "appears."),
         QStringLiteral("MS")},
        {kScreenshot, QStringLiteral("Save a PNG of the main window to FILE."),
         QStringLiteral("FILE")},
        {kScreenshotAt,
         QStringLiteral("When to take the screenshot, MS after the first loading page appears "
                        "(default: just before that page ends); at the latest when the run "
                        "quits."),
         QStringLiteral("MS")},
        {kQuitAfter, QStringLiteral("Quit cleanly MS after the start."), QStringLiteral("MS")},
        {kWithout,
         QStringLiteral("Declare the host library knetwork or kdownload unavailable, so the "
                        "module takes its fallback path (repeatable)."),
         QStringLiteral("LIB")},
    });
    // Adds -h and --help. Since the parsers here use parse() and not process(), the option does
    // not print or exit by itself; it is only reported through the help member.
    parser.addHelpOption();
}

// A time or count: a decimal number of at least `minimum`.
bool readNumber(const QCommandLineParser& parser, const QString& name, int minimum, int* out,
                QString* error)
{
    // An absent option leaves *out alone, so the default from the struct stays, such as -1 for
    // "not asked for".
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    // toInt() turns down "1.5", "10s", an empty value and numbers too big for an int. The minimum
    // shuts out the rest: "--quit-after -1" fails against 0, so a user cannot enter the -1 that
    // means "not asked for", and "--documents 0" fails against 1.
    if (!ok || value < minimum) {
        *error = QStringLiteral("--%1 wants a whole number of at least %2, not \"%3\"")
                     .arg(name)
                     .arg(minimum)
                     .arg(parser.value(name));
        return false;
    }
    *out = value;
    return true;
}

// Tries the two fixed words first, then a web URL, then a local file. A bare "tips.json" has no
// scheme, matches none of these and ends at the last message, so a file has to be given as a file:
// URL. serviceUrl is set only for Url and File.
bool readService(const QString& value, KHostOptions* options, QString* error)
{
    if (value == QLatin1String("embedded")) {
        options->service = KHostOptions::Service::Embedded;
        return true;
    }
    if (value == QLatin1String("keep")) {
        options->service = KHostOptions::Service::Keep;
        return true;
    }
    const QUrl url(value);
    const QString scheme = url.scheme();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty()) {
        options->service = KHostOptions::Service::Url;
        options->serviceUrl = url;
        return true;
    }
    if (url.isValid() && url.isLocalFile()) {
        // isFile() is false for a folder as well as for a missing path, so both are refused here
        // at the start and not at the module's first request.
        if (!QFileInfo(url.toLocalFile()).isFile()) {
            *error = QStringLiteral("--service: no such file: %1").arg(url.toLocalFile());
            return false;
        }
        options->service = KHostOptions::Service::File;
        options->serviceUrl = url;
        return true;
    }
    *error = QStringLiteral("--service wants embedded, keep, or an http:, https: or file: URL, "
                            "not \"%1\"")
                 .arg(value);
    return false;
}

} // namespace

void KHostOptions::parseEarly(int argc, char** argv)
{
    // The program name stays in the list, because QCommandLineParser takes the first element as
    // that and skips it.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    addOptions(parser);
    // A false result is ignored on purpose: the options that were recognized keep their values.
    // With "-platform offscreen --home /tmp/h", "platform" is unknown and "offscreen" becomes a
    // positional argument, yet home is still /tmp/h.
    parser.parse(arguments); // errors are reported by parse() later
    home = parser.value(kHome);
    help = parser.isSet(QStringLiteral("help"));
}

// The arguments must begin with the program name, as QCoreApplication::arguments() does. On
// success the whole object is replaced, including what parseEarly() had set, and options not given
// return to their defaults.
bool KHostOptions::parse(const QStringList& arguments, QString* error)
{
    QCommandLineParser parser;
    addOptions(parser);
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    // There are no positional arguments, so a stray word is an error and not silently dropped, for
    // example the second word of a folder name given without quotes.
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument \"%1\"")
                     .arg(parser.positionalArguments().first());
        return false;
    }

    KHostOptions options;
    options.home = parser.value(kHome);
    options.help = parser.isSet(QStringLiteral("help"));
    if (parser.isSet(kService) && !readService(parser.value(kService), &options, error))
        return false;
    if (parser.isSet(kApp)) {
        options.app = parser.value(kApp);
        if (!kAppTypes.contains(options.app)) {
            *error = QStringLiteral("--app wants one of %1, not \"%2\"")
                         .arg(kAppTypes.join(QLatin1String(", ")), options.app);
            return false;
        }
    }
    // The chain stops at the first failure, so with several bad numbers the message is about the
    // first in this order, not in that of the command line.
    if (!readNumber(parser, kDocuments, 1, &options.documents, error)
        || !readNumber(parser, kLoadingMs, 1, &options.loadingMs, error)
        || !readNumber(parser, kPressF1At, 0, &options.pressF1At, error)
        || !readNumber(parser, kClickTipAt, 0, &options.clickTipAt, error)
        || !readNumber(parser, kScreenshotAt, 0, &options.screenshotAt, error)
        || !readNumber(parser, kQuitAfter, 0, &options.quitAfter, error))
        return false;
    options.screenshot = parser.value(kScreenshot);
    // Tests the file name and not isSet(), so an empty --screenshot value counts as no screenshot.
    if (parser.isSet(kScreenshotAt) && options.screenshot.isEmpty()) {
        *error = QStringLiteral("--screenshot-at needs --screenshot");
        return false;
    }
    // values() holds one entry per use of the option: "--without knetwork --without kdownload"
    // gives both. A library named twice is listed twice.
    for (const QString& library : parser.values(kWithout)) {
        if (!kLibraries.contains(library)) {
            *error = QStringLiteral("--without wants %1, not \"%2\"")
                         .arg(kLibraries.join(QLatin1String(" or ")), library);
            return false;
        }
        options.without << library;
    }
    *this = options;
    return true;
}

// Uses a parser that has parsed nothing; the text depends only on the options added.
QString KHostOptions::helpText()
{
    QCommandLineParser parser;
    addOptions(parser);
    return parser.helpText() + QLatin1String(kEpilog);
}
