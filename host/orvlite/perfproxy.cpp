#include "perfproxy.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QVector>

#include <mutex>
#include <unordered_map>
#include <vector>

namespace PerfProxy {

bool g_perfToolEnabled = false;

namespace {

// Names get ids in the order they are first seen; id 0 stays free as "unknown".
struct Registry
{
    std::mutex mutex;
    QHash<QByteArray, quint16> ids;
    QVector<QString> names{QString()};
    QList<PerfRecord> records;
};

Registry& registry()
{
    static Registry r;
    return r;
}

quint16 idFor(const char* name)
{
    const QByteArray key(name ? name : "");
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.ids.constFind(key);
    if (it != r.ids.constEnd())
        return it.value();
    if (r.names.size() > 0xffff)
        return 0; // out of ids: the scope is recorded as unknown
    const auto id = static_cast<quint16>(r.names.size());
    r.ids.insert(key, id);
    r.names.append(QString::fromUtf8(key));
    return id;
}

quint32 scopeKey(quint16 operationId, quint16 detailId)
{
    return (static_cast<quint32>(operationId) << 16) | detailId;
}

// Open scopes of this thread; a stack per key so that nested runs of one operation pair up.
std::unordered_map<quint32, std::vector<QElapsedTimer>>& openScopes()
{
    thread_local std::unordered_map<quint32, std::vector<QElapsedTimer>> scopes;
    return scopes;
}

} // namespace

KEnvState::KEnvState(const char* operation, const char* detail)
    : m_operationId(idFor(operation))
    , m_detailId(idFor(detail))
{
}

void PerfLogBegin(int level, quint16 operationId, quint16 detailId)
{
    Q_UNUSED(level)
    // Only the begin looks at the switch: a scope begun while on is still closed after a
    // switch-off.
    if (!g_perfToolEnabled)
        return;
    QElapsedTimer timer;
    timer.start();
    openScopes()[scopeKey(operationId, detailId)].push_back(timer);
}

void PerfLogEnd(int level, quint16 operationId, quint16 detailId)
{
    Q_UNUSED(level)
    auto& scopes = openScopes();
    const auto it = scopes.find(scopeKey(operationId, detailId));
    if (it == scopes.end() || it->second.empty())
        return; // an end without a begin, e.g. the tool was switched on inside the scope
    const qint64 duration = it->second.back().nsecsElapsed();
    it->second.pop_back();
    if (it->second.empty())
        scopes.erase(it);

    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    r.records.append({r.names.value(operationId), duration});
}

QList<PerfRecord> records()
{
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    return r.records;
}

void clearRecords()
{
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    r.records.clear();
}

QString operationName(quint16 operationId)
{
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    return r.names.value(operationId);
}

} // namespace PerfProxy
