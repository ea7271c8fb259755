#pragma once

#include "data/carouselinfo.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QString>

#include <functional>

// Tip pictures as the module gets them: downloaded by its picture loader, or from a local folder
// for authors who have the pictures before they are published (a picture is the file of the
// folder named as the last segment of its URL's path), and why one is not shown.
namespace KTipsPictures {

// The picture loader's answer: the bytes, or null with its reason.
using Source
    = std::function<QByteArray(const QString& url, const QString& suffix, QString* reason)>;

// The file's bytes; null when there is no such file, the name would lead out of the folder,
// or the file is larger than the strip draws.
QByteArray readLocal(const QString& dir, const QString& picUrl);

// The width a rendered picture takes from the strip's line, in logical pixels, as the line
// measures it; 0 for none.
int lineWidth(const QPixmap& picture);

// Whether text is an absolute http or https URL: the only links that open as pages, and the
// only pictures that download.
bool isWebAddress(const QString& text);

// Asks the source for each picture until it has it or has given up on it, within waitMs for
// all of them. The first request of each starts its download, so they all run at once.
void waitForDownloads(const Source& source, const QList<CarouselInfo>& infos, int waitMs);

// Why the loader has no picture for url, with what to mend: its reason, and after a failed
// download that download's own, from the module's "doc_open_tips_picturedownload" event.
QString explainDownload(const QString& url, const QString& loaderReason);
// A failed download of url, from the fields of its "doc_open_tips_picturedownload" event, with
// what to mend.
QString explainFailure(const QString& url, const QMap<QString, QString>& fields);
// Why the strip shows no picture for url from the folder; empty when it shows one.
QString explainLocal(const QString& dir, const QString& picUrl);

} // namespace KTipsPictures
