#pragma once

#include "orvliteglobal.h"

#include <QColor>
#include <QIcon>
#include <QString>

// Themed icons and colours.
class ORVLITE_EXPORT KDrawHelper
{
public:
    // Dynamic property naming the theme class of a widget.
    static const char* const ObjectThemeClassName;

    // The icon ":/icons/<name>.svg" (or ".png") from the registered resources; null if absent.
    // An SVG icon renders from its vector source at the painter's pixel ratio and keeps its
    // bytes, so it still draws after the resource is unregistered.
    static QIcon loadIcon(const QString& name);
    static QColor getColorFromTheme(const QString& themeClass, const QString& key,
                                    const QColor& fallback);

    // Host side: the theme table (class → key → colour).
    static void setThemeColor(const QString& themeClass, const QString& key, const QColor& color);
    static void clearTheme();
};
