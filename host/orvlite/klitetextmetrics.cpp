#include "klitetextmetrics.h"

#include "kfontanswers.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionButton>

namespace {

// Everything of a push button its size hint is made of, besides style sheets and button boxes
// (which are not kept): the palette and geometry of the option size nothing.
struct ButtonKey
{
    QPointer<QStyle> style;
    QFont font;
    int resolution;
    QString text;
    bool hasIcon;
    QSize iconSize;
    int features;
    int state;
    int direction;
    QSize globalStrut;

    bool operator==(const ButtonKey& other) const
    {
        return style && style == other.style && resolution == other.resolution
               && features == other.features && state == other.state && direction == other.direction
               && hasIcon == other.hasIcon && iconSize == other.iconSize
               && globalStrut == other.globalStrut && text == other.text && font == other.font;
    }
};

} // namespace

QSize KLiteTextMetrics::boundingSize(const QString& text, const QFont& font,
                                     const QPaintDevice* device, int flags)
{
    static KFontAnswers<KFontTextKey, QSize, kKept> sizes;
    return sizes.answer({text, font, fontResolution(font, device), flags, 0}, [&] {
        const QFontMetrics metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
        return metrics.boundingRect(0, 0, 2000, 2000, flags, text).size();
    });
}

QSize KLiteTextMetrics::buttonSizeHint(const QPushButton* button, const QStyleOptionButton& option)
{
    // A style sheet may size the button by its name, class or ancestors; a button box adds the
    // icons its style asks for.
    if (button->testAttribute(Qt::WA_StyleSheet)
        || qobject_cast<const QDialogButtonBox*>(button->parentWidget()))
        return button->QPushButton::sizeHint();

    static KFontAnswers<ButtonKey, QSize, kKept> sizes;
    ButtonKey key{button->style(),       button->font(),
                  button->logicalDpiY(), option.text,
                  !option.icon.isNull(), option.iconSize,
                  int(option.features),  int(option.state),
                  int(option.direction), QApplication::globalStrut()};
    return sizes.answer(std::move(key), [button] { return button->QPushButton::sizeHint(); });
}
