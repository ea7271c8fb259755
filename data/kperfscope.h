#pragma once

#include "orvlite/perfproxy.h"

// Brackets one run of an instrumented operation for the host's performance log.
class KPerfScope
{
public:
    explicit KPerfScope(const PerfProxy::KEnvState& state) : m_state(state)
    {
        if (PerfProxy::g_perfToolEnabled)
            PerfProxy::PerfLogBegin(1, m_state.operationId(), m_state.detailId());
    }
    ~KPerfScope()
    {
        if (PerfProxy::g_perfToolEnabled)
            PerfProxy::PerfLogEnd(1, m_state.operationId(), m_state.detailId());
    }
    KPerfScope(const KPerfScope&) = delete;
    KPerfScope& operator=(const KPerfScope&) = delete;

private:
    const PerfProxy::KEnvState& m_state;
};

// One KEnvState per operation, made on the operation's first run.
#define KVESK_PERF_SCOPE(operation)                                                               \
    static const PerfProxy::KEnvState kveskPerfState_(operation, "");                              \
    const KPerfScope kveskPerfScope_(kveskPerfState_)
