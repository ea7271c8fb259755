#include "klitetextmetrics.h"

#include "krecentanswers.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionButton>

namespace {

struct Key
{
    QString text;
    QFont font;
    int resolution;
    int a;
    int b;

    bool operator==(const Key& other) const
    {
        return resolution == other.resolution && a == other.a && b == other.b && text == other.text
               && font == other.font;
    }
};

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

// The resolution the font's metrics follow: the device's, or 0 for a font sized in pixels
// (which no resolution changes); -1 where it cannot be told, and the answer is not kept.
int resolutionOf(const QFont& font, const QPaintDevice* device)
{
    if (device)
        return device->logicalDpiY();
    return font.pixelSize() > 0 ? 0 : -1;
}

// Answers kept across widgets, given up when the fonts they were measured in may resolve anew.
template<typename Key, typename Value>
class KFontAnswers
{
public:
    template<typename Compute>
    Value answer(Key key, Compute compute)
    {
        if (key.resolution < 0)
            return compute();
        watchFonts();
        return m_answers.answer(std::move(key), compute);
    }

private:
    // The same font can shape differently once fonts are added, removed or the application's
    // default changes (families resolve anew), so what was kept goes.
    void watchFonts()
    {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (!app || app == m_watched)
            return;
        m_answers.clear();
        m_watched = app;
        QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app,
                         [this] { m_answers.clear(); });
        QObject::connect(app, &QGuiApplication::fontChanged, app, [this] { m_answers.clear(); });
        // Fonts are not let go after the application's font cache is gone.
        QObject::connect(app, &QObject::destroyed, app, [this] { m_answers.clear(); });
    }

    KRecentAnswers<Key, Value, KLiteTextMetrics::kKept> m_answers;
    QPointer<QGuiApplication> m_watched;
};

} // namespace

QSize KLiteTextMetrics::boundingSize(const QString& text, const QFont& font,
                                     const QPaintDevice* device, int flags)
{
    static KFontAnswers<Key, QSize> sizes;
    return sizes.answer({text, font, resolutionOf(font, device), flags, 0}, [&] {
        const QFontMetrics metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
        return metrics.boundingRect(0, 0, 2000, 2000, flags, text).size();
    });
}

QString KLiteTextMetrics::elidedText(const QString& text, const QFont& font, Qt::TextElideMode mode,
                                     int width)
{
    static KFontAnswers<Key, QString> elided;
    return elided.answer({text, font, resolutionOf(font, nullptr), int(mode), width},
                         [&] { return QFontMetrics(font).elidedText(text, mode, width); });
}

QSize KLiteTextMetrics::buttonSizeHint(const QPushButton* button, const QStyleOptionButton& option)
{
    // A style sheet may size the button by its name, class or ancestors; a button box adds the
    // icons its style asks for.
    if (button->testAttribute(Qt::WA_StyleSheet)
        || qobject_cast<const QDialogButtonBox*>(button->parentWidget()))
        return button->QPushButton::sizeHint();

    static KFontAnswers<ButtonKey, QSize> sizes;
    ButtonKey key{button->style(),       button->font(),
                  button->logicalDpiY(), option.text,
                  !option.icon.isNull(), option.iconSize,
                  int(option.features),  int(option.state),
                  int(option.direction), QApplication::globalStrut()};
    return sizes.answer(std::move(key), [button] { return button->QPushButton::sizeHint(); });
}
