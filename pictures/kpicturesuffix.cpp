/*
 * Extracts a suffix from a picture URL and, separately, vets a suffix for use in a file name.
 * Neither function calls the other, so an extracted suffix stays unvetted until it goes through
 * safePictureSuffix().
 */
#include "kpicturesuffix.h"

#include <QUrl>

namespace {
constexpr int kMaxSuffixLength = 10;

bool isAsciiDigit(ushort u)
{
    return u >= '0' && u <= '9';
}

bool isAsciiLetterOrDigit(ushort u)
{
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || isAsciiDigit(u);
}

} // namespace

QString safePictureSuffix(const QString& suffix)
{
    if (suffix.isEmpty() || suffix.size() > kMaxSuffixLength)
        return QString();
    for (const QChar c : suffix) {
        if (!isAsciiLetterOrDigit(c.unicode()))
            return QString();
    }
    return suffix;
}

QString pictureUrlSuffix(const QString& picUrl)
{
    // The query stays out: "/a/b.png?v=1.2" gives "png".
    const QString path = QUrl(picUrl, QUrl::TolerantMode).path(QUrl::FullyDecoded);
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QLatin1String("") : fileName.mid(dot + 1);
}
