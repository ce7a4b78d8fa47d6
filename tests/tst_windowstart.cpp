// How the window's program is started and held: what it is handed (its
// environment, its end of the link and nothing else) and how the tray
// program learns that it ended. The window is a real child process here, a
// small stand-in that answers on its link.
#include "WindowProcess.h"
#include "WindowStart.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int patience = 10000;

std::string valueOf(const std::vector<std::string> &entries, const std::string &name)
{
    for (const std::string &entry : entries) {
        if (entry.starts_with(name + '='))
            return entry.substr(name.size() + 1);
    }
    return "(unset)";
}

// The stand-in window, started as the tray program starts the window, with
// this side of its link.
struct Child {
    std::unique_ptr<WindowProcess> process;
    std::unique_ptr<QLocalSocket> link;
    pid_t pid = -1;
};

Child startChild(WindowProcess::Watch watch = WindowProcess::Watch::Descriptor)
{
    const auto started = WindowStart::start(LINKED_CHILD, WindowStart::currentEnvironment());
    if (!started)
        return {};
    Child child{std::make_unique<WindowProcess>(started->pid, watch), std::make_unique<QLocalSocket>(), started->pid};
    child.link->setSocketDescriptor(started->link);
    return child;
}

// Sends one command over the link and waits for the one-line answer.
QByteArray ask(const Child &child, const QByteArray &command)
{
    QLocalSocket *link = child.link.get();
    link->write(command + '\n');
    if (!QTest::qWaitFor([link] { return link->canReadLine(); }, patience))
        return "(no answer)";
    return link->readLine().trimmed();
}

bool running(pid_t pid)
{
    return ::kill(pid, 0) == 0;
}

} // namespace

class TestWindowStart : public QObject
{
    Q_OBJECT

private slots:
    void environment_data();
    void environment();
    void parse_data();
    void parse();
    void theWindowHoldsItsLinkAndNothingElse();
    void endingIsReported_data();
    void endingIsReported();
    void stopEndsAProgramThatWillNot_data();
    void stopEndsAProgramThatWillNot();
    void killEndsAProgramAtOnce_data();
    void killEndsAProgramAtOnce();
    void aMissingProgramIsAnError();
    void whatAHeldProgramRuns_data();
    void whatAHeldProgramRuns();
    void onlyOwnChildrenAreTakenOn();
};

void TestWindowStart::environment_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("inheritedToken");
    QTest::addColumn<QString>("userTunables");
    QTest::addColumn<QString>("expectedToken");
    QTest::addColumn<QString>("tunablesEnd");

    QTest::newRow("a launch's token") << u"launch-1"_s << QString() << QString() << u"launch-1"_s << u"hugetlb=1"_s;
    // The program's own token went to its first window: none other reuses it.
    QTest::newRow("no token: an inherited one goes")
        << QString() << u"stale"_s << QString() << u"(unset)"_s << u"hugetlb=1"_s;
    QTest::newRow("a token replaces an inherited one")
        << u"launch-2"_s << u"stale"_s << QString() << u"launch-2"_s << u"hugetlb=1"_s;
    // Read left to right, the last setting of a tunable counts.
    QTest::newRow("the user's tunables come last")
        << QString() << QString() << u"glibc.malloc.arena_max=4"_s << u"(unset)"_s << u":glibc.malloc.arena_max=4"_s;
}

void TestWindowStart::environment()
{
    QFETCH(QString, token);
    QFETCH(QString, inheritedToken);
    QFETCH(QString, userTunables);
    QFETCH(QString, expectedToken);
    QFETCH(QString, tunablesEnd);

    std::vector<std::string> inherited{"HOME=/home/someone", "TOVRIN_STARTED_WINDOW=12:5",
                                       "SESSION_MANAGER=local/host:@/tmp/.ICE-unix/1,unix/host:/tmp/.ICE-unix/1"};
    for (const char *name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        if (!inheritedToken.isEmpty())
            inherited.push_back(name + ("=" + inheritedToken.toStdString()));
    }
    if (!userTunables.isEmpty())
        inherited.push_back("GLIBC_TUNABLES=" + userTunables.toStdString());

    const std::vector<std::string> environment = WindowStart::environment(inherited, token.toStdString());

    QCOMPARE(valueOf(environment, "HOME"), "/home/someone");
    // What the launcher handed the tray program is for it alone.
    QCOMPARE(valueOf(environment, "TOVRIN_STARTED_WINDOW"), "(unset)");
    // The window never registers with the X11 session manager.
    QCOMPARE(valueOf(environment, "SESSION_MANAGER"), "(unset)");
    for (const char *name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
        QCOMPARE(QString::fromStdString(valueOf(environment, name)), expectedToken);
    QCOMPARE(std::ranges::count_if(environment,
                                   [](const std::string &entry) { return entry.starts_with("GLIBC_TUNABLES="); }),
             1);
    const QString tunables = QString::fromStdString(valueOf(environment, "GLIBC_TUNABLES"));
    QVERIFY2(tunables.startsWith(u"glibc.malloc.arena_max=1:"_s), qPrintable(tunables));
    QVERIFY2(tunables.endsWith(tunablesEnd), qPrintable(tunables));
    // Every entry is a name=value pair of glibc's malloc: one glibc does not
    // know is ignored without a word.
    for (const QString &entry : tunables.split(u':'))
        QVERIFY2(entry.startsWith(u"glibc.malloc."_s) && entry.count(u'=') == 1, qPrintable(entry));
}

void TestWindowStart::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("link");

    QTest::newRow("as handed on") << u"4242:7"_s << true << 4242 << 7;
    QTest::newRow("empty") << QString() << false << 0 << 0;
    QTest::newRow("no descriptor") << u"4242"_s << false << 0 << 0;
    QTest::newRow("no pid") << u":7"_s << false << 0 << 0;
    QTest::newRow("words") << u"pid:7"_s << false << 0 << 0;
    QTest::newRow("a negative pid, a process group") << u"-1:7"_s << false << 0 << 0;
    QTest::newRow("pid zero, this group") << u"0:7"_s << false << 0 << 0;
    QTest::newRow("a negative descriptor") << u"4242:-3"_s << false << 0 << 0;
    QTest::newRow("trailing text") << u"4242:7x"_s << false << 0 << 0;
    QTest::newRow("too large") << u"99999999999999999999:7"_s << false << 0 << 0;
}

void TestWindowStart::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, pid);
    QFETCH(int, link);

    const auto started = WindowStart::parse(text.toStdString());
    QCOMPARE(started.has_value(), valid);
    if (!valid)
        return;
    QCOMPARE(started->pid, pid);
    QCOMPARE(started->link, link);
    QCOMPARE(QString::fromStdString(WindowStart::format(*started)), text);
}

void TestWindowStart::theWindowHoldsItsLinkAndNothingElse()
{
    // A descriptor this process holds without close-on-exec is not handed on
    // either: the window gets the standard three and its link.
    const int stray = ::open("/dev/null", O_RDONLY);
    QVERIFY(stray >= 0);
    const Child child = startChild();
    ::close(stray);
    QVERIFY(child.process);

    QCOMPARE(ask(child, "echo over the link"), "over the link");
    QCOMPARE(ask(child, "fds"), "0 1 2 3");
}

void TestWindowStart::endingIsReported_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<WindowProcess::Watch>("watch");

    for (const auto &[name, watch] :
         {std::pair{"", WindowProcess::Watch::Descriptor}, std::pair{", polling", WindowProcess::Watch::Polling}}) {
        QTest::addRow("closed%s", name) << QByteArray("exit 0") << false << watch;
        QTest::addRow("failed%s", name) << QByteArray("exit 3") << true << watch;
    }
}

void TestWindowStart::endingIsReported()
{
    QFETCH(QByteArray, command);
    QFETCH(bool, crashed);
    QFETCH(WindowProcess::Watch, watch);

    const Child child = startChild(watch);
    QVERIFY(child.process);
    QSignalSpy ended(child.process.get(), &WindowProcess::ended);
    child.link->write(command + '\n');
    QVERIFY(ended.wait(patience));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.constFirst().constFirst().toBool(), crashed);
}

void TestWindowStart::stopEndsAProgramThatWillNot_data()
{
    QTest::addColumn<WindowProcess::Watch>("watch");

    QTest::newRow("descriptor") << WindowProcess::Watch::Descriptor;
    QTest::newRow("polling") << WindowProcess::Watch::Polling;
}

void TestWindowStart::stopEndsAProgramThatWillNot()
{
    QFETCH(WindowProcess::Watch, watch);

    const Child child = startChild(watch);
    QVERIFY(child.process);
    QSignalSpy ended(child.process.get(), &WindowProcess::ended);
    QCOMPARE(ask(child, "echo ready"), "ready");
    child.link->write("hang\n");
    QVERIFY(child.link->waitForBytesWritten(patience));

    child.process->stop(std::chrono::seconds(5));
    // Ended and reaped: the pid names no process, not even a zombie.
    QVERIFY(!running(child.pid));
    QCoreApplication::processEvents();
    QCOMPARE(ended.count(), 0);
}

void TestWindowStart::killEndsAProgramAtOnce_data()
{
    stopEndsAProgramThatWillNot_data();
}

void TestWindowStart::killEndsAProgramAtOnce()
{
    QFETCH(WindowProcess::Watch, watch);

    const Child child = startChild(watch);
    QVERIFY(child.process);
    QSignalSpy ended(child.process.get(), &WindowProcess::ended);
    QCOMPARE(ask(child, "echo ready"), "ready");
    // Stopped, it would not even act on SIGTERM.
    ::kill(child.pid, SIGSTOP);

    child.process->kill();
    QVERIFY(ended.wait(patience));
    QCOMPARE(ended.count(), 1);
    // Ended as asked, not crashed; and reaped.
    QCOMPARE(ended.constFirst().constFirst().toBool(), false);
    QVERIFY(!running(child.pid));
}

void TestWindowStart::aMissingProgramIsAnError()
{
    errno = 0;
    const auto started = WindowStart::start("/nonexistent/tovrin-window", WindowStart::currentEnvironment());
    QVERIFY(!started);
    QCOMPARE(errno, ENOENT);
}

void TestWindowStart::whatAHeldProgramRuns_data()
{
    QTest::addColumn<bool>("thereWhenHeld");

    // An upgrade renames a new file over the old one, which may not speak
    // the link of the program that holds it: the held file runs.
    QTest::newRow("replaced after it was held") << true;
    // Nothing to hold: whatever the path names when the window starts runs.
    QTest::newRow("put there after") << false;
}

void TestWindowStart::whatAHeldProgramRuns()
{
    QFETCH(bool, thereWhenHeld);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(u"tovrin-window"_s);
    // The newer program tells itself apart by the name it runs under.
    const QString newer = folder.filePath(u"tovrin-window.new"_s);
    QFile script(newer);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec '" LINKED_CHILD "' \"$@\"\n");
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));

    if (thereWhenHeld)
        QVERIFY(QFile::copy(QFile::decodeName(LINKED_CHILD), path));
    const WindowStart::HeldProgram program(QFile::encodeName(path).toStdString());
    QCOMPARE(::rename(QFile::encodeName(newer).constData(), QFile::encodeName(path).constData()), 0);

    const auto started = WindowStart::start(program, WindowStart::currentEnvironment());
    QVERIFY(started);
    Child child{std::make_unique<WindowProcess>(started->pid), std::make_unique<QLocalSocket>(), started->pid};
    child.link->setSocketDescriptor(started->link);
    QCOMPARE(ask(child, "name"), thereWhenHeld ? QFile::encodeName(path) : QByteArray(LINKED_CHILD));
    // Without this process's hold on the file.
    QCOMPARE(ask(child, "fds"), "0 1 2 3");
}

void TestWindowStart::onlyOwnChildrenAreTakenOn()
{
    const auto started = WindowStart::start(LINKED_CHILD, WindowStart::currentEnvironment());
    QVERIFY(started);
    QVERIFY(WindowStart::isOwnChild(*started));

    // Not a child: this process, its parent; not a socket: a file.
    QVERIFY(!WindowStart::isOwnChild({.pid = ::getpid(), .link = started->link}));
    QVERIFY(!WindowStart::isOwnChild({.pid = ::getppid(), .link = started->link}));
    const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    QVERIFY(!WindowStart::isOwnChild({.pid = started->pid, .link = file}));
    ::close(file);

    // A window killed counts as crashed.
    ::close(started->link);
    WindowProcess child(started->pid);
    QSignalSpy ended(&child, &WindowProcess::ended);
    ::kill(started->pid, SIGKILL);
    QVERIFY(ended.wait(patience));
    QCOMPARE(ended.constFirst().constFirst().toBool(), true);
}

QTEST_GUILESS_MAIN(TestWindowStart)
#include "tst_windowstart.moc"
