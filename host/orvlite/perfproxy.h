#pragma once

#include "orvliteglobal.h"

#include <QList>
#include <QString>

// Performance scopes. A caller makes one KEnvState per instrumented operation and, while
// g_perfToolEnabled is set, brackets each run with PerfLogBegin/PerfLogEnd.
namespace PerfProxy {

ORVLITE_EXPORT extern bool g_perfToolEnabled;

class ORVLITE_EXPORT KEnvState
{
public:
    KEnvState(const char* operation, const char* detail);
    quint16 operationId() const { return m_operationId; }
    quint16 detailId() const { return m_detailId; }

private:
    quint16 m_operationId;
    quint16 m_detailId;
};

ORVLITE_EXPORT void PerfLogBegin(int level, quint16 operationId, quint16 detailId);
ORVLITE_EXPORT void PerfLogEnd(int level, quint16 operationId, quint16 detailId);

// Host side: what was recorded while enabled.
struct PerfRecord
{
    QString operation;
    qint64 durationNs = 0;
};
ORVLITE_EXPORT QList<PerfRecord> records();
ORVLITE_EXPORT void clearRecords();
ORVLITE_EXPORT QString operationName(quint16 operationId);

} // namespace PerfProxy
