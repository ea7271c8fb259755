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

// The entries the shell's own pages and the loading tips strip read.
const SkinColor kSkinColors[] = {
    {"KVeskLoadingTipsWidget", "carouseTextColor", 0xffe6e6e6, 0xff1f1f1f},
    {"KVeskLoadingTipsWidget", "carouseUnClickableTextColor", 0xff8c8c8c, 0xff757575},
    {"KVeskLoadingTipsWidget", "descTextColor", 0xffa6a6a6, 0xff5c5c5c},
};

} // namespace

KVeskSkin::KVeskSkin(QObject* parent)
    : QObject(parent)
{
}

void KVeskSkin::setSkin(const QString& name)
{
    const bool dark = name == QLatin1String("dark");
    if (!dark && name != QLatin1String("light"))
        return; // an unknown skin leaves the current one in place
    for (const SkinColor& entry : kSkinColors) {
        KDrawHelper::setThemeColor(QLatin1String(entry.themeClass), QLatin1String(entry.key),
                                   QColor::fromRgba(dark ? entry.dark : entry.light));
    }
    m_name = name;
    emit skinChanged();
}
