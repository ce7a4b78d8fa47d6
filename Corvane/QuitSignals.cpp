/*
 * Turns termination signals into the Qt signal received(). The handler writes the signal's number
 * as one byte into a socket pair, and a notifier on the other end lets the event loop read it and
 * emit. A handler is given no object, so the pair is global and serves one instance at a time.
 */
#include "QuitSignals.h"

#include "WindowStart.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array handled{SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read by the event loop: a handler may do no more
// than write a byte.
std::array<int, 2> wake{-1, -1};

void onSignal(int signalNumber)
{
    // write() may change errno while the interrupted code has yet to read it.
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const auto written = ::write(wake[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wake.data()) != 0)
        return;
    m_notifier = new QSocketNotifier(wake[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPending);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : handled) {
        // SIGTERM is the session's or the user's own request to end.
        if (signalNumber != SIGTERM && WindowStart::ignores(signalNumber))
            continue;
        ::sigaction(signalNumber, &action, nullptr);
        m_taken.push_back(signalNumber);
    }
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    // The handlers go before the sockets close, or a late signal would write to a closed or reused
    // descriptor.
    for (const int signalNumber : m_taken)
        ::sigaction(signalNumber, &standard, nullptr);
    delete m_notifier;
    ::close(wake[0]);
    ::close(wake[1]);
    wake = {-1, -1};
}

void QuitSignals::readPending()
{
    char byte = 0;
    while (::read(wake[0], &byte, 1) == 1)
        emit received(static_cast<unsigned char>(byte));
}
