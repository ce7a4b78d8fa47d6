// The polling wait: one timer on the boot clock per wait, read from the
// kernel's own account of the process's descriptors (/proc/self/fd and
// fdinfo), so that what is checked is what the kernel was asked to do.
#include "BootClockTimer.h"
#include "support/TaskRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <optional>

#include <poll.h>
#include <time.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The names come from a read of /proc/self/fd, so the descriptor that reads the folder is listed
// too, in each call alike, and a before and after comparison cancels it out. QDir::System is
// needed because links to sockets and anonymous inodes point at no file, and QDir leaves such
// links out without it.
QStringList openDescriptors()
{
    return QDir(u"/proc/self/fd"_s).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

// Picks out the timers by what the kernel names as each link's target. The descriptor that did the
// listing is closed by then, so its readlink fails and it is skipped.
QList<int> timerDescriptors()
{
    QList<int> timers;
    for (const QString &name : openDescriptors()) {
        // readlink writes no terminating zero. The zeroed buffer, with its last byte held back
        // from the call, supplies one; a longer target is cut at 63 characters and cannot match.
        char target[64] = {};
        const QByteArray path = "/proc/self/fd/" + name.toLatin1();
        if (::readlink(path.constData(), target, sizeof target - 1) > 0 && qstrcmp(target, "anon_inode:[timerfd]") == 0)
            timers.append(name.toInt());
    }
    return timers;
}

// The timer a step of the test added, if it added exactly one.
std::optional<int> newTimer(const QList<int> &before)
{
    QList<int> added;
    // Timers are told apart by number alone, so the list taken before must be fresh: a timer
    // closed since then and another opened under its number would not count as added.
    for (const int fd : timerDescriptors())
        if (!before.contains(fd))
            added.append(fd);
    if (added.size() != 1)
        return std::nullopt;
    return added.first();
}

// What the kernel holds for one timer. The -1 defaults mean "not read" and fail the tests'
// comparisons, since a real interval is 0 or more and a wait in progress has time remaining.
struct TimerSetting {
    int clockId = -1;
    std::chrono::nanoseconds remaining{-1};
    std::chrono::nanoseconds interval{-1};
};

// Reads the setting from the text of fdinfo, which leaves the timer untouched. A descriptor that
// cannot be opened, or a field that is not there, leaves -1 in its place.
TimerSetting settingOf(int fd)
{
    QFile info(u"/proc/self/fdinfo/%1"_s.arg(fd));
    if (!info.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLatin1(info.readAll());
    // The kernel writes a time as seconds and nanoseconds: "it_value: (1, 999000000)" becomes
    // 1.999 s. it_value is the time left until expiry, it_interval the period of a repeating
    // timer.
    const auto span = [&text](QLatin1StringView field) {
        const auto match = QRegularExpression(field + uR"(: \((\d+), (\d+)\))"_s).match(text);
        return match.hasMatch() ? std::chrono::seconds(match.captured(1).toLongLong())
                                      + std::chrono::nanoseconds(match.captured(2).toLongLong())
                                : std::chrono::nanoseconds(-1);
    };
    const auto clock = QRegularExpression(uR"(clockid: (\d+))"_s).match(text);
    return {.clockId = clock.hasMatch() ? clock.captured(1).toInt() : -1,
            .remaining = span("it_value"_L1),
            .interval = span("it_interval"_L1)};
}

// Polls without reading, so an expiry it finds is still pending afterwards. It also blocks without
// running the event loop, so no slot or signal of the timer runs meanwhile. A timeout (0) and an
// error (-1) both give false.
bool becomesReadable(int fd, std::chrono::milliseconds limit)
{
    pollfd watched{.fd = fd, .events = POLLIN, .revents = 0};
    return ::poll(&watched, 1, static_cast<int>(limit.count())) == 1;
}

// The flag turns true only once the wait is over, which lets a caller see whether the coroutine
// ended or is suspended. The flag must outlive the task.
QCoro::Task<> sleepThenMark(std::chrono::milliseconds duration, bool *ended)
{
    co_await sleepOnBootClock(duration);
    *ended = true;
}

} // namespace

class TestBootClockTimer : public QObject
{
    Q_OBJECT

private slots:
    void sleepEndsAfterItsDuration()
    {
        QElapsedTimer clock;
        clock.start();
        TestSupport::runTask(sleepOnBootClock(200ms));
        // The clock was started before the sleep, so its whole milliseconds cannot fall short of
        // 200 unless the sleep itself ended early.
        QCOMPARE_GE(clock.elapsed(), 200);
        // Generous: a busy machine may be slow to run us again, never early.
        QCOMPARE_LT(clock.elapsed(), 200 + 10'000);
    }

    void sleepWithNothingToWaitForEndsAtOnce_data()
    {
        QTest::addColumn<std::chrono::milliseconds>("duration");
        QTest::newRow("zero") << 0ms;
        QTest::newRow("a moment ago") << -1ms;
        // A row's value must have exactly the column's type, so the hours are converted, here to
        // -3,600,000 ms.
        QTest::newRow("an hour ago") << std::chrono::milliseconds(-1h);
    }

    void sleepWithNothingToWaitForEndsAtOnce()
    {
        QFETCH(std::chrono::milliseconds, duration);
        const QList<int> timersBefore = timerDescriptors();
        bool ended = false;
        // A QCoro task runs as soon as it is called, up to its first real suspension. With nothing
        // to wait for it runs to its end inside this call.
        auto task = sleepThenMark(duration, &ended);
        // Ended without a pass of the event loop, and without a timer.
        QVERIFY(ended);
        QCOMPARE(timerDescriptors(), timersBefore);
    }

    void sleepWaitsOnOneBootClockTimerForTheWholeWait()
    {
        const QList<int> timersBefore = timerDescriptors();
        // The task has started and is suspended here, with its timer armed, though the event loop
        // has not run yet. It is kept in a variable so that the same wait can be finished below.
        auto task = sleepOnBootClock(2s);
        const auto timer = newTimer(timersBefore);
        QVERIFY(timer);
        const TimerSetting setting = settingOf(*timer);
        QCOMPARE(setting.clockId, CLOCK_BOOTTIME);
        // An interval of zero makes the timer a single shot.
        QCOMPARE(setting.interval, 0ns);
        // All of the wait in one go, give or take a busy machine's delay.
        QCOMPARE_GT(setting.remaining, 1s);
        QCOMPARE_LE(setting.remaining, 2s);

        TestSupport::runTask(std::move(task));
        // Once the wait is over its timer is closed, not merely disarmed, so repeated waits do not
        // pile up descriptors.
        QCOMPARE(timerDescriptors(), timersBefore);
    }

    void timerIsArmedOnceForALongWait()
    {
        // Long enough that waking in slices would show: the kernel holds the
        // whole wait, to be woken at its end.
        const QList<int> timersBefore = timerDescriptors();
        BootClockTimer timer;
        timer.start(10min);
        const auto fd = newTimer(timersBefore);
        QVERIFY(fd);
        const TimerSetting setting = settingOf(*fd);
        QCOMPARE(setting.clockId, CLOCK_BOOTTIME);
        QCOMPARE(setting.interval, 0ns);
        QCOMPARE_GT(setting.remaining, 9min);
        QCOMPARE_LE(setting.remaining, 10min);
        QVERIFY(timer.isActive());
    }

    void timerExpiresOnce()
    {
        BootClockTimer timer;
        QSignalSpy expired(&timer, &BootClockTimer::timeout);
        timer.start(1s);
        // The limit is far above the one second asked for, so a slow machine does not fail the
        // test; wait returns as soon as the signal comes.
        QVERIFY(expired.wait(15'000));
        QCOMPARE(expired.count(), 1);
        QVERIFY(!timer.isActive());
        // Waits longer than the timer's own second, so a timer that repeated would be caught.
        QVERIFY(!expired.wait(1500));
        QCOMPARE(expired.count(), 1);
    }

    void zeroDurationExpiresOnTheNextPass()
    {
        BootClockTimer timer;
        QSignalSpy expired(&timer, &BootClockTimer::timeout);
        timer.start(0ms);
        // start must not emit from within itself: a caller may still be setting up. The signal
        // comes only once the event loop runs, in the wait below.
        QCOMPARE(expired.count(), 0);
        QVERIFY(expired.wait(5000));
        QCOMPARE(expired.count(), 1);
    }

    void rearmingReplacesThePendingExpiry()
    {
        const QList<int> timersBefore = timerDescriptors();
        BootClockTimer timer;
        QSignalSpy expired(&timer, &BootClockTimer::timeout);
        timer.start(100ms);
        timer.start(10min);
        // Finding exactly one new timer also shows that the second start left no second descriptor
        // behind.
        const auto fd = newTimer(timersBefore);
        QVERIFY(fd);
        QCOMPARE_GT(settingOf(*fd).remaining, 9min);
        // The first start would have expired after 100 ms, well within these 600.
        QVERIFY(!expired.wait(600));
    }

    void stoppedTimerStaysSilent()
    {
        const QList<int> timersBefore = timerDescriptors();
        BootClockTimer timer;
        QSignalSpy expired(&timer, &BootClockTimer::timeout);
        timer.start(1ms);
        // No event loop runs between start and stop, so the timer object cannot have handled the
        // expiry before it is stopped.
        const auto fd = newTimer(timersBefore);
        QVERIFY(fd);
        // Expired but not yet read when it is stopped: that expiry is void.
        QVERIFY(becomesReadable(*fd, 5s));
        timer.stop();
        QVERIFY(!timer.isActive());
        QVERIFY(!expired.wait(500));
    }

    void destroyingAPendingTimerClosesItsDescriptor()
    {
        const QStringList before = openDescriptors();
        auto *timer = new BootClockTimer;
        timer->start(1h);
        // The timer takes the lowest free number and the listing's own descriptor the next one: if
        // 7 was the listing's before, 7 is now the timer and 8 the listing. The count grows by
        // one.
        QCOMPARE(openDescriptors().size(), before.size() + 1);
        delete timer;
        // With the timer's number free again the listing gets its old one back, so the names match
        // as well as the count.
        QCOMPARE(openDescriptors(), before);
    }
};

QTEST_GUILESS_MAIN(TestBootClockTimer)
#include "tst_bootclocktimer.moc"
