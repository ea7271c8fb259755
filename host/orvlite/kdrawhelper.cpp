#include "kdrawhelper.h"

#include <QFileInfo>
#include <QHash>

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

} // namespace

QIcon KDrawHelper::loadIcon(const QString& name)
{
    if (name.isEmpty())
        return QIcon();
    for (const char* suffix : {".svg", ".png"}) {
        const QString path = QStringLiteral(":/icons/") + name + QLatin1String(suffix);
        if (QFileInfo::exists(path))
            return QIcon(path);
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
