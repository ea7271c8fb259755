#pragma once

#include "orvliteglobal.h"

#include <QStringList>

// Run information of the plug-ins loaded into this process.
class ORVLITE_EXPORT KPluginInfoCollector
{
public:
    static bool collectRunInfoByModuleName(const QString& moduleName);

    // Host side.
    static QStringList collectedModules();
};
