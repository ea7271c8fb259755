#pragma once

#include <QString>

class KHostHome;
class KTipsService;
struct KHostOptions;

// Applies --service to the module's settings before the module loads: starts the embedded
// service when it is wanted and writes "request_url", and "update" when the cached copy must
// not be shown (a preview, or another service than last time). Also switches the module's
// information log on, so that the host log shows what the module does.
class KServiceChoice
{
public:
    static bool apply(const KHostOptions& options, const KHostHome& home, KTipsService* service,
                      QString* error);
};
