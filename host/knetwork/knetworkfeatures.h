#pragma once

#include "knetworkglobal.h"

#include <QString>

namespace knetwork {

// Whether this build and the host support a feature ("download", …).
KNETWORK_EXPORT bool isSupported(const QString& feature);

// Host side: switch a feature off or on.
KNETWORK_EXPORT void setFeatureSupported(const QString& feature, bool supported);

} // namespace knetwork
