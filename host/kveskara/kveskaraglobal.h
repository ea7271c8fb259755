/*
 * Classes marked with the macro are exported while KVESKARA_LIBRARY is defined, imported
 * otherwise.
 */
#pragma once

#include <QtGlobal>

#if defined(KVESKARA_LIBRARY)
#define KVESKARA_EXPORT Q_DECL_EXPORT
#else
#define KVESKARA_EXPORT Q_DECL_IMPORT
#endif
