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

// Characters that QUrl keeps as they are in a host name.
bool isPlainHostChar(ushort u)
{
    return isAsciiLetterOrDigit(u) || u == '-';
}

// Characters that decode to themselves in a path.
bool isPlainPathChar(ushort u)
{
    return isAsciiLetterOrDigit(u) || u == '-' || u == '.' || u == '_' || u == '~' || u == '/';
}

// Printable ASCII apart from the space and "%": a query or fragment QUrl takes as it is.
bool isPlainTailChar(ushort u)
{
    return u > 0x20 && u < 0x7f && u != '%';
}

// Where the host begins, after "http://" or "https://"; -1 for any other start.
int hostStart(const QString& url)
{
    if (url.startsWith(QLatin1String("http://")))
        return 7;
    if (url.startsWith(QLatin1String("https://")))
        return 8;
    return -1;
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

QString pictureUrlSuffixByQUrl(const QString& picUrl)
{
    const QString path = QUrl(picUrl, QUrl::TolerantMode).path(QUrl::FullyDecoded);
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QLatin1String("") : fileName.mid(dot + 1);
}

QString pictureUrlSuffix(const QString& picUrl)
{
    const int size = picUrl.size();
    const QChar* chars = picUrl.constData();
    int i = hostStart(picUrl);
    if (i < 0)
        return pictureUrlSuffixByQUrl(picUrl);

    // Host: labels of letters, digits and "-", none of them empty; then perhaps a port.
    bool labelEmpty = true;
    for (; i < size; ++i) {
        const ushort u = chars[i].unicode();
        if (u == '/' || u == '?' || u == '#' || u == ':')
            break;
        if (u == '.') {
            if (labelEmpty)
                return pictureUrlSuffixByQUrl(picUrl);
            labelEmpty = true;
        } else if (isPlainHostChar(u)) {
            labelEmpty = false;
        } else {
            return pictureUrlSuffixByQUrl(picUrl);
        }
    }
    if (labelEmpty)
        return pictureUrlSuffixByQUrl(picUrl);
    if (i < size && chars[i] == QLatin1Char(':')) {
        for (++i; i < size && isAsciiDigit(chars[i].unicode()); ++i) {
        }
        if (i < size && chars[i] != QLatin1Char('/') && chars[i] != QLatin1Char('?')
            && chars[i] != QLatin1Char('#'))
            return pictureUrlSuffixByQUrl(picUrl);
    }

    // Path, up to a query or fragment: the decoded path is the text itself.
    int segment = i;
    int dot = -1;
    for (; i < size; ++i) {
        const ushort u = chars[i].unicode();
        if (u == '?' || u == '#')
            break;
        if (!isPlainPathChar(u))
            return pictureUrlSuffixByQUrl(picUrl);
        if (u == '/') {
            segment = i + 1;
            dot = -1;
        } else if (u == '.') {
            dot = i;
        }
    }
    const int pathEnd = i;
    for (; i < size; ++i) {
        if (!isPlainTailChar(chars[i].unicode()))
            return pictureUrlSuffixByQUrl(picUrl);
    }
    if (dot < segment)
        return QLatin1String("");
    return picUrl.mid(dot + 1, pathEnd - dot - 1);
}
