#include "kliteclickablelabel.h"

#include "kcoreapplication.h"
#include "kdrawhelper.h"
#include "klitetextmetrics.h"

#include <QMouseEvent>
#include <QStyle>
#include <QTextDocument>

KLiteClickableLabel::KLiteClickableLabel(QWidget* parent)
    : KLiteLabel(parent)
{
    // Text is drawn in the palette's Text colour: the role the theme and the label's users set.
    setForegroundRole(QPalette::Text);
    setHoverCursorMode(m_hoverCursor);
}

void KLiteClickableLabel::applyThemeClass(const QString& themeClass, bool applyToChildren)
{
    m_themeClass = themeClass;
    setProperty(KDrawHelper::ObjectThemeClassName, themeClass);
    if (KCoreApplication* app = KCoreApplication::instance())
        connect(app, &KCoreApplication::themeChanged, this, &KLiteClickableLabel::applyTheme,
                Qt::UniqueConnection);
    applyTheme();
    if (!applyToChildren)
        return;
    const QList<KLiteClickableLabel*> children = findChildren<KLiteClickableLabel*>();
    for (KLiteClickableLabel* child : children)
        child->applyThemeClass(themeClass, false);
}

void KLiteClickableLabel::setCustomTextPropName(const QString& propName)
{
    m_customTextPropName = propName;
    applyTheme();
}

void KLiteClickableLabel::setHoverCursorMode(bool handCursorOnHover)
{
    m_hoverCursor = handCursorOnHover;
    // A widget's cursor shows only while the pointer is over it: that is the hover.
    if (m_hoverCursor)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void KLiteClickableLabel::setStateActive(bool active)
{
    m_stateActive = active;
}

void KLiteClickableLabel::setUnderlineMode(int mode)
{
    m_underlineMode = mode;
    applyFont(underMouse());
}

void KLiteClickableLabel::enterEvent(QEvent* event)
{
    KLiteLabel::enterEvent(event);
    applyFont(true);
}

void KLiteClickableLabel::leaveEvent(QEvent* event)
{
    KLiteLabel::leaveEvent(event);
    applyFont(false);
}

void KLiteClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    KLiteLabel::mouseReleaseEvent(event);
    // An inactive label is plain text: it does not answer clicks.
    if (m_stateActive && event->button() == Qt::LeftButton && rect().contains(event->pos()))
        emit clicked();
}

void KLiteClickableLabel::applyTheme()
{
    if (m_themeClass.isEmpty())
        return;
    const QString key
        = m_customTextPropName.isEmpty() ? QStringLiteral("textColor") : m_customTextPropName;
    QPalette pal = palette();
    const QColor color
        = KDrawHelper::getColorFromTheme(m_themeClass, key, pal.color(QPalette::WindowText));
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    setPalette(pal);
}

void KLiteClickableLabel::applyFont(bool hovered)
{
    const bool underline
        = m_underlineMode == AlwaysUnderline || (m_underlineMode == HoverUnderline && hovered);
    QFont f = font();
    if (f.underline() == underline)
        return;
    f.setUnderline(underline);
    setFont(f);
}

QSize KLiteClickableLabel::sizeHint() const
{
    QSize size;
    return plainLineSize(&size) ? size : KLiteLabel::sizeHint();
}

// Without wrapping QLabel's minimum is its preferred size: it measures the same line at widths
// -1, 0 and QWIDGETSIZE_MAX, and the line does not depend on the width.
QSize KLiteClickableLabel::minimumSizeHint() const
{
    QSize size;
    return plainLineSize(&size) ? size : KLiteLabel::minimumSizeHint();
}

bool KLiteClickableLabel::plainLineSize(QSize* size) const
{
    // A style sheet may still change the font or margins: QLabel polishes before measuring too.
    ensurePolished();
    const QString content = text();
    // An empty label measures differently whether it never had text or had it cleared.
    if (content.isEmpty() || wordWrap() || indent() >= 0 || frameWidth() != 0 || buddy())
        return false;
    const Qt::TextFormat format = textFormat();
    if (format != Qt::PlainText && (format != Qt::AutoText || Qt::mightBeRichText(content)))
        return false;
    // Selectable text is laid out by a text control of its own.
    if (textInteractionFlags()
        & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable))
        return false;

    const Qt::LayoutDirection direction
        = content.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    // QLabel always expands tabs, and drops the centring flags before measuring: halving would
    // round.
    const Qt::Alignment measured
        = QStyle::visualAlignment(direction, alignment()) & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    const int flags = int(measured) | int(Qt::TextExpandTabs);
    const QSize line = KLiteTextMetrics::boundingSize(content, font(), this, flags);
    const QMargins margins = contentsMargins();
    const int extra = 2 * margin();
    *size = QSize(line.width() + extra + margins.left() + margins.right(),
                  line.height() + extra + margins.top() + margins.bottom())
                .expandedTo(minimumSize());
    return true;
}
