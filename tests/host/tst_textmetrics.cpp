// Shared text measurements against Qt's own: the clickable label's size hints against a plain
// QLabel set up the same way, the host button's against a plain QPushButton, and kept elisions
// against QFontMetrics, over many generated texts, fonts and settings, with the cache reused
// across them as the strips reuse it.

#include "orvlite/klitebutton.h"
#include "orvlite/kliteclickablelabel.h"
#include "orvlite/klitetextmetrics.h"
#include "ui/ktipstextmetrics.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

#include <memory>

namespace {

// Random texts for each label row and for the elision test. The button test makes twice as many
// rounds, 300, because it works in pairs of a drawn setup and a changed one.
constexpr int kTextsPerRow = 150;

// Pieces a title is made of, each a way text layout can go wrong: scripts that shape, runs in
// the other direction, marks that stack, pairs of surrogates, tabs, line breaks, mnemonics.
const QStringList& pieces()
{
    // Built on the first call and then shared, so callers may hold the reference. generatedText()
    // picks by position: adding or moving a piece changes the texts that every seed produces.
    static const QStringList list = {
        QStringLiteral("Tip "),
        QStringLiteral("of the day: "),
        QStringLiteral("Press Ctrl+S"),
        QStringLiteral("&Save"),
        QStringLiteral("&&"),
        QStringLiteral(" . , ; "),
        QStringLiteral("WWWiii"),
        QString::fromUtf8("\xe5\xbf\xab\xe6\x8d\xb7\xe9\x94\xae\xe6\x8f\x90\xe7\xa4\xba"),
        QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d"),
        QString::fromUtf8("\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"),
        QString::fromUtf8("e\xcc\x81\xcc\x82 a\xcc\x8a"),
        QString::fromUtf8("\xf0\x9f\x92\xa1\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"),
        QString::fromUtf8("\xf0\x9d\x90\x80\xf0\x9d\x90\x81"),
        QStringLiteral("\t"),
        QStringLiteral("\n"),
        QStringLiteral("  "),
        QStringLiteral("<b>not bold</b>"),
    };
    return list;
}

// Draws one text from the caller's generator, so a fixed seed repeats the same series. About one
// text in twenty is a run of 200 to 399 letters; the others join one to six pieces, with repeats
// allowed. The upper limits of bounded() are exclusive.
QString generatedText(QRandomGenerator& random)
{
    const int kind = random.bounded(20);
    if (kind == 0)
        return QString(random.bounded(200, 400), QLatin1Char('m')); // far wider than any line
    QString text;
    const int count = random.bounded(1, 7);
    for (int i = 0; i < count; ++i)
        text += pieces().at(random.bounded(pieces().size()));
    return text;
}

// A font holds either a pixel size or a point size, and the one set last wins. A pixel size above
// zero is used; otherwise the point size is, so callers pass 0 for the one they do not mean:
// (family, 0, 11, false) gives 11 points, (family, 14, 0, false) gives 14 pixels.
QFont makeFont(const QString& family, int pixelSize, int pointSize, bool bold)
{
    QFont font(family);
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    else
        font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

// What both labels are given before the text.
struct LabelSetup
{
    QFont font;
    Qt::Alignment alignment;
    Qt::TextFormat format;
    int margin;
    QMargins contentsMargins;
    // -1 is QLabel's own default, where the label works out the indent itself.
    int indent;
    bool wordWrap;
    int frameStyle;
    // 0 leaves the height free.
    int fixedHeight;
};

// Gives a label everything except its text, which the test sets afterwards, so one setup serves a
// whole series of texts. All compared labels have to go through here, or a difference in settings
// would look like a wrong measurement.
void apply(QLabel& label, const LabelSetup& setup)
{
    label.setFont(setup.font);
    label.setAlignment(setup.alignment);
    label.setTextFormat(setup.format);
    label.setMargin(setup.margin);
    label.setContentsMargins(setup.contentsMargins);
    label.setIndent(setup.indent);
    label.setWordWrap(setup.wordWrap);
    label.setFrameStyle(setup.frameStyle);
    // Passing 0 on would pin the label to no height at all, so the rows that use 0 skip the call.
    if (setup.fixedHeight > 0)
        label.setFixedHeight(setup.fixedHeight);
}

// What a button is given, drawn at random; both buttons of a comparison get the same.
struct ButtonSetup
{
    QString text;
    QFont font;
    bool withIcon;
    QSize iconSize;
    bool flat;
    bool withMenu;
    bool isDefault;
    bool autoDefault;
    // Also decides whether the button is checkable, since only a checkable button can be checked.
    bool checked;
    bool down;
    bool enabled;
    Qt::LayoutDirection direction;
    // In a widget of a style that sizes buttons otherwise.
    bool otherStyle = false;
};

// Draws a whole setup. The draws happen in a fixed order, so inserting one shifts every later
// value for the same seed. The other style is left off here; only changedInOnePart() switches it
// on.
ButtonSetup generatedButton(QRandomGenerator& random, const QList<QFont>& fonts)
{
    ButtonSetup setup;
    // A third of the buttons have no text, which leaves the icon, if there is one, to decide the
    // size.
    setup.text = random.bounded(3) == 0 ? QString() : generatedText(random);
    setup.font = fonts.at(random.bounded(fonts.size()));
    setup.withIcon = random.bounded(3) != 0;
    // Around the heights where a style trims an icon button.
    setup.iconSize = QSize(random.bounded(0, 48), random.bounded(0, 48));
    setup.flat = random.bounded(2) == 0;
    setup.withMenu = random.bounded(6) == 0;
    setup.isDefault = random.bounded(4) == 0;
    setup.autoDefault = random.bounded(2) == 0;
    setup.checked = random.bounded(5) == 0;
    setup.down = random.bounded(5) == 0;
    setup.enabled = random.bounded(4) != 0;
    setup.direction = random.bounded(4) == 0 ? Qt::RightToLeft : Qt::LeftToRight;
    return setup;
}

// The same setup with one part changed: a kept answer must not be found under it.
ButtonSetup changedInOnePart(ButtonSetup setup, QRandomGenerator& random, const QList<QFont>& fonts)
{
    // The setup came in by value, so the caller's copy stays as it was. Thirteen outcomes are
    // drawn: 0 to 11 have a case and 12 falls to the default, so a new case needs a larger bound
    // as well.
    switch (random.bounded(13)) {
    case 0:
        // Either way the text really changes: a filled one becomes empty, an empty one becomes
        // "X".
        setup.text = setup.text.isEmpty() ? QStringLiteral("X") : QString();
        break;
    case 1:
        // Takes the next font of the list and wraps at its end: with five fonts, position 4 goes
        // on to 0.
        setup.font = fonts.at((fonts.indexOf(setup.font) + 1) % fonts.size());
        break;
    case 2:
        setup.withIcon = !setup.withIcon;
        break;
    case 3:
        // One pixel is enough to make the size a different one. On a button without an icon the
        // hint may well stay the same, which the comparison with the plain button covers too.
        setup.iconSize.rwidth() += 1;
        break;
    case 4:
        // Crosses the step between 16 and 17 and never returns the old height: 30 becomes 16,
        // while 16 and 12 both become 17.
        setup.iconSize.rheight() = setup.iconSize.height() > 16 ? 16 : 17;
        break;
    case 5:
        setup.flat = !setup.flat;
        break;
    case 6:
        setup.withMenu = !setup.withMenu;
        break;
    case 7:
        setup.isDefault = !setup.isDefault;
        break;
    case 8:
        setup.autoDefault = !setup.autoDefault;
        break;
    case 9:
        setup.checked = !setup.checked;
        break;
    case 10:
        setup.down = !setup.down;
        break;
    case 11:
        // Not a property of the button itself: the test reads this flag and gives the button the
        // wide style before applying the rest.
        setup.otherStyle = !setup.otherStyle;
        break;
    default:
        setup.direction = setup.direction == Qt::LeftToRight ? Qt::RightToLeft : Qt::LeftToRight;
    }
    return setup;
}

// Writes every property, including the ones that are off, because the reused button still carries
// the values of its previous round. The menu is only lent to the button and has to live as long as
// the button does.
void apply(QPushButton& button, const ButtonSetup& setup, QMenu* menu)
{
    // A pixmap needs the running application, so the icon is made on the first call and not at
    // program start. All buttons share it, so their icons cannot differ.
    static const QIcon icon = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::red);
        return QIcon(pixmap);
    }();
    button.setText(setup.text);
    button.setFont(setup.font);
    // The null icon, like the null menu below, removes what an earlier setup left on the button.
    button.setIcon(setup.withIcon ? icon : QIcon());
    button.setIconSize(setup.iconSize);
    button.setFlat(setup.flat);
    button.setMenu(setup.withMenu ? menu : nullptr);
    // Set explicitly because a button inside a dialog is otherwise auto default by itself, which
    // would override the drawn value.
    button.setAutoDefault(setup.autoDefault);
    button.setDefault(setup.isDefault);
    // Has to come before setChecked(), which has no effect on a button that is not checkable.
    button.setCheckable(setup.checked);
    button.setChecked(setup.checked);
    button.setDown(setup.down);
    button.setEnabled(setup.enabled);
    button.setLayoutDirection(setup.direction);
}

// Spells out a setup for the failure message, with flags as 0 or 1, so a failing round can be
// rebuilt without stepping through the random draws before it.
QByteArray describe(const ButtonSetup& setup)
{
    // Text and font go in with one call, so a marker inside the text could not be taken for the
    // font's place.
    return QStringLiteral("text '%1', font %2, icon %3 %4x%5, flat %6, menu %7, default %8, "
                          "auto default %9")
               .arg(setup.text, setup.font.toString())
               .arg(setup.withIcon)
               .arg(setup.iconSize.width())
               .arg(setup.iconSize.height())
               .arg(setup.flat)
               .arg(setup.withMenu)
               .arg(setup.isDefault)
               .arg(setup.autoDefault)
               .toUtf8()
           + QByteArrayLiteral(", checked ") + QByteArray::number(setup.checked)
           + QByteArrayLiteral(", down ") + QByteArray::number(setup.down)
           + QByteArrayLiteral(", enabled ") + QByteArray::number(setup.enabled)
           + QByteArrayLiteral(", right to left ")
           + QByteArray::number(setup.direction == Qt::RightToLeft)
           + QByteArrayLiteral(", other style ") + QByteArray::number(setup.otherStyle);
}

// A style of its own that sizes buttons otherwise than the one it is made from.
class KWideButtonStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    // Adds 9 pixels to the button margin and passes every other metric through. A size kept for
    // the base style is therefore wrong under this one, which shows up if a kept answer ignores
    // the style.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        const int base = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_ButtonMargin ? base + 9 : base;
    }
};

// Where the buttons live: a plain widget, a dialog (where buttons default automatically), a
// button box, a style sheet, another style.
enum class ButtonHome { Widget, Dialog, ButtonBox, StyleSheet, WindowsStyle };

} // namespace

// QtTest needs to know a type before it can be a data column. The declarations have to stand at
// global scope, hence after the unnamed namespace is closed. ButtonSetup is never a column and
// needs none.
Q_DECLARE_METATYPE(LabelSetup)
Q_DECLARE_METATYPE(ButtonHome)

class tst_TextMetrics : public QObject
{
    Q_OBJECT
private slots:
    void labelHintsMatchQLabel_data();
    void labelHintsMatchQLabel();
    void keptElisionsMatchQFontMetrics();
    void buttonHintsMatchQPushButton_data();
    void buttonHintsMatchQPushButton();
};

// Each row pairs one setup with a seed of its own, so the rows see different texts and a failing
// row sees the same ones again when it is run alone.
void tst_TextMetrics::labelHintsMatchQLabel_data()
{
    QTest::addColumn<LabelSetup>("setup");
    QTest::addColumn<quint32>("seed");

    // Families that are not installed do no harm: both sides of a comparison are given the same
    // font and so get the same substitute.
    const QFont strip = makeFont(QStringLiteral("Microsoft YaHei UI"), 14, 0, false);
    const QFont hint = makeFont(QStringLiteral("Microsoft YaHei UI"), 12, 0, false);
    const QFont sans = makeFont(QStringLiteral("DejaVu Sans"), 0, 11, false);
    const QFont serifBold = makeFont(QStringLiteral("DejaVu Serif"), 23, 0, true);
    const QFont mono = makeFont(QStringLiteral("DejaVu Sans Mono"), 0, 7, false);
    const QFont tiny = makeFont(QString(), 5, 0, false);
    const QMargins none;
    const int noFrame = QFrame::NoFrame;
    const Qt::Alignment left = Qt::AlignLeft;

    QTest::newRow("strip line") << LabelSetup{strip, left,  Qt::PlainText, 0, none,
                                              -1,    false, noFrame,       0}
                                << 1u;
    // The one row with a fixed height. With automatic format QLabel judges from the text whether
    // it is rich, so a text containing the tag piece may be laid out as markup here, while the
    // plain text rows show the tags as they are.
    QTest::newRow("hint row, auto format, fixed height")
        << LabelSetup{hint, left | Qt::AlignVCenter, Qt::AutoText, 0, none, -1, false, noFrame, 20}
        << 2u;
    QTest::newRow("point size, centred")
        << LabelSetup{sans, Qt::AlignCenter, Qt::PlainText, 0, none, -1, false, noFrame, 0} << 3u;
    QTest::newRow("right, bottom, margins") << LabelSetup{serifBold,
                                                          Qt::AlignRight | Qt::AlignBottom,
                                                          Qt::PlainText,
                                                          3,
                                                          QMargins(1, 2, 5, 7),
                                                          -1,
                                                          false,
                                                          noFrame,
                                                          0}
                                            << 4u;
    QTest::newRow("justified, small point size")
        << LabelSetup{mono, Qt::AlignJustify, Qt::PlainText, 0, none, -1, false, noFrame, 0} << 5u;
    QTest::newRow("absolute, tiny pixels") << LabelSetup{tiny,
                                                         Qt::AlignAbsolute | Qt::AlignRight,
                                                         Qt::AutoText,
                                                         1,
                                                         none,
                                                         -1,
                                                         false,
                                                         noFrame,
                                                         0}
                                           << 6u;
    // Settings QLabel's own code measures.
    QTest::newRow("indent") << LabelSetup{strip, left, Qt::PlainText, 0, none, 9, false, noFrame, 0}
                            << 7u;
    QTest::newRow("word wrap") << LabelSetup{sans, left, Qt::PlainText, 0, none,
                                             -1,   true, noFrame,       0}
                               << 8u;
    QTest::newRow("frame") << LabelSetup{strip, left, Qt::PlainText, 0,
                                         none,  -1,   false,         QFrame::Box | QFrame::Plain,
                                         0}
                           << 9u;
    // Here the tag piece is markup and line breaks count as spaces, so the same kinds of text
    // measure differently than in the plain rows.
    QTest::newRow("rich text") << LabelSetup{strip, left,  Qt::RichText, 0, none,
                                             -1,    false, noFrame,      0}
                               << 10u;
}

void tst_TextMetrics::labelHintsMatchQLabel()
{
    QFETCH(LabelSetup, setup);
    QFETCH(quint32, seed);

    // Owns the three labels and deletes them at the end. It is never shown: size hints do not need
    // a visible window.
    QWidget window;
    auto* plain = new QLabel(&window);
    auto* shared = new KLiteClickableLabel(&window);
    // A second label of the same font, as a strip's two pages are.
    auto* twin = new KLiteClickableLabel(&window);
    // The settings are applied once and only the text changes from then on, so an answer kept for
    // an earlier text would show as a mismatch.
    apply(*plain, setup);
    apply(*shared, setup);
    apply(*twin, setup);

    QRandomGenerator random(seed);
    // Edge cases the generator rarely or never gives: no text, a lone mnemonic mark, and nothing
    // but white space.
    QStringList texts = {QString(), QStringLiteral("&"), QStringLiteral("\t\n")};
    for (int i = 0; i < kTextsPerRow; ++i)
        texts.append(generatedText(random));
    for (const QString& text : qAsConst(texts)) {
        plain->setText(text);
        shared->setText(text);
        twin->setText(text);
        // Percent encoding makes tabs, line breaks and other scripts readable in a test log;
        // spaces are left as they are.
        const QByteArray what = text.toUtf8().toPercentEncoding(" ");
        QVERIFY2(shared->sizeHint() == plain->sizeHint(), what.constData());
        QVERIFY2(shared->minimumSizeHint() == plain->minimumSizeHint(), what.constData());
        // The twin asks for the same text and font right after the first label, so an answer kept
        // from the first has to be right for the second too.
        QVERIFY2(twin->sizeHint() == plain->sizeHint(), what.constData());
        QVERIFY2(twin->minimumSizeHint() == plain->minimumSizeHint(), what.constData());
    }
}

// Titles, widths and fonts interleaved so that kept answers are found again under keys that
// differ in one part only.
void tst_TextMetrics::keptElisionsMatchQFontMetrics()
{
    // The second font differs from the first only in size and the third only in weight, so a key
    // that leaves out either would return the wrong elision.
    const QList<QFont> fonts = {
        makeFont(QStringLiteral("Microsoft YaHei UI"), 14, 0, false),
        makeFont(QStringLiteral("Microsoft YaHei UI"), 15, 0, false),
        makeFont(QStringLiteral("Microsoft YaHei UI"), 14, 0, true),
        makeFont(QStringLiteral("DejaVu Sans"), 0, 10, false),
    };
    // Runs from no room at all to room enough for ordinary titles, so both cut and uncut results
    // are compared.
    const QList<int> widths = {0, 1, 17, 160, 500, 4000};
    const QList<Qt::TextElideMode> modes = {Qt::ElideRight, Qt::ElideMiddle};

    QRandomGenerator random(99);
    // The second title is the ellipsis character itself, the very sign that eliding inserts.
    QStringList titles = {QString(), QString(QChar(0x2026))};
    for (int i = 0; i < kTextsPerRow; ++i)
        titles.append(generatedText(random));
    // One pass asks 152 titles x 4 fonts x 6 widths x 2 modes = 7296 questions. The second repeats
    // them all after every other key has been asked, so an answer has to be right whether it was
    // kept or worked out again.
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString& title : qAsConst(titles)) {
            for (const QFont& font : fonts) {
                const QFontMetrics metrics(font);
                for (const int width : widths) {
                    for (const Qt::TextElideMode mode : modes) {
                        // The expected text is computed afresh each time by Qt, never taken from
                        // an earlier answer.
                        QCOMPARE(KTipsTextMetrics::elidedText(title, font, mode, width),
                                 metrics.elidedText(title, mode, width));
                    }
                }
            }
        }
    }
}

void tst_TextMetrics::buttonHintsMatchQPushButton_data()
{
    QTest::addColumn<ButtonHome>("home");
    QTest::addColumn<quint32>("seed");

    QTest::newRow("plain widget") << ButtonHome::Widget << 11u;
    QTest::newRow("dialog") << ButtonHome::Dialog << 12u;
    QTest::newRow("button box") << ButtonHome::ButtonBox << 13u;
    QTest::newRow("style sheet") << ButtonHome::StyleSheet << 14u;
    QTest::newRow("windows style") << ButtonHome::WindowsStyle << 15u;
}

void tst_TextMetrics::buttonHintsMatchQPushButton()
{
    QFETCH(ButtonHome, home);
    QFETCH(quint32, seed);

    // The styles outlive the widgets that use them.
    const std::unique_ptr<QStyle> windowsStyle(QStyleFactory::create(QStringLiteral("Windows")));
    // create() returns null for a style it does not know. The check comes before the row's home is
    // looked at, so without this style every row is skipped.
    if (!windowsStyle)
        QSKIP("the Windows style is not available");
    const auto wideStyle = std::make_unique<KWideButtonStyle>(QStringLiteral("Fusion"));
    std::unique_ptr<QWidget> window;
    if (home == ButtonHome::Dialog)
        window = std::make_unique<QDialog>();
    else
        window = std::make_unique<QWidget>();
    QWidget* parent = window.get();
    // The buttons become plain children of the box and are not added through its own calls; the
    // parent is all that differs from the plain widget row.
    if (home == ButtonHome::ButtonBox)
        parent = new QDialogButtonBox(window.get());
    // The rule for checked buttons has a padding of its own, so under this sheet the checked state
    // alone changes the size.
    if (home == ButtonHome::StyleSheet)
        window->setStyleSheet(QStringLiteral("QPushButton { padding: 7px 13px; font-size: 19px; }"
                                             " QPushButton:checked { padding: 1px; }"));
    // A widget's children do not take its style: each button is given it.
    QStyle* rowStyle = home == ButtonHome::WindowsStyle ? windowsStyle.get() : nullptr;
    // One menu serves all buttons. It belongs to the window because setMenu() does not take
    // ownership, so deleting a button leaves it in place for the next round.
    auto* menu = new QMenu(window.get());

    const QList<QFont> fonts = {
        QFont(),
        makeFont(QStringLiteral("Microsoft YaHei UI"), 14, 0, false),
        makeFont(QStringLiteral("Microsoft YaHei UI"), 14, 0, true),
        makeFont(QStringLiteral("DejaVu Sans"), 0, 11, false),
        makeFont(QStringLiteral("DejaVu Serif"), 31, 0, false),
    };
    // One button of the application's style that is set up anew each time, as a strip's button is
    // when its icon changes; the others are new, as the buttons of each new strip are.
    auto* reused = new KLiteButton(parent);
    QRandomGenerator random(seed);
    // Holds nothing useful yet. Round 0 is even and draws a whole setup, so this is filled before
    // the first odd round reads it.
    ButtonSetup last;
    for (int i = 0; i < 2 * kTextsPerRow; ++i) {
        // Even rounds draw a new setup and odd rounds change one part of it, so the 300 rounds
        // make 150 pairs. Changes never pile up, as the next even round starts over.
        const ButtonSetup setup
            = i % 2 == 0 ? generatedButton(random, fonts) : changedInOnePart(last, random, fonts);
        last = setup;
        // The wide style goes before the row's own, so a changed setup leaves the Windows style in
        // that row too. Null means the application's style.
        QStyle* style = setup.otherStyle ? wideStyle.get() : rowStyle;
        auto* plain = new QPushButton(parent);
        auto* shared = new KLiteButton(parent);
        auto* twin = new KLiteButton(parent);
        // Held by their common base class, so the same calls set up all of them and sizeHint()
        // still reaches each class's own version.
        QList<QPushButton*> buttons = {plain, shared, twin};
        if (!style)
            buttons.append(reused);
        // The style is given first and the properties after it. The reused button is in the list
        // only when no style is set, so it never has to be freed of one.
        for (QPushButton* button : buttons) {
            if (style)
                button->setStyle(style);
            apply(*button, setup, menu);
        }
        // Kept in a variable because the checks below take a bare pointer into it.
        const QByteArray what = describe(setup);
        const QSize expected = plain->sizeHint();
        QVERIFY2(shared->sizeHint() == expected, what.constData());
        QVERIFY2(twin->sizeHint() == expected, what.constData());
        QVERIFY2(twin->minimumSizeHint() == plain->minimumSizeHint(), what.constData());
        if (!style)
            QVERIFY2(reused->sizeHint() == expected, what.constData());
        // New buttons each round mean that a kept answer has to be found by the setup and not by
        // the button. Without the deletes, the parent would collect 900 of them.
        delete plain;
        delete shared;
        delete twin;
    }
}

// Creates the application object before any test runs, which fonts, pixmaps and widgets all need.
QTEST_MAIN(tst_TextMetrics)
#include "tst_textmetrics.moc"
