#pragma once

#include "kmoduleglobal.h"

#include <QString>

namespace kmodule {

// Loads host libraries on demand by their short name ("knetwork", "kdownload").
class KMODULE_EXPORT KLibrary
{
public:
    // True when the named host library can be loaded and was not declared unavailable.
    static bool load(const QString& name);

    // Host side. A library declared unavailable is refused as if it were absent, so a full
    // installation can take the fallback paths (kvesk-host --without, the tests of both paths).
    static void setUnavailable(const QString& name, bool unavailable);
    static bool isUnavailable(const QString& name);
    // The folder with the host libraries; default (and after an empty dir): the folder of this
    // library.
    static void setLibraryDirectory(const QString& dir);
    static QString libraryDirectory();
};

} // namespace kmodule
