#include "ktipspictures.h"

#include "ui/ksvgpixmaprenderer.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QtMath>

QByteArray KTipsPictures::readLocal(const QString& dir, const QString& picUrl)
{
    const QString name = QUrl(picUrl, QUrl::TolerantMode).fileName(QUrl::FullyDecoded);
    // A decoded "%2F" must not lead out of the folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".."))
        return QByteArray();
    QFile file(QDir(dir).filePath(name));
    if (!file.open(QIODevice::ReadOnly) || file.size() > KSvgPixmapLimits::kMaxBytes)
        return QByteArray();
    return file.readAll();
}

int KTipsPictures::lineWidth(const QPixmap& picture)
{
    return picture.isNull() ? 0 : qCeil(picture.width() / picture.devicePixelRatioF());
}
