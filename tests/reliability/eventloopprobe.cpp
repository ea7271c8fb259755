/*
 * Measures how long an event loop stood still: each tick folds the time since the last one into a
 * maximum, and a read also counts the gap still open.
 */
#include "eventloopprobe.h"

#include <algorithm>

namespace {
constexpr int kTickMs = 10;
} // namespace

EventLoopProbe::EventLoopProbe(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &EventLoopProbe::onTick);
}

void EventLoopProbe::start()
{
    m_longestGapMs = 0;
    m_sinceTick.start();
    m_timer.start();
}

qint64 EventLoopProbe::longestGapMs() const
{
    return std::max(m_longestGapMs, m_sinceTick.elapsed());
}

void EventLoopProbe::onTick()
{
    m_longestGapMs = std::max(m_longestGapMs, m_sinceTick.restart());
}
