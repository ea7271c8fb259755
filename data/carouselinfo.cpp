/*
 * Bounds titles, tests an entry's period against a given instant, and orders and compares entries.
 */
#include "carouselinfo.h"

QString boundedTitle(const QString& title)
{
    if (title.size() <= kMaxTitleLength)
        return title;
    // A high surrogate at index 4095 would lose its other half to the cut, so 4095 units are kept
    // then, not 4096.
    const bool splitsPair = title.at(kMaxTitleLength - 1).isHighSurrogate();
    return title.left(splitsPair ? kMaxTitleLength - 1 : kMaxTitleLength);
}

bool CarouselInfo::isWithinPeriod() const
{
    return isWithinPeriodAt(*this, QDateTime::currentMSecsSinceEpoch());
}

bool isWithinPeriodAt(const CarouselInfo& info, qint64 nowMSecsSinceEpoch)
{
    // An entry without both dates is never within its period; otherwise both ends count as inside.
    if (!info.startTime.isValid() || !info.endTime.isValid())
        return false;
    return info.startTime.toMSecsSinceEpoch() <= nowMSecsSinceEpoch
           && nowMSecsSinceEpoch <= info.endTime.toMSecsSinceEpoch();
}

bool carouselInfoLessThan(const CarouselInfo& a, const CarouselInfo& b)
{
    if (a.listOrder != b.listOrder)
        return a.listOrder < b.listOrder;
    // Equal listOrder falls to id: (2, 7) sorts before (2, 9).
    return a.id < b.id;
}

bool operator==(const CarouselInfo& a, const CarouselInfo& b)
{
    return a.id == b.id && a.type == b.type && a.app == b.app && a.title == b.title
           && a.url == b.url && a.startTime == b.startTime && a.endTime == b.endTime
           && a.listOrder == b.listOrder && a.picUrl == b.picUrl && a.picSuffix == b.picSuffix
           && a.picId == b.picId;
}
