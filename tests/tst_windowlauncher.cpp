// The window as the tray program holds it: started when asked for, and
// followed to its end, whatever becomes of its program, so that the tray
// program goes on watching without it. The window is the real window
// program, offscreen, served a store in demo mode over a temporary home; a
// hung one is that program stopped (SIGSTOP).
#include "WindowLauncher.h"
#include "support/StoreFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int patience = 30'000;
// For the waits a test wants to run out; the defaults for the others.
constexpr std::chrono::milliseconds instant{50};

// A process's state as the kernel shows it: R, S, T (stopped), Z (ended,
// not yet reaped)…; nothing once it is gone.
QByteArray state(pid_t pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1);
}

// The activation token a process was started with.
QByteArray startedWithToken(pid_t pid)
{
    QFile environment(u"/proc/%1/environ"_s.arg(pid));
    if (!environment.open(QIODevice::ReadOnly))
        return "(gone)";
    for (const QByteArray &entry : environment.readAll().split('\0')) {
        if (entry.startsWith("XDG_ACTIVATION_TOKEN="))
            return entry.mid(entry.indexOf('=') + 1);
    }
    return "(none)";
}

// The window program at `path`, held as the tray program holds its own.
WindowStart::HeldProgram held(const QString &path)
{
    return WindowStart::HeldProgram(QFile::encodeName(path).toStdString());
}

// The processes this one started that have not ended.
QList<pid_t> runningChildren()
{
    QList<pid_t> pids;
    QFile list(u"/proc/self/task/%1/children"_s.arg(::getpid()));
    if (!list.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray &word : list.readAll().split(' ')) {
        const pid_t pid = word.trimmed().toInt();
        if (pid > 0 && !state(pid).isEmpty() && state(pid) != "Z")
            pids.append(pid);
    }
    return pids;
}

} // namespace

class TestWindowLauncher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aWindowThatCannotStartIsHeardOf_data();
    void aWindowThatCannotStartIsHeardOf();
    void noWindowOpensOnceTheProgramEnds();
    void aWindowThatDoesNotDrawIsNotWaitedFor();
    void aWindowThatDoesNotAnswerIsReplaced_data();
    void aWindowThatDoesNotAnswerIsReplaced();
    void aWindowOnItsWayAnswersWithItsFirstFrame_data();
    void aWindowOnItsWayAnswersWithItsFirstFrame();
    void aRequestMadeBeforeTheWindowListensReachesIt_data();
    void aRequestMadeBeforeTheWindowListensReachesIt();

private:
    QTemporaryDir m_home;
    // The window program, stopped by itself before it has loaded anything:
    // one that hangs before its first frame.
    QString m_stoppedWindow;
    StoreFixture::Home m_store;
};

void TestWindowLauncher::initTestCase()
{
    QVERIFY(m_home.isValid());
    // The windows keep their preferences here, not in the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(u"config"_s)));
    QVERIFY(QDir(m_home.path()).mkdir(u"runtime"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home.filePath(u"runtime"_s)));

    m_stoppedWindow = m_home.filePath(u"stopped-window"_s);
    QFile script(m_stoppedWindow);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nkill -STOP $$\nexec '" TOVRIN_WINDOW "' \"$@\"\n");
    QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
}

void TestWindowLauncher::aWindowThatCannotStartIsHeardOf_data()
{
    QTest::addColumn<bool>("there"); // as a file that is not executable

    // A broken install.
    QTest::newRow("missing") << false;
    QTest::newRow("not executable") << true;
}

void TestWindowLauncher::aWindowThatCannotStartIsHeardOf()
{
    QFETCH(bool, there);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(u"tovrin-window"_s);
    if (there) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
    }

    // As the tray program does: it asks for its first window before it has
    // made what listens for the window's end.
    WindowLauncher launcher(held(path));
    launcher.show();
    QSignalSpy ended(&launcher, &WindowLauncher::windowEnded);
    QVERIFY(ended.wait(patience));
    QCOMPARE(ended.count(), 1);
    QVERIFY(!launcher.isOpen());

    // Asked again later, the same.
    launcher.show();
    QVERIFY(ended.wait(patience));
    QCOMPARE(ended.count(), 2);
}

// Quitting waits some seconds for gh runs to stop; the tray menu or an
// alert's click meanwhile opens nothing.
void TestWindowLauncher::noWindowOpensOnceTheProgramEnds()
{
    WindowLauncher launcher(held(m_stoppedWindow));
    launcher.end();
    launcher.show();
    QVERIFY(!launcher.isOpen());
    QCOMPARE(runningChildren(), QList<pid_t>{});
}

void TestWindowLauncher::aWindowThatDoesNotDrawIsNotWaitedFor()
{
    const std::unique_ptr<AppStore> store = m_store.store({u"--demo"_s});
    WindowLauncher launcher(held(m_stoppedWindow), {.firstFrame = instant});
    launcher.serve(store.get());
    QSignalSpy overdue(&launcher, &WindowLauncher::windowOverdue);
    QSignalSpy shown(&launcher, &WindowLauncher::windowShown);
    QSignalSpy ended(&launcher, &WindowLauncher::windowEnded);
    launcher.show();
    QVERIFY(overdue.wait(patience));
    QCOMPARE(shown.count(), 0);

    // Only overdue, not given up: once it goes on, it shows.
    const QList<pid_t> windows = runningChildren();
    QCOMPARE(windows.size(), 1);
    QVERIFY(launcher.isOpen());
    QTRY_COMPARE_WITH_TIMEOUT(state(windows.front()), "T", patience);
    ::kill(windows.front(), SIGCONT);
    QVERIFY(shown.wait(patience));
    QCOMPARE(runningChildren(), windows);
    QCOMPARE(overdue.count(), 1);
    QCOMPARE(ended.count(), 0);
}

void TestWindowLauncher::aWindowThatDoesNotAnswerIsReplaced_data()
{
    QTest::addColumn<bool>("hung"); // stopped once it has shown
    QTest::addColumn<std::chrono::milliseconds>("answer");
    // The asking launch's. A window that answers would end that launch's
    // feedback with it, which the offscreen platform does not take.
    QTest::addColumn<QString>("token");

    QTest::newRow("answering") << false << WindowPatience().answer << QString();
    QTest::newRow("hung") << true << instant << u"launch-2"_s;
}

void TestWindowLauncher::aWindowThatDoesNotAnswerIsReplaced()
{
    QFETCH(bool, hung);
    QFETCH(std::chrono::milliseconds, answer);
    QFETCH(QString, token);
    const std::unique_ptr<AppStore> store = m_store.store({u"--demo"_s});
    WindowLauncher launcher(held(QStringLiteral(TOVRIN_WINDOW)), {.answer = answer});
    launcher.serve(store.get());
    QSignalSpy shown(&launcher, &WindowLauncher::windowShown);
    QSignalSpy ended(&launcher, &WindowLauncher::windowEnded);
    launcher.show();
    QVERIFY(shown.wait(patience));
    const QList<pid_t> first = runningChildren();
    QCOMPARE(first.size(), 1);
    if (hung) {
        ::kill(first.front(), SIGSTOP);
        QTRY_COMPARE_WITH_TIMEOUT(state(first.front()), "T", patience);
    }

    // Asked for again, as by a second launch.
    launcher.show(token);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 2, patience);
    QVERIFY(launcher.isOpen());
    if (!hung) {
        QCOMPARE(runningChildren(), first);
        QCOMPARE(ended.count(), 0);
        return;
    }
    // Ended and reaped; the new window has the request's token.
    QCOMPARE(ended.count(), 1);
    QCOMPARE(state(first.front()), QByteArray());
    const QList<pid_t> next = runningChildren();
    QCOMPARE(next.size(), 1);
    QCOMPARE(startedWithToken(next.front()), token.toUtf8());
}

void TestWindowLauncher::aWindowOnItsWayAnswersWithItsFirstFrame_data()
{
    QTest::addColumn<bool>("stopped"); // before it loads anything
    QTest::addColumn<std::chrono::milliseconds>("firstFrame");
    QTest::addColumn<bool>("replaced");

    // Asked for while it loads: its first frame is its answer.
    QTest::newRow("loading") << false << WindowPatience().firstFrame << false;
    // Asked for once it is overdue: it hangs.
    QTest::newRow("hung before drawing") << true << instant << true;
}

void TestWindowLauncher::aWindowOnItsWayAnswersWithItsFirstFrame()
{
    QFETCH(bool, stopped);
    QFETCH(std::chrono::milliseconds, firstFrame);
    QFETCH(bool, replaced);
    const std::unique_ptr<AppStore> store = m_store.store({u"--demo"_s});
    WindowLauncher launcher(held(stopped ? m_stoppedWindow : QStringLiteral(TOVRIN_WINDOW)),
                            {.firstFrame = firstFrame, .answer = instant});
    launcher.serve(store.get());
    QSignalSpy overdue(&launcher, &WindowLauncher::windowOverdue);
    QSignalSpy shown(&launcher, &WindowLauncher::windowShown);
    QSignalSpy ended(&launcher, &WindowLauncher::windowEnded);
    launcher.show();
    const QList<pid_t> first = runningChildren();
    QCOMPARE(first.size(), 1);
    if (stopped) {
        QVERIFY(overdue.wait(patience));
        QTRY_COMPARE_WITH_TIMEOUT(state(first.front()), "T", patience);
    }

    launcher.show(u"launch-2"_s);
    if (!replaced) {
        QVERIFY(shown.wait(patience));
        QCOMPARE(runningChildren(), first);
        QCOMPARE(ended.count(), 0);
        return;
    }
    QVERIFY(ended.wait(patience));
    QCOMPARE(state(first.front()), QByteArray());
    QVERIFY(launcher.isOpen());
    const QList<pid_t> next = runningChildren();
    QCOMPARE(next.size(), 1);
    QVERIFY(next != first);
}

void TestWindowLauncher::aRequestMadeBeforeTheWindowListensReachesIt_data()
{
    QTest::addColumn<bool>("replaced");

    QTest::newRow("the window asked") << false;
    // It hangs before it answers, and the launch asks again without a
    // token: the window that takes its place hears the first.
    QTest::newRow("the window in its place") << true;
}

void TestWindowLauncher::aRequestMadeBeforeTheWindowListensReachesIt()
{
    QFETCH(bool, replaced);
    // Asked for, as by a second launch, while the window has not loaded
    // anything yet, its link least of all: what is sent over the link then
    // is lost, and the launch's token with it.
    const std::unique_ptr<AppStore> store = m_store.store({u"--demo"_s});
    WindowLauncher launcher(held(m_stoppedWindow),
                            replaced ? WindowPatience{.firstFrame = instant, .answer = instant} : WindowPatience{});
    launcher.serve(store.get());
    QSignalSpy shown(&launcher, &WindowLauncher::windowShown);
    QSignalSpy ended(&launcher, &WindowLauncher::windowEnded);
    launcher.show();
    const QList<pid_t> first = runningChildren();
    QCOMPARE(first.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(state(first.front()), "T", patience);
    launcher.show(u"launch-2"_s);
    QList<pid_t> asked = first;
    if (replaced) {
        launcher.show();
        QVERIFY(ended.wait(patience));
        QTRY_COMPARE_WITH_TIMEOUT(runningChildren().size(), 1, patience);
        asked = runningChildren();
        QVERIFY(asked != first);
        QTRY_COMPARE_WITH_TIMEOUT(state(asked.front()), "T", patience);
    }
    ::kill(asked.front(), SIGCONT);

    // It answers with its first frame, then answers the request, asked again.
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 2, patience);
    QCOMPARE(runningChildren(), asked);
}

QTEST_GUILESS_MAIN(TestWindowLauncher)
#include "tst_windowlauncher.moc"
