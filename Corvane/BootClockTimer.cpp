#include "BootClockTimer.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QTimer>

#include <QCoroSignal>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#ifdef __linux__
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

#ifdef __linux__
// CLOCK_BOOTTIME goes on through suspend; CLOCK_MONOTONIC stops with the
// computer, which is the best a system without the former offers.
#ifdef CLOCK_BOOTTIME
constexpr clockid_t wakingClock = CLOCK_BOOTTIME;
#else
constexpr clockid_t wakingClock = CLOCK_MONOTONIC;
#endif

int createTimerFd()
{
    const int fd = ::timerfd_create(wakingClock, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd >= 0 || wakingClock == CLOCK_MONOTONIC)
        return fd;
    // A kernel too old for the boot clock in timerfd still has this one.
    return ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
}

itimerspec oneShotAfter(std::chrono::milliseconds duration)
{
    // An all-zero it_value disarms the timer, so "now" is the shortest wait
    // there is.
    itimerspec expiry{};
    if (duration <= 0ms) {
        expiry.it_value.tv_nsec = 1;
        return expiry;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    expiry.it_value.tv_sec = static_cast<time_t>(seconds.count());
    expiry.it_value.tv_nsec = static_cast<long>(std::chrono::nanoseconds(duration - seconds).count());
    return expiry;
}
#endif

} // namespace

BootClockTimer::BootClockTimer(QObject *parent)
    : QObject(parent)
{
#ifdef __linux__
    m_fd = createTimerFd();
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &BootClockTimer::readExpiry);
        return;
    }
    qWarning("Cannot create a timer on the boot clock (%s); time asleep will not count", std::strerror(errno));
#endif
    // Elsewhere (and on Linux without a spare descriptor) a precise Qt timer
    // still wakes once per wait, but its time stops while the computer sleeps.
    m_fallback = new QTimer(this);
    m_fallback->setSingleShot(true);
    m_fallback->setTimerType(Qt::PreciseTimer);
    connect(m_fallback, &QTimer::timeout, this, [this] {
        m_active = false;
        emit timeout();
    });
}

BootClockTimer::~BootClockTimer()
{
#ifdef __linux__
    // The notifier must let go of the descriptor before it is closed.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

void BootClockTimer::start(std::chrono::milliseconds duration)
{
    m_active = true;
    if (m_fallback) {
        m_fallback->start(std::max(duration, 0ms));
        return;
    }
#ifdef __linux__
    // Arming anew also clears an expiry that has not been read yet.
    const itimerspec expiry = oneShotAfter(duration);
    if (::timerfd_settime(m_fd, 0, &expiry, nullptr) != 0) {
        qWarning("Cannot arm the boot clock timer: %s", std::strerror(errno));
        m_active = false;
    }
#endif
}

void BootClockTimer::stop()
{
    m_active = false;
    if (m_fallback) {
        m_fallback->stop();
        return;
    }
#ifdef __linux__
    const itimerspec disarmed{};
    ::timerfd_settime(m_fd, 0, &disarmed, nullptr);
#endif
}

void BootClockTimer::readExpiry()
{
#ifdef __linux__
    std::uint64_t expirations = 0;
    ssize_t got = 0;
    do {
        got = ::read(m_fd, &expirations, sizeof expirations);
    } while (got < 0 && errno == EINTR);
    // Nothing to read means the timer was stopped or re-armed after the
    // descriptor became readable: that expiry no longer counts.
    if (got != sizeof expirations || expirations == 0)
        return;
    m_active = false;
    emit timeout();
#endif
}

QCoro::Task<> sleepOnBootClock(std::chrono::milliseconds duration)
{
    if (duration <= 0ms)
        co_return;
    // Lives in this frame: the descriptor closes when the wait ends.
    BootClockTimer timer;
    timer.start(duration);
    co_await qCoro(&timer, &BootClockTimer::timeout);
}
