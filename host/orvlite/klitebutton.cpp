#include "klitebutton.h"

#include "klitetextmetrics.h"

#include <QStyleOptionButton>
#include <QStylePainter>

KLiteButton::KLiteButton(QWidget* parent)
    : QPushButton(parent)
{
    // Shows its icon only and never takes the focus from the document being opened.
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
}

QSize KLiteButton::sizeHint() const
{
    // Polishing may still change the font or the style the option is made from.
    ensurePolished();
    QStyleOptionButton option;
    initStyleOption(&option);
    return KLiteTextMetrics::buttonSizeHint(this, option);
}

void KLiteButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style would draw the icon as a pixmap for the window's pixel ratio, and without
    // Qt::AA_UseHighDpiPixmaps as a 1x pixmap scaled up; the icon paints itself at the
    // painter's ratio instead.
    const QIcon icon = option.icon;
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);
    if (icon.isNull())
        return;

    QRect target = QStyle::alignedRect(
        layoutDirection(), Qt::AlignCenter, iconSize(),
        style()->subElementRect(QStyle::SE_PushButtonContents, &option, this));
    if (option.state & (QStyle::State_On | QStyle::State_Sunken))
        target.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                         style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    icon.paint(&painter, target, Qt::AlignCenter, mode, isChecked() ? QIcon::On : QIcon::Off);
}
