/*
 * Marks symbols for export when ORVLITE_LIBRARY is defined, for import otherwise.
 */
#pragma once

#include <QtGlobal>

#if defined(ORVLITE_LIBRARY)
#define ORVLITE_EXPORT Q_DECL_EXPORT
#else
#define ORVLITE_EXPORT Q_DECL_IMPORT
#endif
