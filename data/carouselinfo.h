#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

// The longest title kept, in UTF-16 code units: a tip is one line, and a real one is well under
// two hundred characters. A longer title from the service or the default document is cut here
// when it is parsed, so the line, the "tips_name" event field and every log line are bounded.
constexpr int kMaxTitleLength = 4096;

// The title as kept: at most kMaxTitleLength code units, never half of a surrogate pair.
QString boundedTitle(const QString& title);

// One tip entry, from the service's configuration or from the default document.
struct CarouselInfo
{
    qint32 id = -1;
    qint32 type = 1;
    QString app = QLatin1String("");
    QString title = QStringLiteral("default");
    QString url = QLatin1String("");
    // Read from a document as UTC: comparing them needs no zone.
    QDateTime startTime;
    QDateTime endTime;
    qint32 listOrder = -1;
    QString picUrl;
    QString picSuffix;
    QString picId;

    // Both dates valid and now within [startTime, endTime].
    bool isWithinPeriod() const;
};

// Whether the instant nowMSecsSinceEpoch lies within the entry's period; isWithinPeriod() asks it
// for the current time.
bool isWithinPeriodAt(const CarouselInfo& info, qint64 nowMSecsSinceEpoch);

// Application type → entries in document order.
using CarouselInfoTable = QMap<QString, QList<CarouselInfo>>;

// Ascending listOrder, then ascending id.
bool carouselInfoLessThan(const CarouselInfo& a, const CarouselInfo& b);

bool operator==(const CarouselInfo& a, const CarouselInfo& b);
inline bool operator!=(const CarouselInfo& a, const CarouselInfo& b) { return !(a == b); }
