#pragma once

#include <QObject>

// The gh processes in flight. Each leads a process group of its own, so
// that stopping one also stops whatever it started. Quitting closes the
// set: every run still going is stopped, and no new one may start, so the
// program never leaves a child running behind it.
class ChildProcessGroups : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // False once closed: a run must not start then.
    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] bool isEmpty() const { return m_running == 0; }

    // A run announces itself before its process starts and leaves once it
    // has ended and cleaned up.
    void enter();
    void leave();

    // Asks every run to stop its process group; `drained` follows once the
    // last run has left (at once when none is running).
    void close();

signals:
    void closing();
    void drained();

private:
    bool m_open = true;
    int m_running = 0;
};
