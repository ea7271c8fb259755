#pragma once

#include <QMetaType>

// Where the configuration loader took the tips data from.
enum InitDataSource {
    InitFromDefault = 0,
    InitFromCache = 1,
    InitFromNetwork = 2,
    InitFailed = 3,
};

Q_DECLARE_METATYPE(InitDataSource)
