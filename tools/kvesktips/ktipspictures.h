#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>

// Tip pictures from a local folder instead of their URLs, for authors who have the pictures
// before they are published: a picture is the file of the folder named as the last segment of
// its URL's path.
namespace KTipsPictures {

// The file's bytes; null when there is no such file, the name would lead out of the folder,
// or the file is larger than the strip draws.
QByteArray readLocal(const QString& dir, const QString& picUrl);

// The width a rendered picture takes from the strip's line, in logical pixels, as the line
// measures it; 0 for none.
int lineWidth(const QPixmap& picture);

} // namespace KTipsPictures
