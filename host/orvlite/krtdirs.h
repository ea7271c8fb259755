#pragma once

#include "orvliteglobal.h"

#include <QString>

namespace krt {
namespace dirs {

// The office data folder: setOfficeDataRoot() if the host set one, else
// GenericDataLocation + "/kvesk/office6". Created (with its parents) when create is true.
ORVLITE_EXPORT QString officeData(bool create);

// Host side.
ORVLITE_EXPORT void setOfficeDataRoot(const QString& path);

} // namespace dirs
} // namespace krt
