#include "kpicturesuffix.h"

namespace {
constexpr int kMaxSuffixLength = 10;

bool isAsciiLetterOrDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}
} // namespace

QString safePictureSuffix(const QString& suffix)
{
    if (suffix.isEmpty() || suffix.size() > kMaxSuffixLength)
        return QString();
    for (const QChar c : suffix) {
        if (!isAsciiLetterOrDigit(c))
            return QString();
    }
    return suffix;
}
