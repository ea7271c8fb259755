#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// A 1 ms timer on the GUI thread that records the longest time between two of its ticks: how
// long the event loop was held by whatever ran in between. Owned by the harness.
class KStallProbe : public QObject
{
    Q_OBJECT
public:
    explicit KStallProbe(QObject* parent = nullptr);

    void start();
    void stop();
    // Longest gap between ticks (or from start to the first tick) since start(), in ns.
    qint64 longestGapNs() const { return m_longestNs; }
    int ticks() const { return m_ticks; }

private:
    void onTick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
    int m_ticks = 0;
};
