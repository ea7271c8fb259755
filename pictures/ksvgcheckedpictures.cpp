/*
 * Holds one process-wide hash from digest to declared-size flag, which remember() fills and find()
 * reads without any locking.
 */
#include "ksvgcheckedpictures.h"

#include <QCryptographicHash>
#include <QHash>

namespace KSvgCheckedPictures {

namespace {

// A few dozen tip pictures at most are shown in a session.
constexpr int kMaxKept = 256;

QHash<QByteArray, bool>& kept()
{
    static QHash<QByteArray, bool> verdicts;
    return verdicts;
}

} // namespace

QByteArray digest(const QByteArray& svg)
{
    return QCryptographicHash::hash(svg, QCryptographicHash::Sha256);
}

void remember(const QByteArray& digest, bool declaredSize)
{
    // Clearing comes before the insert, so the table never exceeds 256 entries.
    if (kept().size() >= kMaxKept)
        kept().clear();
    kept().insert(digest, declaredSize);
}

bool find(const QByteArray& digest, bool* declaredSize)
{
    const auto it = kept().constFind(digest);
    // On a miss *declaredSize keeps the caller's value.
    if (it == kept().constEnd())
        return false;
    *declaredSize = it.value();
    return true;
}

} // namespace KSvgCheckedPictures
