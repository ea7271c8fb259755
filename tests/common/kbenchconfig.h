#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Tips configurations and stores for the benchmarks, written into the program's private home
// the way a previous run of the module would have left them.
namespace KBenchConfig {

// How the items' validity periods are written.
enum class Dates {
    // Campaigns of 50 items that share their period, as a tips author publishes them.
    Campaigns,
    // A period of its own for every item, to the second.
    OwnDates,
};

// A service reply of itemCount items of about 300 bytes each, half loading information for
// the four application types and half skill tips, all valid at now. Each item names a picture
// of its own, or sharedPictureUrl when that is given.
QByteArray serviceReply(int itemCount, const QDateTime& now, const QString& sharedPictureUrl,
                        Dates dates = Dates::Campaigns);

// The title of item index of a service reply; item 0 is the first tip a strip shows.
QString tipTitle(int index);

// Makes the cache file hold reply and the settings say it was fetched a minute ago, so that
// the next loader start reads the cache instead of asking the service.
bool writeRecentCache(const QByteArray& reply);

// Where the picture loader keeps the picture of url with suffix.
QString cachedPicturePath(const QString& url, const QString& suffix);

// Puts picture bytes into the picture cache under the file name the picture loader derives from
// url and suffix, so a request for it is answered without a download.
bool writeCachedPicture(const QString& url, const QString& suffix, const QByteArray& bytes);

// An SVG picture of the embedded service's sample content, e.g. "welcome".
QByteArray samplePicture(const QString& name);

// URLs for pictures that are only ever read from the picture cache; the port refuses
// connections, so a cache miss can never reach anything but this machine.
QString unreachablePictureUrl(const QString& name);

} // namespace KBenchConfig
