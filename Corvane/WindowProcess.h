#pragma once

#include <QObject>

#include <sys/types.h>

#include <chrono>

class QSocketNotifier;
class QTimer;

// The window's program as the tray program holds it once started: word when
// it ends, however it ends, and a way to end it.
class WindowProcess : public QObject
{
    Q_OBJECT

public:
    // How the end of the program is noticed.
    enum class Watch {
        // Through a process descriptor where the kernel gives one (Linux 5.3
        // and later), else as Polling.
        Descriptor,
        // A look once a second.
        Polling,
    };

    // Takes `pid`, a child of this process.
    explicit WindowProcess(pid_t pid, Watch watch = Watch::Descriptor, QObject *parent = nullptr);
    // Ends the program if it still runs (see stop()).
    ~WindowProcess() override;

    // Asks the program to end and waits `grace` for it, then makes it end.
    // No `ended` follows.
    void stop(std::chrono::milliseconds grace);
    // Makes the program end now, without waiting: for one that no longer
    // answers. `ended` follows, not as a crash.
    void kill();

signals:
    // The program ended; `crashed` when by a signal (but kill()'s) or with a
    // failure status.
    void ended(bool crashed);

private:
    void reap();
    bool waitFor(std::chrono::milliseconds limit) const;
    // Stops watching: the program has ended and been reaped.
    void release();

    pid_t m_pid;
    int m_exit = -1; // readable once the program has ended
    bool m_killed = false;
    QSocketNotifier *m_exitNotifier = nullptr;
    QTimer *m_poll = nullptr; // where there is no such descriptor
};
