#include "kveskstripsettings.h"

#include "data/kloadingtipssettings.h"

#include <QSettings>
#include <QVariant>

namespace KVeskStripSettings {

namespace {

QVariant readValue(const QString& name, const QVariant& fallback)
{
    QSettings s(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPath),
                KLoadingTipsSettings::format());
    return s.value(name, fallback);
}

} // namespace

bool sloganEnabled()
{
    static const bool enabled
        = readValue(KLoadingTipsSettings::kSloganEnable, KLoadingTipsSettings::kSloganEnableDefault)
              .toBool();
    return enabled;
}

int sloganType()
{
    static const int type
        = readValue(KLoadingTipsSettings::kSloganType, KLoadingTipsSettings::kSloganTypeDefault)
              .toInt();
    return type;
}

bool debugClick()
{
    static const bool enabled
        = readValue(KLoadingTipsSettings::kDebugClick, KLoadingTipsSettings::kDebugClickDefault)
              .toBool();
    return enabled;
}

} // namespace KVeskStripSettings
