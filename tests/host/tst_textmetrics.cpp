// Shared text measurements against Qt's own: the clickable label's size hints against a plain
// QLabel set up the same way, and kept elisions against QFontMetrics, over many generated texts,
// fonts and label settings, with the cache reused across them as the strips reuse it.

#include "orvlite/kliteclickablelabel.h"
#include "orvlite/klitetextmetrics.h"

#include <QFontMetrics>
#include <QLabel>
#include <QRandomGenerator>
#include <QtTest>

namespace {

constexpr int kTextsPerRow = 150;

// Pieces a title is made of, each a way text layout can go wrong: scripts that shape, runs in
// the other direction, marks that stack, pairs of surrogates, tabs, line breaks, mnemonics.
const QStringList& pieces()
{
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
    int indent;
    bool wordWrap;
    int frameStyle;
    int fixedHeight;
};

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
    if (setup.fixedHeight > 0)
        label.setFixedHeight(setup.fixedHeight);
}

} // namespace

Q_DECLARE_METATYPE(LabelSetup)

class tst_TextMetrics : public QObject
{
    Q_OBJECT
private slots:
    void labelHintsMatchQLabel_data();
    void labelHintsMatchQLabel();
    void keptElisionsMatchQFontMetrics();
};

void tst_TextMetrics::labelHintsMatchQLabel_data()
{
    QTest::addColumn<LabelSetup>("setup");
    QTest::addColumn<quint32>("seed");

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
    QTest::newRow("rich text") << LabelSetup{strip, left,  Qt::RichText, 0, none,
                                             -1,    false, noFrame,      0}
                               << 10u;
}

void tst_TextMetrics::labelHintsMatchQLabel()
{
    QFETCH(LabelSetup, setup);
    QFETCH(quint32, seed);

    QWidget window;
    auto* plain = new QLabel(&window);
    auto* shared = new KLiteClickableLabel(&window);
    // A second label of the same font, as a strip's two pages are.
    auto* twin = new KLiteClickableLabel(&window);
    apply(*plain, setup);
    apply(*shared, setup);
    apply(*twin, setup);

    QRandomGenerator random(seed);
    QStringList texts = {QString(), QStringLiteral("&"), QStringLiteral("\t\n")};
    for (int i = 0; i < kTextsPerRow; ++i)
        texts.append(generatedText(random));
    for (const QString& text : qAsConst(texts)) {
        plain->setText(text);
        shared->setText(text);
        twin->setText(text);
        const QByteArray what = text.toUtf8().toPercentEncoding(" ");
        QVERIFY2(shared->sizeHint() == plain->sizeHint(), what.constData());
        QVERIFY2(shared->minimumSizeHint() == plain->minimumSizeHint(), what.constData());
        QVERIFY2(twin->sizeHint() == plain->sizeHint(), what.constData());
        QVERIFY2(twin->minimumSizeHint() == plain->minimumSizeHint(), what.constData());
    }
}

// Titles, widths and fonts interleaved so that kept answers are found again under keys that
// differ in one part only.
void tst_TextMetrics::keptElisionsMatchQFontMetrics()
{
    const QList<QFont> fonts = {
        makeFont(QStringLiteral("Microsoft YaHei UI"), 14, 0, false),
        makeFont(QStringLiteral("Microsoft YaHei UI"), 15, 0, false),
        makeFont(QStringLiteral("Microsoft YaHei UI"), 14, 0, true),
        makeFont(QStringLiteral("DejaVu Sans"), 0, 10, false),
    };
    const QList<int> widths = {0, 1, 17, 160, 500, 4000};
    const QList<Qt::TextElideMode> modes = {Qt::ElideRight, Qt::ElideMiddle};

    QRandomGenerator random(99);
    QStringList titles = {QString(), QString(QChar(0x2026))};
    for (int i = 0; i < kTextsPerRow; ++i)
        titles.append(generatedText(random));
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString& title : qAsConst(titles)) {
            for (const QFont& font : fonts) {
                const QFontMetrics metrics(font);
                for (const int width : widths) {
                    for (const Qt::TextElideMode mode : modes) {
                        QCOMPARE(KLiteTextMetrics::elidedText(title, font, mode, width),
                                 metrics.elidedText(title, mode, width));
                    }
                }
            }
        }
    }
}

QTEST_MAIN(tst_TextMetrics)
#include "tst_textmetrics.moc"
