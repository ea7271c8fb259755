/*
 * The three settings are read together into one function-local static on whichever call comes
 * first, and the getters then return its members without opening the store again.
 */
#include "kveskstripsettings.h"

#include "data/kloadingtipssettings.h"

#include <QSettings>
#include <QVariant>

namespace KVeskStripSettings {

namespace {

struct Values
{
    bool sloganEnabled;
    int sloganType;
    bool debugClick;
};

const Values& values()
{
    // C++ runs this initializer once, even if several threads make the first call together; the
    // others wait for it.
    static const Values read = [] {
        const QSettings s(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPath),
                          KLoadingTipsSettings::format());
        // The braces fill Values by position, so this order must match the order of its members.
        return Values{s.value(KLoadingTipsSettings::kSloganEnable,
                              KLoadingTipsSettings::kSloganEnableDefault)
                          .toBool(),
                      s.value(KLoadingTipsSettings::kSloganType,
                              KLoadingTipsSettings::kSloganTypeDefault)
                          .toInt(),
                      s.value(KLoadingTipsSettings::kDebugClick,
                              KLoadingTipsSettings::kDebugClickDefault)
                          .toBool()};
    }();
    return read;
}

} // namespace

void load()
{
    // The result is dropped: the call only forces the read.
    values();
}

bool sloganEnabled()
{
    return values().sloganEnabled;
}

int sloganType()
{
    return values().sloganType;
}

bool debugClick()
{
    return values().debugClick;
}

} // namespace KVeskStripSettings
