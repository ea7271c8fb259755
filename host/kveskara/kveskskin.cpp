#include "kveskskin.h"

#include "orvlite/kdrawhelper.h"

#include <QColor>

namespace {

struct SkinColor
{
    const char* themeClass;
    const char* key;
    QRgb dark;
    QRgb light;
};

// The entries the shell's own pages and the loading tips strip read. The light skin is the
// loading page's own look; its F1 hint is a quieter grey than the tip text that still reads
// at 4.6:1 on the page.
const SkinColor kSkinColors[] = {
    {"KVeskLoadingTipsWidget", "carouseTextColor", 0xffe6e6e6, 0xff417ff9},
    {"KVeskLoadingTipsWidget", "carouseUnClickableTextColor", 0xff8c8c8c, 0xff4f5d79},
    {"KVeskLoadingTipsWidget", "descTextColor", 0xffa6a6a6, 0xff687185},
};

void applyColors(bool dark)
{
    for (const SkinColor& entry : kSkinColors) {
        KDrawHelper::setThemeColor(QLatin1String(entry.themeClass), QLatin1String(entry.key),
                                   QColor::fromRgba(dark ? entry.dark : entry.light));
    }
}

} // namespace

KVeskSkin::KVeskSkin(QObject* parent)
    : QObject(parent)
    , m_name(QStringLiteral("light"))
{
    // The shell always wears a skin: themed widgets made before any change are not left
    // with the toolkit's black.
    applyColors(false);
}

void KVeskSkin::setSkin(const QString& name)
{
    const bool dark = name == QLatin1String("dark");
    if (!dark && name != QLatin1String("light"))
        return; // an unknown skin leaves the current one in place
    applyColors(dark);
    m_name = name;
    emit skinChanged();
}
