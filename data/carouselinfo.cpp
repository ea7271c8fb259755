#include "carouselinfo.h"

QString boundedTitle(const QString& title)
{
    if (title.size() <= kMaxTitleLength)
        return title;
    const bool splitsPair = title.at(kMaxTitleLength - 1).isHighSurrogate();
    return title.left(splitsPair ? kMaxTitleLength - 1 : kMaxTitleLength);
}

bool CarouselInfo::isWithinPeriod() const
{
    if (!startTime.isValid() || !endTime.isValid())
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    return !(now < startTime) && !(now > endTime);
}

bool carouselInfoLessThan(const CarouselInfo& a, const CarouselInfo& b)
{
    if (a.listOrder != b.listOrder)
        return a.listOrder < b.listOrder;
    return a.id < b.id;
}

bool operator==(const CarouselInfo& a, const CarouselInfo& b)
{
    return a.id == b.id && a.type == b.type && a.app == b.app && a.title == b.title
           && a.url == b.url && a.startTime == b.startTime && a.endTime == b.endTime
           && a.listOrder == b.listOrder && a.picUrl == b.picUrl && a.picSuffix == b.picSuffix
           && a.picId == b.picId;
}
