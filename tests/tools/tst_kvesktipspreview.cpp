// kvesk-tips preview, run as staged: the tips it prints are those a strip's provider yields for
// the same document (checked once against the real coordinator and provider in this process),
// --at moves the validity test, a rejected document shows the default document beside the
// program, and --render draws each tip with the module's strip, its pictures fetched from a
// loopback service or taken from a folder.

#include "kvesktestenv.h"
#include "loopbackserver.h"
#include "tipstool.h"

#include "carousel/kloadinginfoprovider.h"
#include "data/kloadingtipssettings.h"
#include "data/kloadingtipsutils.h"
#include "data/kveskloadingtipshelper.h"
#include "ui/ksvgpixmaprenderer.h"

#include <QImage>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace TipsTool;

namespace {

// The coordinator takes a fresh cache at once; this only bounds a hang.
constexpr int kReadyGuardMs = 10000;

// The arguments override what loadingItem() fills in by default, so a test can lay another with()
// over the result, as the expired tip 13 does with its end_time.
QJsonObject loading(int id, int listOrder, const QString& title)
{
    return with(with(loadingItem(id), QStringLiteral("list_order"), listOrder),
                QStringLiteral("title"), title);
}

// app goes in as an array of one name, so a skill tip made here belongs to a single app and a
// preview for another app leaves it out.
QJsonObject skill(int id, int listOrder, const QString& app)
{
    return with(with(skillItem(id), QStringLiteral("list_order"), listOrder), QStringLiteral("app"),
                QJsonArray{app});
}

// "source:id" of each tip the tool printed, or "default:title" for default tips.
QStringList printed(const QJsonObject& report)
{
    // A report without "tips" gives an empty list, the same as a run that found none, so the
    // callers check the exit code before they compare.
    QStringList tips;
    const QJsonArray array = report.value(QLatin1String("tips")).toArray();
    for (const QJsonValue& value : array) {
        const QJsonObject tip = value.toObject();
        const QString source = tip.value(QLatin1String("source")).toString();
        // Default tips are told apart by title, the others by id: a loading tip with id 12 becomes
        // "loading:12", a default one "default:" and its text.
        tips << source + QLatin1Char(':')
                    + (source == QLatin1String("default")
                           ? tip.value(QLatin1String("title")).toString()
                           : QString::number(tip.value(QLatin1String("id")).toInt()));
    }
    return tips;
}

// Served over loopback and also written to a folder. The "<rect" in it is the place where
// renderPicturesFromAFolder_data() pads the document, so keep that tag when changing the picture.
const QByteArray kPicture = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" "
                            "height=\"20\"><rect width=\"20\" height=\"20\" fill=\"red\"/></svg>";

// The drawings a render reported, as loaded from their files.
struct Drawn
{
    // Entry i of files describes image i. A drawing that could not be loaded stays in images as a
    // null QImage, which keeps the two lists in step.
    QJsonArray files;
    QList<QImage> images;
    QImage sheet;
};

Drawn drawn(const QJsonObject& report)
{
    // A report without "render" gives no files and a null sheet, so a caller has to check the
    // number of files before it indexes.
    Drawn result;
    const QJsonObject render = report.value(QLatin1String("render")).toObject();
    result.files = render.value(QLatin1String("files")).toArray();
    for (const QJsonValue& file : qAsConst(result.files))
        result.images << QImage(file.toObject().value(QLatin1String("png")).toString());
    result.sheet = QImage(render.value(QLatin1String("sheet")).toString());
    return result;
}

// Each drawing at its full size in its slot, one under the other with equal gaps.
bool sheetHoldsEachDrawingWhole(const Drawn& run)
{
    // The gap is worked out from the sheet, not known beforehand: the height left over is shared
    // out as one gap per drawing, the last included. Three drawings 100 high on a sheet of 330
    // leave 30, so the gap is 10 and the slots start at 0, 110 and 220.
    int heights = 0;
    for (const QImage& image : run.images)
        heights += image.height();
    // qMax() keeps an empty run from dividing by zero. A sheet lower than its drawings would make
    // the gap negative, which is why render() checks the sheet's height first.
    const int gap = (run.sheet.height() - heights) / qMax(1, run.images.size());
    int top = 0;
    for (const QImage& image : run.images) {
        // Where the slot reaches past the sheet, copy() fills in transparent pixels, so a drawing
        // cut off at the edge compares unequal instead of being skipped.
        const QImage slot = run.sheet.copy(0, top, image.width(), image.height());
        // Both sides are brought to one format because QImage's comparison also looks at the
        // format, and the two files may load in different ones.
        if (slot.convertToFormat(QImage::Format_ARGB32)
            != image.convertToFormat(QImage::Format_ARGB32))
            return false;
        top += image.height() + gap;
    }
    return true;
}

// The loading page's colour all round the strip: nothing touches the drawing's edges.
bool standsOnThePage(const QImage& image)
{
    // qRgb() gives an opaque colour, so a transparent edge pixel fails too. A null image has no
    // pixels to test and would pass: render() rules that out with isNull() before it calls this.
    const QRgb page = qRgb(0xf7, 0xf8, 0xfa);
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, 0) != page || image.pixel(x, image.height() - 1) != page)
            return false;
    }
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixel(0, y) != page || image.pixel(image.width() - 1, y) != page)
            return false;
    }
    return true;
}

// An index out of range and an entry without "picture" both give an empty string. render() relies
// on the second for the tip that names no picture.
QString pictureState(const QJsonArray& files, int index)
{
    return files.at(index).toObject().value(QLatin1String("picture")).toString();
}

} // namespace

// Drives the staged program through preview() and reads its JSON report; sameAsTheStripsProvider()
// also runs the module in this process. A slot ending in _data supplies the rows for the slot of
// the same name, one call per row. Q_OBJECT in a .cpp file is why the .moc is included at the end.
class tst_KveskTipsPreview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void sameAsTheStripsProvider();
    void at_data();
    void at();
    void rejectedShowsTheDefaultDocument_data();
    void rejectedShowsTheDefaultDocument();
    void defaultDocumentIsNotPreviewed();
    void render();
    void renderPicturesFromAFolder_data();
    void renderPicturesFromAFolder();
    void renderNamesWhyAPictureIsMissing_data();
    void renderNamesWhyAPictureIsMissing();
    void renderLanguage_data();
    void renderLanguage();

private:
    // Runs the staged program on document and asks for a JSON report, with options added at the
    // end of the command line.
    TipsTool::Result preview(const QByteArray& document, const QStringList& options);
    // What a strip of app shows for document: the module's coordinator and provider, here.
    QStringList providerSequence(const QByteArray& document, const QString& app, int skillPosition,
                                 int steps);

    // Shared by all the tests: preview() overwrites tips.json in it on each call, and the renders
    // write to folders below it. It is deleted together with the test object.
    QTemporaryDir m_dir;
};

void tst_KveskTipsPreview::initTestCase()
{
    QVERIFY2(m_dir.isValid(), "no temporary folder");
}

// If the document cannot be written, the program is not started and a default-built Result comes
// back, so a caller has to check finished and exitCode before it reads the report.
TipsTool::Result tst_KveskTipsPreview::preview(const QByteArray& document,
                                               const QStringList& options)
{
    // The name is fixed, so the file holds the latest document after the call.
    // renderNamesWhyAPictureIsMissing() counts on that when it runs the program a second time on
    // the same path.
    const QString path = m_dir.filePath(QStringLiteral("tips.json"));
    if (!writeFile(path, document))
        return TipsTool::Result();
    return run(QStringList{QStringLiteral("preview"), path, QStringLiteral("--json")} + options);
}

// Puts the document in place as the cached one, then steps a provider the way a strip would. A
// failed setup comes back as a list of one message, which cannot equal a sequence of "source:id"
// entries, so the caller's comparison fails.
QStringList tst_KveskTipsPreview::providerSequence(const QByteArray& document, const QString& app,
                                                   int skillPosition, int steps)
{
    // Order matters: the stores are reset before this run's cache, update date and position are
    // written, and all three are in place before the coordinator starts.
    KveskTestEnv::resetStores();
    if (!writeFile(configCacheFilePath(), document))
        return {QStringLiteral("cannot write the cache")};
    QSettings settings(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPathUpper),
                       KLoadingTipsSettings::format());
    // The current time makes the cache count as fresh, which lets the coordinator take it at once.
    // sync() writes the value to the file now instead of leaving it to the event loop.
    settings.setValue(KLoadingTipsSettings::kUpdateDate, QDateTime::currentDateTime());
    settings.sync();
    QSettings record(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kCarouselRecordPath),
                     KLoadingTipsSettings::format());
    // The position is kept per app: the app's name is filled into the key, so the record for
    // "document" does not move the tips of "pdf".
    record.setValue(KLoadingTipsSettings::kLastIndexPattern.arg(app), skillPosition);
    record.sync();

    KVeskLoadingTipsHelper helper(nullptr);
    // The spy has to exist before initConfig(), because with a fresh cache the signal can come
    // during that very call.
    QSignalSpy ready(&helper, &KVeskLoadingTipsHelper::sigReady);
    helper.initConfig();
    // wait() sees only signals that arrive after it starts. Without the look at count() first, a
    // signal already sent would cost the whole guard time and then count as a failure.
    if (ready.count() == 0 && !ready.wait(kReadyGuardMs))
        return {QStringLiteral("the coordinator never became ready")};

    // Declared after helper, whose address it is given, so it is destroyed before it.
    KLoadingInfoProvider provider(app, &helper, nullptr);
    provider.reSetIndex();
    QStringList tips;
    CarouselInfo info;
    // Ends at the wanted number of steps or as soon as nextInfo() has nothing to give, so an empty
    // document yields an empty list.
    for (int step = 0; step < steps && provider.nextInfo(info); ++step) {
        tips << (info.type == 2 ? QStringLiteral("loading:") : QStringLiteral("skill:"))
                    + QString::number(info.id);
        // Tested after the tip is added: a lone tip is listed once and not repeated for the
        // remaining steps.
        if (!provider.hasMultipleInfos())
            break;
    }
    return tips;
}

// The program and the provider are both held against one written-out sequence, not just against
// each other, so a mistake they share still shows.
void tst_KveskTipsPreview::sameAsTheStripsProvider()
{
    // Tip 13 has ended, 14 has no title and 31 belongs to another app, so none of them may appear.
    // Sorted by list_order, what remains is loading 12, 11 and skill 22, 23, 21. The entries are
    // given out of order so that the sorting is tested too.
    const QByteArray document = reply({
        loading(11, 2, QStringLiteral("second")),
        loading(12, 1, QStringLiteral("first")),
        with(loading(13, 0, QStringLiteral("over")), QStringLiteral("end_time"), stamp(-60)),
        loading(14, 0, QString()),
        skill(21, 3, QStringLiteral("document")),
        skill(22, 1, QStringLiteral("document")),
        skill(23, 2, QStringLiteral("document")),
        skill(31, 1, QStringLiteral("pdf")),
    });
    // Twelve steps take in the broken first round and one whole round: 2 loading and 2 skill tips,
    // then 2 and 3, then 2 and 1.
    constexpr int kSteps = 12;
    // Counted from 0 in the sorted skill tips 22, 23, 21, so 1 starts at 23 and leaves 22 for the
    // next round.
    constexpr int kSkillPosition = 1;
    const TipsTool::Result result
        = preview(document, {QStringLiteral("--app"), QStringLiteral("document"),
                             QStringLiteral("--steps"), QString::number(kSteps),
                             QStringLiteral("--skill-position"), QString::number(kSkillPosition)});
    QVERIFY2(result.finished && result.exitCode == 0, result.describe());
    // "cache" means the document itself was used; a rejected one reports "default" here.
    QCOMPARE(result.report.value(QLatin1String("data")).toString(), QStringLiteral("cache"));
    QVERIFY2(result.report.value(QLatin1String("rotates")).toBool(), result.describe());

    // The loading entries in order, the skill tips from the stored position; the last skill tip
    // starts the loading entries over.
    const QStringList expected{"loading:12", "loading:11", "skill:23",   "skill:21",
                               "loading:12", "loading:11", "skill:22",   "skill:23",
                               "skill:21",   "loading:12", "loading:11", "skill:22"};
    QCOMPARE(printed(result.report), expected);
    QCOMPARE(providerSequence(document, QStringLiteral("document"), kSkillPosition, kSteps),
             expected);
}

void tst_KveskTipsPreview::at_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("rotates");

    // Tip 2 starts in ten days, so tip 1 stands alone. It still fills all three steps and counts
    // as rotating.
    QTest::newRow("now") << QStringList() << QStringList{"loading:1", "loading:1", "loading:1"}
                         << true;
    QTest::newRow("inside the later window")
        << QStringList{QStringLiteral("--at"), stamp(11 * kDay)}
        << QStringList{"loading:2", "loading:2", "loading:2"} << true;
    // With both windows over, the list is empty and does not fall back to the default document:
    // having no valid tip is not a rejection, and the exit code stays 0.
    QTest::newRow("after both windows")
        << QStringList{QStringLiteral("--at"), stamp(30 * kDay)} << QStringList() << false;
}

void tst_KveskTipsPreview::at()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, expected);
    QFETCH(bool, rotates);
    // The same document serves every row, so --at alone makes the difference. Its times are
    // offsets from the moment of the run, which keeps the test from ageing.
    const QByteArray document = reply({
        loading(1, 1, QStringLiteral("now")),
        with(with(loading(2, 2, QStringLiteral("later")), QStringLiteral("start_time"),
                  stamp(10 * kDay)),
             QStringLiteral("end_time"), stamp(12 * kDay)),
    });
    const TipsTool::Result result
        = preview(document, QStringList{QStringLiteral("--app"), QStringLiteral("document"),
                                        QStringLiteral("--steps"), QStringLiteral("3")}
                                + options);
    QVERIFY2(result.finished && result.exitCode == 0, result.describe());
    QCOMPARE(printed(result.report), expected);
    QCOMPARE(result.report.value(QLatin1String("rotates")).toBool(), rotates);
}

void tst_KveskTipsPreview::rejectedShowsTheDefaultDocument_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("code 404") << QByteArray("{\"code\": 404}");
    // A good reply, padded with white space beyond what knetwork takes.
    QByteArray large = reply({with(skillItem(1), "app", QJsonArray{"spreadsheet"})});
    // Brings the reply to 8388609 bytes, one more than 8 MiB. White space after the JSON leaves it
    // valid, so size is the sole ground for rejecting it. Its spreadsheet tip would be printed as
    // "skill:1" if it were taken after all.
    large.append(QByteArray(8 * 1024 * 1024 + 1 - large.size(), ' '));
    QTest::newRow("larger than the module takes") << large;
}

void tst_KveskTipsPreview::rejectedShowsTheDefaultDocument()
{
    QFETCH(QByteArray, document);
    // The expected texts are read from the staged document itself, so rewording the default tips
    // needs no change here.
    QFile file(QStringLiteral(KVESK_STAGE_DIR "/bin/res/loadingtips_default.json"));
    QVERIFY2(file.open(QIODevice::ReadOnly), "no default document beside kvesk-tips");
    QStringList texts;
    const QJsonArray groups
        = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("data")).toArray();
    for (const QJsonValue& group : groups) {
        if (group.toObject().value(QLatin1String("appName")).toString() != "spreadsheet")
            continue;
        // Clearing here means that if two groups carry the same app name, the later one's texts
        // replace the earlier one's.
        texts.clear();
        const QJsonArray tips = group.toObject().value(QLatin1String("skillTips")).toArray();
        for (const QJsonValue& tip : tips)
            texts << QStringLiteral("default:") + tip.toObject().value("text").toString();
    }
    QVERIFY2(!texts.isEmpty(), "the default document has no spreadsheet tips");

    // One step more than there are tips, to see the sequence start over: three texts take four
    // steps and give a, b, c, a.
    const TipsTool::Result result
        = preview(document, {QStringLiteral("--app"), QStringLiteral("spreadsheet"),
                             QStringLiteral("--steps"), QString::number(texts.size() + 1)});
    QVERIFY2(result.finished && result.exitCode == 0, result.describe());
    QCOMPARE(result.report.value(QLatin1String("data")).toString(), QStringLiteral("default"));
    // In document order, then from the start again.
    QStringList expected = texts;
    // A single default tip is printed once, although two steps were asked for, so nothing is added
    // in that case.
    if (texts.size() > 1)
        expected << texts.first();
    QCOMPARE(printed(result.report), expected);
}

void tst_KveskTipsPreview::defaultDocumentIsNotPreviewed()
{
    // A file in the form of the default document is refused with exit code 3, unlike a rejected
    // reply, which exits with 0 and shows the default tips.
    const TipsTool::Result result = preview(defaultDocument({group("document", {"a"})}),
                                            {QStringLiteral("--app"), QStringLiteral("document")});
    QVERIFY2(result.finished && result.exitCode == 3, result.describe());
    // Asked for JSON, the error is JSON too.
    QVERIFY2(result.err.isEmpty()
                 && result.report.value(QLatin1String("error"))
                        .toString()
                        .contains(QLatin1String("default document")),
             result.describe());
}

// Draws one document in three variants and compares them at the end. Its tips cover a picture that
// loads, a title too long for the line and a picture whose download fails.
void tst_KveskTipsPreview::render()
{
    LoopbackServer server;
    server.serve(QStringLiteral("/tip.svg"), kPicture);
    server.serve(QStringLiteral("/gone.svg"), QByteArray("not here"), 404);
    QVERIFY2(server.start(), "the loopback server did not start");
    const QString longTitle = QStringLiteral("A title far wider than the strip's line ")
                              + QString(80, QLatin1Char('w'));
    const QByteArray document = reply({
        with(skill(1, 1, "document"), "pic_url", server.url("/tip.svg").toString()),
        with(skill(2, 2, "document"), "title", longTitle),
        with(skill(3, 3, "document"), "pic_url", server.url("/gone.svg").toString()),
    });

    QMap<QString, Drawn> runs;
    const QList<QStringList> variants = {{"--dpr", "1", "--f1-row", "none"},
                                         {"--dpr", "2", "--f1-row", "text"},
                                         {"--dpr", "2", "--f1-row", "text", "--lang", "de"}};
    for (const QStringList& variant : variants) {
        // A folder per variant, named after its options, keeps a later run from overwriting the
        // drawings of an earlier one.
        const QString dir = m_dir.filePath(variant.join(QLatin1Char('_')));
        const TipsTool::Result result
            = preview(document, QStringList{"--app", "document", "--render", dir} + variant);
        QVERIFY2(result.finished && result.exitCode == 0, result.describe());
        const Drawn run = drawn(result.report);
        // Ten steps of a rotation of three: each tip drawn once, in order.
        QCOMPARE(run.files.size(), 3);
        for (int index = 0; index < run.files.size(); ++index) {
            const QJsonObject file = run.files.at(index).toObject();
            QCOMPARE(file.value(QLatin1String("step")).toInt(), index + 1);
            // This has to come before the checks below: a null image would pass standsOnThePage()
            // and add no height to the sheet.
            QVERIFY2(!run.images.at(index).isNull(), result.describe());
            QCOMPARE(run.images.at(index).size(),
                     QSize(file.value("width").toInt(), file.value("height").toInt()));
        }
        QVERIFY2(run.sheet.height() >= 3 * run.images.first().height(), result.describe());
        QVERIFY2(sheetHoldsEachDrawingWhole(run), qPrintable(variant.join(QLatin1Char(' '))));
        for (const QImage& image : qAsConst(run.images))
            QVERIFY2(standsOnThePage(image), qPrintable(variant.join(QLatin1Char(' '))));
        // The three states follow the tips in order: a picture drawn, none asked for, and one
        // whose download got a 404. The last does not fail the run; the tip is still drawn.
        QCOMPARE(pictureState(run.files, 0), QStringLiteral("shown"));
        QCOMPARE(pictureState(run.files, 1), QString());
        QCOMPARE(pictureState(run.files, 2), QStringLiteral("restrict"));
        // The title must be cut at its end only: without the closing ellipsis (U+2026), what is
        // left has to be the exact beginning of the long title.
        const QString shown = run.files.at(1).toObject().value("title_shown").toString();
        QVERIFY2(shown.endsWith(QChar(0x2026)) && longTitle.startsWith(shown.chopped(1)),
                 qPrintable(shown));
        runs.insert(variant.join(QLatin1Char(' ')), run);
    }
    // Not before this point, since each of the three variants fetches its pictures anew.
    server.stop();

    const Drawn plain = runs.value(variants.at(0).join(QLatin1Char(' ')));
    const Drawn sharp = runs.value(variants.at(1).join(QLatin1Char(' ')));
    const Drawn german = runs.value(variants.at(2).join(QLatin1Char(' ')));
    // Twice the pixels at a ratio of 2; the F1 row below the line makes the strip taller.
    QCOMPARE(sharp.images.first().width(), 2 * plain.images.first().width());
    // Strictly greater on purpose: doubling the ratio alone would give exactly twice the height,
    // so the surplus is the F1 row.
    QVERIFY(sharp.images.first().height() > 2 * plain.images.first().height());
    // The same strip in another language differs only in its F1 row's texts.
    QCOMPARE(german.images.first().size(), sharp.images.first().size());
    // Equal sizes with unequal pixels show that --lang reached the drawing without changing the
    // layout.
    QVERIFY(german.images.first() != sharp.images.first());
}

void tst_KveskTipsPreview::renderPicturesFromAFolder_data()
{
    QTest::addColumn<QByteArray>("picture"); // null: no file in the folder
    QTest::addColumn<bool>("shown");

    QTest::newRow("in the folder") << kPicture << true;
    QByteArray large = kPicture;
    // Spaces inside the markup leave the SVG valid, and the limit's worth of them plus the picture
    // itself is sure to exceed it, so the size is what gets it refused.
    large.insert(large.indexOf("<rect"),
                 QByteArray(KSvgPixmapLimits::kMaxBytes, ' ')); // beyond what the strip draws
    QTest::newRow("larger than the strip draws") << large << false;
    QTest::newRow("not in the folder") << QByteArray() << false;
}

void tst_KveskTipsPreview::renderPicturesFromAFolder()
{
    QFETCH(QByteArray, picture);
    QFETCH(bool, shown);
    // The URL names a loopback service that would serve the picture: a folder run never asks.
    LoopbackServer server;
    server.serve(QStringLiteral("/pictures/tip.svg"), kPicture);
    QVERIFY2(server.start(), "the loopback server did not start");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // isNull(), not isEmpty(): a null picture means that no file is written at all. The file is
    // named after the last part of the URL's path, which is how the program finds it in the
    // folder.
    if (!picture.isNull())
        QVERIFY(writeFile(folder.filePath(QStringLiteral("tip.svg")), picture));

    const QByteArray document
        = reply({with(skill(1, 1, "pdf"), "pic_url", server.url("/pictures/tip.svg").toString())});
    const TipsTool::Result result
        = preview(document, {"--app", "pdf", "--render", m_dir.filePath(QTest::currentDataTag()),
                             "--pictures", folder.path()});
    QVERIFY2(result.finished && result.exitCode == 0, result.describe());
    const Drawn run = drawn(result.report);
    QCOMPARE(run.files.size(), 1);
    QCOMPARE(pictureState(run.files, 0) == QLatin1String("shown"), shown);
    // Holds for the failing rows as well: a picture that is missing from the folder or too large
    // is not fetched from its URL instead.
    QCOMPARE(server.requestCount(QStringLiteral("/pictures/tip.svg")), 0);
    server.stop();
}

void tst_KveskTipsPreview::renderNamesWhyAPictureIsMissing_data()
{
    QTest::addColumn<QString>("picture"); // "SERVER" stands for the loopback server's address
    QTest::addColumn<bool>("fromFolder"); // a folder holding what the server serves
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("reason");

    QTest::newRow("answers 404") << "SERVER/gone.svg" << false << "restrict"
                                 << "make the URL answer with the picture (it answers HTTP 404)";
    QTest::newRow("a PNG") << "SERVER/tip.png" << false << "restrict"
                           << "picture refused: not an SVG document: publish an SVG picture";
    // No "SERVER" in this row or the next, so the text goes into pic_url as it stands.
    QTest::newRow("relative") << "pictures/tip.png" << false << "restrict"
                              << "give an absolute http or https URL";
    // Port 1 on the loopback address, where normally nothing listens, so the connection is refused
    // without leaving the machine.
    QTest::newRow("no server") << "http://127.0.0.1:1/tip.svg" << false << "restrict"
                               << "make sure a server answers at that URL";
    // With --pictures the state for a failure is "intervallimit", where a failed download gives
    // "restrict". The reason also names the file or its check instead of the URL.
    QTest::newRow("a PNG in the folder") << "SERVER/tip.png" << true << "intervallimit"
                                         << "the picture check: refused: not an SVG document";
    QTest::newRow("not in the folder") << "SERVER/gone.svg" << true << "intervallimit"
                                       << "no file \"gone.svg\"";
}

// The loader's own word for a missing picture is the same for every failed download: the
// report adds the download's reason and what to mend.
void tst_KveskTipsPreview::renderNamesWhyAPictureIsMissing()
{
    QFETCH(QString, picture);
    QFETCH(bool, fromFolder);
    QFETCH(QString, state);
    QFETCH(QString, reason);
    // Sixteen bytes are enough: the picture has to be refused as not being SVG, so it is never
    // decoded as an image.
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    LoopbackServer server;
    server.serve(QStringLiteral("/tip.png"), png);
    server.serve(QStringLiteral("/gone.svg"), QByteArray("not here"), 404);
    QVERIFY2(server.start(), "the loopback server did not start");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(writeFile(folder.filePath(QStringLiteral("tip.png")), png));
    picture.replace(QLatin1String("SERVER"), server.url(QString()).toString());

    const QByteArray document = reply({with(skill(1, 1, "pdf"), "pic_url", picture)});
    // Kept in a variable because the text run below needs the same options; the two runs differ
    // only in --json.
    QStringList options{"--app", "pdf", "--render", m_dir.filePath(QTest::currentDataTag())};
    if (fromFolder)
        options << "--pictures" << folder.path();
    const TipsTool::Result result = preview(document, options);
    QVERIFY2(result.finished && result.exitCode == 0, result.describe());
    // The tip has its entry in files even though its picture is missing, so first() finds one.
    const QJsonObject file = drawn(result.report).files.first().toObject();
    QCOMPARE(file.value(QLatin1String("picture")).toString(), state);
    QVERIFY2(file.value(QLatin1String("picture_reason")).toString().contains(reason),
             result.describe());

    // The text report says it too.
    const TipsTool::Result text
        = run(QStringList{QStringLiteral("preview"), m_dir.filePath(QStringLiteral("tips.json"))}
              + options);
    // out holds raw bytes, hence the reason converted to UTF-8 before the search.
    QVERIFY2(text.finished && text.out.contains("no picture: ")
                 && text.out.contains(reason.toUtf8()),
             text.describe());
    // The text run fetches the picture again, so the server has to stay up until here.
    server.stop();
}

void tst_KveskTipsPreview::renderLanguage_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("translated");

    QTest::newRow("a translation") << QStringLiteral("de") << true;
    // A region without a translation of its own is served by its language: fr_CA by fr and, in the
    // next row, en_GB by en.
    QTest::newRow("a region of it") << QStringLiteral("fr_CA") << true;
    QTest::newRow("the module's own") << QStringLiteral("en_GB") << true;
    QTest::newRow("no translation") << QStringLiteral("ja") << false;
    // A real language without a translation and a code that is no language are refused with the
    // same message.
    QTest::newRow("no language") << QStringLiteral("xx") << false;
}

// A language the module has no translation for would draw its English texts unasked.
void tst_KveskTipsPreview::renderLanguage()
{
    QFETCH(QString, lang);
    QFETCH(bool, translated);
    // The F1 row is switched on because its texts are the part of the strip that depends on the
    // language.
    const TipsTool::Result result
        = preview(reply({skill(1, 1, "pdf")}),
                  {"--app", "pdf", "--render", m_dir.filePath(QTest::currentDataTag()), "--lang",
                   lang, "--f1-row", "text"});
    QVERIFY2(result.finished && result.exitCode == (translated ? 0 : 3), result.describe());
    if (!translated) {
        // The message is compared whole, including the list of languages, so adding a translation
        // to the module means changing this text too.
        QCOMPARE(result.report.value(QLatin1String("error")).toString(),
                 QStringLiteral("--lang %1: the module has no translation for it; it has de, "
                                "en, fr")
                     .arg(lang));
    }
}

KVESK_TEST_MAIN(tst_KveskTipsPreview)

#include "tst_kvesktipspreview.moc"
