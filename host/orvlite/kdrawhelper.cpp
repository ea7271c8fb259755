#include "kdrawhelper.h"

#include "ksvgiconengine.h"

#include <QCoreApplication>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QResource>

#include <mutex>

const char* const KDrawHelper::ObjectThemeClassName = "kvesk_theme_class";

namespace {

struct Theme
{
    std::mutex mutex;
    QHash<QString, QHash<QString, QColor>> colors;
};

Theme& theme()
{
    static Theme t;
    return t;
}

// The decoded icons, by the stored bytes of their resource file. A child of the application
// object, so the pixmaps go before the application does. GUI thread only.
class IconCache : public QObject
{
public:
    using QObject::QObject;
    QHash<QByteArray, QIcon> icons;
};

IconCache* iconCache()
{
    static QPointer<IconCache> cache;
    if (!cache && QCoreApplication::instance())
        cache = new IconCache(QCoreApplication::instance());
    return cache;
}

// An icon made from the bytes of a resource file; null when they do not decode.
QIcon iconFromBytes(const QByteArray& bytes, bool svg)
{
    if (svg) {
        auto engine = std::make_unique<KSvgIconEngine>(bytes);
        return engine->isValid() ? QIcon(engine.release()) : QIcon();
    }
    QPixmap pixmap;
    return pixmap.loadFromData(bytes) ? QIcon(pixmap) : QIcon();
}

} // namespace

QIcon KDrawHelper::loadIcon(const QString& name)
{
    if (name.isEmpty())
        return QIcon();
    IconCache* cache = iconCache();
    for (const char* suffix : {".svg", ".png"}) {
        const QResource resource(QStringLiteral(":/icons/") + name + QLatin1String(suffix));
        if (!resource.isValid() || !resource.data())
            continue;
        const bool svg = qstrcmp(suffix, ".svg") == 0;
        if (!cache)
            return iconFromBytes(resource.uncompressedData(), svg);
        // Each file is decoded once per process, and a resource registered again with other
        // contents gives the new icon. The key is a copy: the resource's memory goes when it is
        // unregistered.
        const QByteArray stored(reinterpret_cast<const char*>(resource.data()),
                                static_cast<int>(resource.size()));
        auto cached = cache->icons.constFind(stored);
        if (cached == cache->icons.constEnd())
            cached = cache->icons.insert(stored, iconFromBytes(resource.uncompressedData(), svg));
        return *cached;
    }
    return QIcon();
}

QColor KDrawHelper::getColorFromTheme(const QString& themeClass, const QString& key,
                                      const QColor& fallback)
{
    Theme& t = theme();
    const std::lock_guard<std::mutex> lock(t.mutex);
    const auto classIt = t.colors.constFind(themeClass);
    if (classIt == t.colors.constEnd())
        return fallback;
    return classIt->value(key, fallback);
}

void KDrawHelper::setThemeColor(const QString& themeClass, const QString& key, const QColor& color)
{
    Theme& t = theme();
    const std::lock_guard<std::mutex> lock(t.mutex);
    t.colors[themeClass].insert(key, color);
}

void KDrawHelper::clearTheme()
{
    Theme& t = theme();
    const std::lock_guard<std::mutex> lock(t.mutex);
    t.colors.clear();
}
