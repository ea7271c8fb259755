#include "kveskscrolllabel.h"

#include "ksvgpixmaprenderer.h"
#include "ktipstextmetrics.h"

#include "data/kloadingtipsutils.h"
#include "data/kveskloadingtipshelper.h"

#include "orvlite/kdrawhelper.h"
#include "orvlite/kliteclickablelabel.h"
#include "orvlite/klitestyle.h"

#include "krecentanswers.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QtMath>

namespace {

constexpr int kTickMs = 3000;
constexpr int kScrollMs = 800;
constexpr int kLineWidth = 500;
constexpr int kPageSpacing = 4;

QString openByF1Description()
{
    return KVeskScrollLabel::tr("Press F1 to open this tip.");
}

int scaled(int designPixels)
{
    return static_cast<int>(KLiteStyle::dpiScaled(designPixels));
}

QFont lineFont()
{
    QFont font(QStringLiteral("Microsoft YaHei UI"));
    font.setPixelSize(scaled(14));
    return font;
}

// Picture and text centred side by side, the picture to the left.
void layOutPage(QWidget* page, QLabel* picture, QLabel* text)
{
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(scaled(kPageSpacing));
    layout->addStretch(0);
    layout->addWidget(picture, 0, Qt::AlignCenter);
    layout->addWidget(text, 0, Qt::AlignCenter);
    layout->addStretch(0);
}

// The elided title ending at the word in which the cut falls when that word starts near the cut
// (within a fifth of the room): a word cut short reads as another word. Where no word boundary
// lies that near (one long word, a script without spaces) the cut stays where it is.
QString endAtWordBoundary(const QString& title, const QString& elided, const QFont& font,
                          int available)
{
    int kept = 0;
    while (kept < elided.size() && kept < title.size() && elided.at(kept) == title.at(kept))
        ++kept;
    if (kept == 0 || kept == title.size())
        return elided;
    int end = kept;
    if (!title.at(kept).isSpace()) {
        int space = kept - 1;
        while (space > 0 && !title.at(space).isSpace())
            --space;
        if (space == 0
            || QFontMetricsF(font).horizontalAdvance(title.mid(space, kept - space))
                   > available / 5.0)
            return elided;
        end = space;
    }
    while (end > 0 && title.at(end - 1).isSpace())
        --end;
    if (end == 0)
        return elided;
    return title.left(end) + elided.mid(kept);
}

QPropertyAnimation* makeScroll(QWidget* page, QObject* parent)
{
    auto* animation = new QPropertyAnimation(parent);
    animation->setTargetObject(page);
    animation->setPropertyName("geometry");
    animation->setDuration(kScrollMs);
    return animation;
}

// A palette with its Text role in the given colour. Every strip builds the same few palettes
// from the same inherited one, so those built are kept and shared instead of detached and
// filled again.
QPalette withTextColor(const QPalette& palette, const QColor& color)
{
    struct Made
    {
        QPalette from;
        QColor color;
        // QPalette's own comparison leaves out which roles were set.
        bool operator==(const Made& other) const
        {
            return color == other.color && from.resolve() == other.from.resolve()
                   && from == other.from;
        }
    };
    static KRecentAnswers<Made, QPalette, 8> kept;
    return kept.answer({palette, color}, [&] {
        QPalette made = palette;
        made.setColor(QPalette::Text, color);
        return made;
    });
}

// QWidget::setPalette, but without its resolve and change events when the label holds that very
// palette as its own already (set, not inherited), which setting again would not change.
void setOwnPalette(QWidget* label, const QPalette& palette)
{
    const QPalette& current = label->palette();
    if (label->testAttribute(Qt::WA_SetPalette) && current.resolve() == palette.resolve()
        && current == palette)
        return;
    label->setPalette(palette);
}

} // namespace

KVeskScrollLabel::KVeskScrollLabel(KVeskLoadingTipsHelper* helper, QWidget* parent)
    : QWidget(parent)
    , m_pHelper(helper)
{
    // The pages are not in a layout: the scroll moves them.
    m_pPrevPage = new QWidget(this);
    m_pCurPage = new QWidget(this);
    m_pPrevPage->setObjectName(QStringLiteral("prevPage"));
    m_pCurPage->setObjectName(QStringLiteral("curPage"));
    m_pPrevPage->hide();
    m_pCurPage->hide();
    setFixedWidth(scaled(kLineWidth));

    const QVariant themeClass = QString::fromLatin1(staticMetaObject.className());
    m_pPrevTextLabel = new KLiteClickableLabel(m_pPrevPage);
    m_pPrevTextLabel->setProperty(KDrawHelper::ObjectThemeClassName, themeClass);
    m_pPrevTextLabel->setAlignment(Qt::AlignLeft);
    m_pCurTextLabel = new KLiteClickableLabel(m_pCurPage);
    m_pCurTextLabel->setProperty(KDrawHelper::ObjectThemeClassName, themeClass);
    m_pCurTextLabel->setAlignment(Qt::AlignLeft);
    // Titles come from the service: shown as they are, never read as markup (which could
    // style the line, load local images or nest tables until the layout never returns).
    m_pPrevTextLabel->setTextFormat(Qt::PlainText);
    m_pCurTextLabel->setTextFormat(Qt::PlainText);
    m_pCurTextLabel->installEventFilter(this);
    m_pPrevTextLabel->setObjectName(QStringLiteral("prevText"));
    m_pCurTextLabel->setObjectName(QStringLiteral("curText"));

    const QFont font = lineFont();
    m_pCurTextLabel->setFont(font);
    m_pPrevTextLabel->setFont(font);

    m_pPrevPicLabel = new QLabel(m_pPrevPage);
    m_pCurPicLabel = new QLabel(m_pCurPage);
    m_pPrevPicLabel->setObjectName(QStringLiteral("prevPicture"));
    m_pCurPicLabel->setObjectName(QStringLiteral("curPicture"));
    layOutPage(m_pPrevPage, m_pPrevPicLabel, m_pPrevTextLabel);
    layOutPage(m_pCurPage, m_pCurPicLabel, m_pCurTextLabel);

    // Start and end values follow the line's size (resizeEvent).
    m_pPrevAnimation = makeScroll(m_pPrevPage, this);
    m_pCurAnimation = makeScroll(m_pCurPage, this);

    m_scrollTimer.setInterval(kTickMs);
    m_scrollTimer.setSingleShot(false);
    connect(&m_scrollTimer, &QTimer::timeout, this, &KVeskScrollLabel::signalTimeout);
}

KVeskScrollLabel::~KVeskScrollLabel()
{
    m_scrollTimer.stop();
    delete m_pCurAnimation;
    m_pCurAnimation = nullptr;
    delete m_pPrevAnimation;
    m_pPrevAnimation = nullptr;
}

void KVeskScrollLabel::setType(const QString& strType)
{
    m_strType = strType;
}

void KVeskScrollLabel::setClickableColor(const QColor& color)
{
    m_clickableColor = color;
}

void KVeskScrollLabel::setUnclickableColor(const QColor& color)
{
    m_unclickableColor = color;
}

void KVeskScrollLabel::setCurrentCarouseInfo(const CarouselInfo& info)
{
    m_info = info;
    updateTextColor();

    // A page shown before its first content is laid out by Qt at once, empty, and again as soon
    // as the content arrives: its layout waits for the content instead.
    QLayout* waitingLayout = nullptr;
    if (m_pCurTextLabel && m_pCurPage && m_pPrevPage && m_pPrevAnimation && m_pCurAnimation) {
        if (m_pCurTextLabel->text().isEmpty()) {
            // Nothing shown yet: the first entry stands in place without a scroll.
            m_pCurPage->setGeometry(0, 0, width(), height());
            if (m_pCurPage->isHidden()) {
                waitingLayout = m_pCurPage->layout();
                if (waitingLayout)
                    waitingLayout->setEnabled(false);
                m_pCurPage->show();
            }
        } else {
            if (m_pCurPage->isHidden())
                m_pCurPage->show();
            if (m_pPrevPage->isHidden())
                m_pPrevPage->show();
            m_pPrevAnimation->stop();
            m_pCurAnimation->stop();
            m_pPrevAnimation->start();
            m_pCurAnimation->start();
        }
    }

    // Filled while the scroll has just started, so its first frame shows the new entry.
    refreshContent();
    if (waitingLayout) {
        waitingLayout->setEnabled(true);
        // A hidden line lays its pages out when it is shown.
        if (m_pCurPage->isVisible())
            waitingLayout->activate();
    }

    const bool hasLink = !m_info.url.isEmpty();
    if (m_pPrevTextLabel && m_pCurTextLabel) {
        const int underline
            = hasLink ? KLiteClickableLabel::AlwaysUnderline : KLiteClickableLabel::NoUnderline;
        m_pPrevTextLabel->setUnderlineMode(underline);
        m_pCurTextLabel->setUnderlineMode(underline);
        m_pPrevTextLabel->setHoverCursorMode(hasLink);
        m_pCurTextLabel->setHoverCursorMode(hasLink);
    }
    KLoadingTipsLog::info(
        QStringLiteral("setCurrentCarouseInfo,url valid: %1").arg(hasLink ? 1 : 0));
}

QString KVeskScrollLabel::displayedTitle(const QString& title, int pictureWidth)
{
    const int besidePicture = pictureWidth > 0 ? pictureWidth + scaled(kPageSpacing) : 0;
    const int available = qMax(0, scaled(kLineWidth) - besidePicture);
    // Every strip showing the tip asks again: the answer is kept by title, width and font.
    const QFont font = lineFont();
    const QString elided = endAtWordBoundary(
        title, KTipsTextMetrics::elidedText(title, font, Qt::ElideRight, available), font,
        available);
    // Where not even the ellipsis fits, it still stands for the title: an empty line would read
    // as no tip at all.
    if (elided.isEmpty() && !title.isEmpty())
        return QString(QChar(0x2026));
    return elided;
}

void KVeskScrollLabel::refreshContent()
{
    if (m_info.title.isEmpty() || !m_pPrevTextLabel || !m_pCurTextLabel || !m_pPrevPicLabel
        || !m_pCurPicLabel || !m_pHelper)
        return;

    const QString title = m_info.title;
    QString reason;
    const QByteArray bytes = m_pHelper->getPicture(m_info.picUrl, m_info.picSuffix, &reason);
    m_picFailReason = reason;
    const QPixmap picture = renderSvgPixmap(bytes);
    const bool hasPicture = !bytes.isNull();
    // The line keeps its width: a title that does not fit beside its picture ends in an ellipsis.
    const int pictureWidth
        = picture.isNull() ? 0 : qCeil(picture.width() / picture.devicePixelRatioF());
    const QString shown = displayedTitle(title, pictureWidth);

    if (m_pCurTextLabel->text().isEmpty()) {
        m_pPrevTextLabel->setText(shown);
        m_pCurTextLabel->setText(shown);
        m_pCurPicLabel->setPixmap(picture);
        m_pPrevPicLabel->setPixmap(picture);
        m_pCurPicLabel->setVisible(hasPicture);
        m_pPrevPicLabel->setVisible(hasPicture);
    } else {
        // The previous page takes over what the current page showed.
        m_pPrevTextLabel->setText(m_pCurTextLabel->text());
        m_pCurTextLabel->setText(shown);
        const QPixmap old = m_pCurPicLabel->pixmap(Qt::ReturnByValue);
        m_pPrevPicLabel->setPixmap(old);
        m_pPrevPicLabel->setVisible(!old.isNull());
        m_pCurPicLabel->setPixmap(picture);
        m_pCurPicLabel->setVisible(hasPicture);
    }
    // A screen reader hears the line as one object, the whole title (its pages are not exposed,
    // see KVeskAccessibleFactory); setting the name announces the new tip without moving focus.
    setAccessibleDescription(m_info.url.isEmpty() ? QString() : openByF1Description());
    setAccessibleName(title);

    postTipsEvent(QStringLiteral("doc_open_tips_show"));
}

void KVeskScrollLabel::updateTextColor()
{
    const QColor color = m_info.url.isEmpty() ? m_unclickableColor : m_clickableColor;
    if (!m_pPrevTextLabel || !m_pCurTextLabel)
        return;

    // The outgoing text keeps the colour it had on the current page.
    const QPalette prevPalette = withTextColor(m_pPrevTextLabel->palette(),
                                               m_pCurTextLabel->palette().color(QPalette::Text));
    const QPalette curPalette = withTextColor(m_pCurTextLabel->palette(), color);
    setOwnPalette(m_pPrevTextLabel, prevPalette);
    setOwnPalette(m_pCurTextLabel, curPalette);
    m_pCurTextLabel->update();
    m_pPrevTextLabel->update();
}

void KVeskScrollLabel::startScroll()
{
    if (m_scrollTimer.isActive())
        return;
    m_scrollTimer.start();
    KLoadingTipsLog::info(QStringLiteral("m_scrollTimer.start"));
}

void KVeskScrollLabel::stopScroll(int count)
{
    if (!m_scrollTimer.isActive())
        return;
    m_scrollTimer.stop();
    KLoadingTipsLog::info(QStringLiteral("m_scrollTimer.stop"));

    if (!KVeskUsageEvent::serviceAvailable())
        return;
    KVeskUsageEvent::Fields fields;
    fields.insert(QStringLiteral("type"), m_strType);
    fields.insert(QStringLiteral("count"), QString::number(count));
    fields.insert(QStringLiteral("version"), KVeskUsageEvent::version());
    KVeskUsageEvent::post(QStringLiteral("doc_open_loading_stop"), fields);
}

void KVeskScrollLabel::postTipsEvent(const QString& name)
{
    if (!KVeskUsageEvent::serviceAvailable())
        return;
    KVeskUsageEvent::Fields fields = entryFields();
    fields.insert(QStringLiteral("type"), m_strType.toUpper());
    fields.insert(QStringLiteral("version"), KVeskUsageEvent::version());
    KVeskUsageEvent::post(name, fields);
}

KVeskUsageEvent::Fields KVeskScrollLabel::entryFields() const
{
    const bool shown = m_pCurPicLabel && !m_pCurPicLabel->pixmap(Qt::ReturnByValue).isNull();
    KVeskUsageEvent::Fields fields;
    fields.insert(QStringLiteral("tips_name"), m_info.title);
    fields.insert(QStringLiteral("if_pic"),
                  m_info.picUrl.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes"));
    fields.insert(QStringLiteral("pic_id"), m_info.picId);
    fields.insert(QStringLiteral("pic_show"),
                  shown ? QStringLiteral("succeed") : QStringLiteral("fail"));
    fields.insert(QStringLiteral("pic_fail_reason"), m_picFailReason);
    return fields;
}

void KVeskScrollLabel::pressCurrentText()
{
    // The link opens inside this emission, before the click is reported.
    emit signalClicked();
    postTipsEvent(QStringLiteral("doc_open_tips_click"));
}

bool KVeskScrollLabel::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_pCurTextLabel && e) {
        if (e->type() == QEvent::MouseButtonPress)
            pressCurrentText();
        else if (e->type() == QEvent::Enter) {
            postTipsEvent(QStringLiteral("doc_open_tips_hover"));
        }
    }
    return QWidget::eventFilter(watched, e);
}

void KVeskScrollLabel::resizeEvent(QResizeEvent* e)
{
    if (e && m_pPrevAnimation && m_pCurAnimation) {
        const int w = e->size().width();
        const int h = e->size().height();
        // The outgoing page leaves by one line upward; the incoming one rises from two lines
        // below, so it travels twice as far in the same time.
        m_pPrevAnimation->setStartValue(QRect(0, 0, w, h));
        m_pPrevAnimation->setEndValue(QRect(0, -h, w, h));
        m_pCurAnimation->setStartValue(QRect(0, 2 * h, w, h));
        m_pCurAnimation->setEndValue(QRect(0, 0, w, h));
    }
    QWidget::resizeEvent(e);
}
