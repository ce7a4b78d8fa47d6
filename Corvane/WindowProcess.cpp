#include "WindowProcess.h"

#include <QSocketNotifier>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

WindowProcess::WindowProcess(pid_t pid, QObject *parent)
    : QObject(parent)
    , m_pid(pid)
{
    // A process descriptor turns readable when the program ends: no signal
    // handler, no polling, and the id cannot have passed to another process
    // while this one holds it.
    // (Through syscall(): glibc 2.36 declares pidfd_open without C linkage.)
    m_exit = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    if (m_exit >= 0) {
        m_exitNotifier = new QSocketNotifier(m_exit, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, &WindowProcess::reap);
    } else {
        // No such child (it ended and was reaped, or never was ours).
        QMetaObject::invokeMethod(this, &WindowProcess::reap, Qt::QueuedConnection);
    }
}

WindowProcess::~WindowProcess()
{
    stop(std::chrono::seconds(2));
}

bool WindowProcess::waitFor(std::chrono::milliseconds limit) const
{
    if (m_exit < 0)
        return true;
    pollfd exit{.fd = m_exit, .events = POLLIN, .revents = 0};
    return ::poll(&exit, 1, static_cast<int>(limit.count())) > 0;
}

void WindowProcess::stop(std::chrono::milliseconds grace)
{
    if (m_pid <= 0)
        return;
    if (m_exitNotifier)
        m_exitNotifier->setEnabled(false);
    ::kill(m_pid, SIGTERM);
    if (!waitFor(grace)) {
        ::kill(m_pid, SIGKILL);
        waitFor(grace);
    }
    ::waitpid(m_pid, nullptr, WNOHANG);
    m_pid = -1;
    if (m_exit >= 0)
        ::close(m_exit);
    m_exit = -1;
}

void WindowProcess::reap()
{
    int status = 0;
    const pid_t reaped = m_pid > 0 ? ::waitpid(m_pid, &status, WNOHANG) : -1;
    if (reaped == 0)
        return; // not over yet
    if (m_exitNotifier)
        m_exitNotifier->setEnabled(false);
    if (m_exit >= 0)
        ::close(m_exit);
    m_exit = -1;
    m_pid = -1;
    const bool crashed = reaped < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    emit ended(crashed);
}
