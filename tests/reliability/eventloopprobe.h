#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Watches the event loop of the thread it lives on: a timer that should fire every few
// milliseconds, and the longest time that went by between two of its ticks (or since the last
// tick). A liveness check for the GUI thread, not a measure of speed.
class EventLoopProbe : public QObject
{
    Q_OBJECT
public:
    explicit EventLoopProbe(QObject* parent = nullptr);

    void start();
    qint64 longestGapMs() const;

private:
    void onTick();

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestGapMs = 0;
};
