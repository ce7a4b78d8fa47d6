#include "WindowProcess.h"

#include <QSocketNotifier>
#include <QTimer>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

WindowProcess::WindowProcess(pid_t pid, Watch watch, QObject *parent)
    : QObject(parent)
    , m_pid(pid)
{
    // A process descriptor turns readable when the program ends: no signal
    // handler, no polling, and the id cannot have passed to another process
    // while this one holds it.
    // (Through syscall(): glibc 2.36 declares pidfd_open without C linkage.)
    if (watch == Watch::Descriptor)
        m_exit = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    if (m_exit >= 0) {
        m_exitNotifier = new QSocketNotifier(m_exit, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, &WindowProcess::reap);
        return;
    }
    // A kernel before 5.3 has no process descriptors, nor has a process
    // that holds as many descriptors as it may: look now and then.
    m_poll = new QTimer(this);
    m_poll->setInterval(std::chrono::seconds(1));
    connect(m_poll, &QTimer::timeout, this, &WindowProcess::reap);
    m_poll->start();
    QMetaObject::invokeMethod(this, &WindowProcess::reap, Qt::QueuedConnection);
}

WindowProcess::~WindowProcess()
{
    stop(std::chrono::seconds(2));
}

bool WindowProcess::waitFor(std::chrono::milliseconds limit) const
{
    if (m_exit >= 0) {
        pollfd exit{.fd = m_exit, .events = POLLIN, .revents = 0};
        return ::poll(&exit, 1, static_cast<int>(limit.count())) > 0;
    }
    constexpr std::chrono::milliseconds step{10};
    for (auto waited = std::chrono::milliseconds::zero(); waited <= limit; waited += step) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
            return true;
        std::this_thread::sleep_for(step);
    }
    return false;
}

void WindowProcess::stop(std::chrono::milliseconds grace)
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    if (!waitFor(grace)) {
        ::kill(m_pid, SIGKILL);
        waitFor(grace);
    }
    ::waitpid(m_pid, nullptr, WNOHANG);
    release();
}

void WindowProcess::kill()
{
    if (m_pid <= 0)
        return;
    m_killed = true;
    // Stopped or caught in a loop, it would never act on a request to end.
    ::kill(m_pid, SIGKILL);
}

void WindowProcess::release()
{
    if (m_exitNotifier)
        m_exitNotifier->setEnabled(false);
    if (m_poll)
        m_poll->stop();
    if (m_exit >= 0)
        ::close(m_exit);
    m_exit = -1;
    m_pid = -1;
}

void WindowProcess::reap()
{
    int status = 0;
    const pid_t reaped = m_pid > 0 ? ::waitpid(m_pid, &status, WNOHANG) : -1;
    if (reaped == 0)
        return; // not over yet
    release();
    const bool crashed = !m_killed && (reaped < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0);
    emit ended(crashed);
}
