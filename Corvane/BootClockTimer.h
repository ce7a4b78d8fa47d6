#pragma once

#include <QObject>

#include <QCoroTask>

#include <chrono>

class QSocketNotifier;
class QTimer;

// A one-shot timer on the clock that keeps counting while the computer is
// suspended, so that a wait of an hour ends an hour after it began however
// long the lid was shut in between. The event loop wakes once, when it
// expires, and not before: there is no slicing into shorter waits.
class BootClockTimer : public QObject
{
    Q_OBJECT

public:
    explicit BootClockTimer(QObject *parent = nullptr);
    ~BootClockTimer() override;

    // (Re)arms the timer to expire once, `duration` from now; a duration of
    // zero or less expires on the next pass of the event loop.
    void start(std::chrono::milliseconds duration);
    void stop();
    bool isActive() const { return m_active; }

signals:
    void timeout();

private:
    void readExpiry();

    bool m_active = false;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_fallback = nullptr;
};

// Ends `duration` from now on the boot clock; at once if there is nothing to
// wait for.
QCoro::Task<> sleepOnBootClock(std::chrono::milliseconds duration);
