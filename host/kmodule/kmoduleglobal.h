/*
 * Marks symbols as exported when KMODULE_LIBRARY is defined, otherwise as imported.
 */
#pragma once

#include <QtGlobal>

#if defined(KMODULE_LIBRARY)
#define KMODULE_EXPORT Q_DECL_EXPORT
#else
#define KMODULE_EXPORT Q_DECL_IMPORT
#endif
