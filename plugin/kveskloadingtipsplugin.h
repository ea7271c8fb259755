#pragma once

#include <QtGlobal>

// The module's only ways in: the host resolves these two by their plain names.
#define KVESKLOADINGTIPS_ENTRY extern "C" Q_DECL_EXPORT

KVESKLOADINGTIPS_ENTRY void CreateFactoryImpl();
KVESKLOADINGTIPS_ENTRY void DeleteFactoryImpl();
