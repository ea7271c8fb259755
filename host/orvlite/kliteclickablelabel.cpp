#include "kliteclickablelabel.h"

#include "kdrawhelper.h"

#include <QMouseEvent>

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
