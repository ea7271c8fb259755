#include "kpicturecachesweep.h"

#include "data/kloadingtipssettings.h"
#include "data/kloadingtipsutils.h"
#include "pictures/konlinepictureloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// 32 lower-case hexadecimal digits: the name of a picture's group and of its files.
bool isPictureKey(const QString& name)
{
    if (name.size() != 32)
        return false;
    for (const QChar c : name) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
              || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

// A file is named "<key>.<suffix>"; the download components may keep "<key>.<suffix>.<part>".
QString pictureKeyOfFile(const QString& fileName)
{
    return fileName.section(QLatin1Char('.'), 0, 0);
}

// A tip stands in the table of every application type it is for, and tips share pictures: each
// address is hashed once.
QSet<QString> namedPictureKeys(const QList<CarouselInfoTable>& taken)
{
    QSet<QString> urls;
    for (const CarouselInfoTable& table : taken) {
        for (const QList<CarouselInfo>& infos : table) {
            for (const CarouselInfo& info : infos) {
                if (!info.picUrl.isEmpty())
                    urls.insert(info.picUrl);
            }
        }
    }
    QSet<QString> keys;
    keys.reserve(urls.size());
    for (const QString& url : qAsConst(urls))
        keys.insert(KOnlinePictureLoader::pictureKeyOf(url));
    return keys;
}

} // namespace

KPictureCacheSweep::KPictureCacheSweep(const QList<CarouselInfoTable>& taken,
                                       const QString& pictureFolder, const QDateTime& now)
    : m_taken(taken)
    , m_pictureFolder(pictureFolder)
    , m_now(now)
{
}

KPictureCacheSweep::~KPictureCacheSweep() = default;

bool KPictureCacheSweep::runInBackground() const
{
    return true;
}

bool KPictureCacheSweep::wantsCompletion() const
{
    return false;
}

void KPictureCacheSweep::doWork()
{
    const QSet<QString> namedKeys = namedPictureKeys(m_taken);
    // Keys of unnamed pictures that keep a file, whose group must stay with it.
    QSet<QString> keptKeys;
    const QFileInfoList files = QDir(m_pictureFolder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& info : files) {
        const QString key = pictureKeyOfFile(info.fileName());
        if (!isPictureKey(key))
            continue;
        if (namedKeys.contains(key)) {
            // The file's time says when its picture was last named.
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly))
                file.setFileTime(m_now, QFileDevice::FileModificationTime);
            continue;
        }
        // A time far ahead, left by a clock that ran ahead, counts as old.
        if (isWithinInterval(info.lastModified(), m_now, kGraceMs)
            || !QFile::remove(info.filePath()))
            keptKeys.insert(key);
    }

    using namespace KLoadingTipsSettings;
    QSettings pluginKey(fileName(kKeyPathUpper), format());
    // A removed stamp never makes a download due earlier than the stamp would have. Read wide:
    // a stored interval beyond the int range holds nothing back, and keeping its stamps is safe.
    const qint64 stampGraceMs
        = qMax(kGraceMs, pluginKey.value(kRequestInterval, kRequestIntervalDefault).toLongLong());
    // Outside Windows the groups are where earlier versions kept the stamps.
    QStringList stamped = pluginKey.childGroups() + subKeyNames(kKeyPathUpper);
    stamped.removeDuplicates();
    for (const QString& key : stamped) {
        if (!isPictureKey(key) || namedKeys.contains(key) || keptKeys.contains(key))
            continue;
        if (isWithinInterval(pictureLastDate(pluginKey, key), m_now, stampGraceMs))
            continue;
        removeSubKey(kKeyPathUpper, key);
        pluginKey.remove(key);
    }
    // Writes the plug-in key only when a group went.
    pluginKey.sync();
}
