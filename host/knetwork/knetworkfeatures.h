#pragma once

#include "knetworkglobal.h"

#include <QString>

namespace knetwork {

// Whether this build and the host support a feature ("download", …).
KNETWORK_EXPORT bool isSupported(const QString& feature);

// Host side: switch a feature off or on.
KNETWORK_EXPORT void setFeatureSupported(const QString& feature, bool supported);

// Host side: the time-out of managers made afterwards, for every module that makes its own;
// kDefaultTransferTimeoutMs until set.
KNETWORK_EXPORT void setDefaultTransferTimeout(int msecs);
KNETWORK_EXPORT int defaultTransferTimeout();

// Host side: the overall deadline of managers made afterwards; kDefaultTransferDeadlineMs
// until set.
KNETWORK_EXPORT void setDefaultTransferDeadline(int msecs);
KNETWORK_EXPORT int defaultTransferDeadline();

} // namespace knetwork
