/*
 * Measures event loop stalls as the largest distance between timer ticks: ticks at 1, 2 and 9 ms
 * give 7 ms.
 */
#include "kstallprobe.h"

namespace {
constexpr int kProbeIntervalMs = 1;
} // namespace

KStallProbe::KStallProbe(QObject* parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kProbeIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &KStallProbe::onTick);
}

void KStallProbe::start()
{
    m_longestNs = 0;
    m_ticks = 0;
    m_clock.start();
    m_lastNs = 0;
    m_timer.start();
}

void KStallProbe::stop()
{
    m_timer.stop();
    // Counts the stretch since the last timeout too, which would otherwise be lost; it also adds
    // one to ticks().
    onTick();
}

void KStallProbe::onTick()
{
    const qint64 now = m_clock.nsecsElapsed();
    m_longestNs = qMax(m_longestNs, now - m_lastNs);
    m_lastNs = now;
    ++m_ticks;
}
