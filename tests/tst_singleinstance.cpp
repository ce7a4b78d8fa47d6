#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using Claim = SingleInstance::Claim;

namespace {

const QString askedToShow = u"Tovrin is already running; it has been asked to show its window."_s;
const QString runningElsewhere = u"Tovrin is already running for this user."_s;
constexpr uid_t anotherUser = 65534; // nobody

// A line on standard output, at once: the test reads it as it comes.
void say(const char *line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// Another copy in a process of its own: `--hold RUNTIME LEDGER` claims, says
// "granted", then says "shown" for every show request until it is killed,
// followed by the request's activation token if it has one. A line on its
// input makes it quit as the program does when its window is slow to stop:
// it leaves, says "stuck", answers nothing for a while, then ends.
int holdInstance(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    SingleInstance instance(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QObject::connect(&instance, &SingleInstance::activationRequested, [](const QString &activationToken) {
        const QByteArray said =
            activationToken.isEmpty() ? QByteArray("shown\n") : "shown " + activationToken.toUtf8() + '\n';
        say(said.constData());
    });
    if (instance.claim() != Claim::granted)
        return 1;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &instance, [&instance, &input] {
        input.setEnabled(false);
        instance.leave();
        say("stuck\n");
        std::this_thread::sleep_for(std::chrono::seconds(6));
        // Requests that came meanwhile are answered before it ends.
        QTimer::singleShot(500, &QCoreApplication::quit);
    });
    say("granted\n");
    return QCoreApplication::exec();
}

// A launch in a process of its own: `--claim RUNTIME LEDGER PATIENCE_MS`
// claims, then says "granted", or why not. Granted, it stays as the running
// copy and says "shown" for every show request until it is killed.
int claimInstance(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    SingleInstance instance(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    instance.setLeavingPatience(std::chrono::milliseconds(std::atoi(argv[4])));
    QObject::connect(&instance, &SingleInstance::activationRequested, [] { say("shown\n"); });
    if (instance.claim() != Claim::granted) {
        say(qPrintable(instance.refusal() + u'\n'));
        return 0;
    }
    say("granted\n");
    return QCoreApplication::exec();
}

// Ends a launch that may have stayed as the running copy.
void end(QProcess &launch)
{
    if (launch.state() == QProcess::NotRunning)
        return;
    launch.kill();
    QVERIFY(launch.waitForFinished(30'000));
}

int permissions(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void makesItsFoldersPrivate();
    void secondCopyIsTurnedAway_data();
    void secondCopyIsTurnedAway();
    void leftoverLockFileDoesNotBlock_data();
    void leftoverLockFileDoesNotBlock();
    void lockHeldByAnotherProcessUntilItEnds();
    void activationTokenReachesTheRunningCopy_data();
    void activationTokenReachesTheRunningCopy();
    void bareShowRequestIsAnswered();
    void checkRequestIsAnswered_data();
    void checkRequestIsAnswered();
    void socketThatCannotBeMadeIsReported();
    void launchWaitsForALeavingCopy_data();
    void launchWaitsForALeavingCopy();
    void launchesWaitingTogetherLeaveOneCopy();
    void launchWaitsForACopyStuckEnding();
    void launchThatGetsNoAnswer_data();
    void launchThatGetsNoAnswer();
    void lockIsNotInheritedByChildren();
    void unsafeRuntimeFolderIsRefused_data();
    void unsafeRuntimeFolderIsRefused();
    void programSaysWhyItLeaves_data();
    void programSaysWhyItLeaves();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_runtime; // not made yet: the instance makes it
    QString m_ledger; // neither it nor its parent is made yet
};

void TestSingleInstance::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_runtime = m_folder->filePath(u"run"_s);
    m_ledger = m_folder->filePath(u"data/CorvaneNext"_s);
}

void TestSingleInstance::makesItsFoldersPrivate()
{
    SingleInstance instance(m_runtime, m_ledger);
    QCOMPARE(instance.claim(), Claim::granted);
    QCOMPARE(permissions(m_runtime), 0700);
    QCOMPARE(permissions(m_ledger), 0700);
    QCOMPARE(permissions(m_ledger + u"/tovrin.lock"_s), 0600);
    const int socket = permissions(m_runtime + u"/tovrin.socket"_s);
    QVERIFY(socket > 0);
    QCOMPARE(socket & 077, 0);
}

void TestSingleInstance::secondCopyIsTurnedAway_data()
{
    QTest::addColumn<QString>("firstRuntime");
    QTest::addColumn<bool>("withLedger");
    QTest::addColumn<SingleInstance::Ask>("ask");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("shown");

    const auto show = SingleInstance::Ask::showWindow;
    QTest::newRow("same folders") << u"run"_s << true << show << askedToShow << 1;
    // Another session: the copies cannot talk, but they share the record.
    QTest::newRow("another runtime folder, same ledger") << u"elsewhere"_s << true << show << runningElsewhere << 0;
    QTest::newRow("no ledger folder: the runtime folder is locked") << u"run"_s << false << show << askedToShow << 1;
    QTest::newRow("started in the background: no window")
        << u"run"_s << true << SingleInstance::Ask::nothing << runningElsewhere << 0;
}

void TestSingleInstance::secondCopyIsTurnedAway()
{
    QFETCH(QString, firstRuntime);
    QFETCH(bool, withLedger);
    QFETCH(SingleInstance::Ask, ask);
    QFETCH(QString, refusal);
    QFETCH(int, shown);
    const QString ledger = withLedger ? m_ledger : QString();

    SingleInstance first(m_folder->filePath(firstRuntime), ledger);
    QCOMPARE(first.claim(), Claim::granted);
    QSignalSpy asked(&first, &SingleInstance::activationRequested);

    // A second lock on the same file conflicts even within one process. The
    // first copy cannot answer while the second waits in the same thread:
    // the second gives up on the answer at once.
    SingleInstance second(m_runtime, ledger);
    second.setLeavingPatience(std::chrono::milliseconds::zero());
    QCOMPARE(second.claim({}, ask), Claim::alreadyRunning);
    QCOMPARE(second.refusal(), refusal);
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), shown, 10'000);
}

void TestSingleInstance::leftoverLockFileDoesNotBlock_data()
{
    QTest::addColumn<bool>("withLedger");
    QTest::addColumn<QByteArray>("content");

    // What a crash, a full disk or another program may leave behind; an old
    // process-id lock naming a live process (here the init process) included.
    for (const bool withLedger : {true, false}) {
        const char *place = withLedger ? "ledger folder" : "runtime folder";
        QTest::addRow("%s: empty", place) << withLedger << QByteArray();
        QTest::addRow("%s: garbage", place) << withLedger << QByteArray("\xff\x00garbage\n", 10);
        QTest::addRow("%s: live process id", place) << withLedger << QByteArray("1\nTovrin\nhost\n");
    }
}

void TestSingleInstance::leftoverLockFileDoesNotBlock()
{
    QFETCH(bool, withLedger);
    QFETCH(QByteArray, content);
    const QString lockFolder = withLedger ? m_ledger : m_runtime;
    QVERIFY(QDir().mkpath(lockFolder));
    QVERIFY(QFile::setPermissions(lockFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    writeFile(lockFolder + u"/tovrin.lock"_s, content);

    SingleInstance instance(m_runtime, withLedger ? m_ledger : QString());
    QCOMPARE(instance.claim(), Claim::granted);
}

void TestSingleInstance::lockHeldByAnotherProcessUntilItEnds()
{
    QProcess holder;
    QByteArray said;
    connect(&holder, &QProcess::readyReadStandardOutput, this, [&] { said += holder.readAllStandardOutput(); });
    holder.start(QCoreApplication::applicationFilePath(), {u"--hold"_s, m_folder->filePath(u"elsewhere"_s), m_ledger});
    QTRY_COMPARE_WITH_TIMEOUT(said, "granted\n", 30'000);

    SingleInstance second(m_runtime, m_ledger);
    QCOMPARE(second.claim(), Claim::alreadyRunning);
    QCOMPARE(second.refusal(), runningElsewhere);

    // Now with the holder's own runtime folder: it is asked to show its window.
    SingleInstance third(m_folder->filePath(u"elsewhere"_s), m_ledger);
    QCOMPARE(third.claim(), Claim::alreadyRunning);
    QCOMPARE(third.refusal(), askedToShow);
    QTRY_COMPARE_WITH_TIMEOUT(said, "granted\nshown\n", 30'000);

    // A holder that is killed leaves its lock file, but not its lock.
    holder.kill();
    QVERIFY(holder.waitForFinished(30'000));
    QVERIFY(QFile::exists(m_ledger + u"/tovrin.lock"_s));
    SingleInstance next(m_runtime, m_ledger);
    QCOMPARE(next.claim(), Claim::granted);
}

void TestSingleInstance::activationTokenReachesTheRunningCopy_data()
{
    QTest::addColumn<QString>("token"); // the second launch's
    QTest::addColumn<QByteArray>("said"); // by the running copy

    QTest::newRow("none") << QString() << QByteArray("shown\n");
    QTest::newRow("a desktop's token") << u"kwin-4f2a_9c"_s << QByteArray("shown kwin-4f2a_9c\n");
    QTest::newRow("spaces and any script") << u"launch 7 · ✓"_s << "shown " + u"launch 7 · ✓"_s.toUtf8() + '\n';
    // Not one line, or far too long: no token a desktop would accept.
    QTest::newRow("two lines") << u"first\nsecond"_s << QByteArray("shown\n");
    QTest::newRow("too long") << QString(5000, u'x') << QByteArray("shown\n");
}

void TestSingleInstance::activationTokenReachesTheRunningCopy()
{
    QFETCH(QString, token);
    QFETCH(QByteArray, said);
    QProcess holder;
    QByteArray heard;
    connect(&holder, &QProcess::readyReadStandardOutput, this, [&] { heard += holder.readAllStandardOutput(); });
    holder.start(QCoreApplication::applicationFilePath(), {u"--hold"_s, m_runtime, m_ledger});
    QTRY_COMPARE_WITH_TIMEOUT(heard, "granted\n", 30'000);

    SingleInstance second(m_runtime, m_ledger);
    QCOMPARE(second.claim(token), Claim::alreadyRunning);
    QCOMPARE(second.refusal(), askedToShow);
    QTRY_COMPARE_WITH_TIMEOUT(heard, "granted\n" + said, 30'000);
    holder.kill();
    QVERIFY(holder.waitForFinished(30'000));
}

void TestSingleInstance::bareShowRequestIsAnswered()
{
    // A launch by a copy from before activation tokens says "show" alone.
    SingleInstance running(m_runtime, m_ledger);
    QCOMPARE(running.claim(), Claim::granted);
    QSignalSpy asked(&running, &SingleInstance::activationRequested);
    QLocalSocket older;
    older.connectToServer(m_runtime + u"/tovrin.socket"_s);
    QVERIFY(older.waitForConnected(30'000));
    older.write("show\n");
    older.disconnectFromServer();
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 30'000);
    QCOMPARE(asked.front().front().toString(), QString());
}

void TestSingleInstance::checkRequestIsAnswered_data()
{
    QTest::addColumn<bool>("leaving");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("running") << false << QByteArray("running\n");
    QTest::newRow("leaving") << true << QByteArray("leaving\n");
}

// A launch that starts the program in the background asks only whether a
// copy runs; the copy says so and shows nothing.
void TestSingleInstance::checkRequestIsAnswered()
{
    QFETCH(bool, leaving);
    QFETCH(QByteArray, answer);
    SingleInstance running(m_runtime, m_ledger);
    QCOMPARE(running.claim(), Claim::granted);
    if (leaving)
        running.leave();
    QSignalSpy asked(&running, &SingleInstance::activationRequested);
    QLocalSocket launch;
    launch.connectToServer(m_runtime + u"/tovrin.socket"_s);
    QVERIFY(launch.waitForConnected(30'000));
    launch.write("check\n\n");
    // Answered from this event loop, then hung up.
    QByteArray heard;
    QTRY_VERIFY_WITH_TIMEOUT((heard += launch.readAll(), launch.state() == QLocalSocket::UnconnectedState), 30'000);
    heard += launch.readAll();
    QCOMPARE(heard, answer);
    QCOMPARE(asked.count(), 0);
}

void TestSingleInstance::socketThatCannotBeMadeIsReported()
{
    // A socket's path holds at most 107 bytes; this folder leaves no room.
    const QString runtime = m_folder->filePath(QString(120, u'r'));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^Tovrin cannot listen on .*: launching it again will not bring its "
                                            "window forward\\.$"_s));
    SingleInstance first(runtime, m_ledger);
    QCOMPARE(first.claim(), Claim::granted);

    // The lock still keeps a second copy out, though it cannot reach this one.
    SingleInstance second(runtime, m_ledger);
    QCOMPARE(second.claim(), Claim::alreadyRunning);
    QCOMPARE(second.refusal(), runningElsewhere);
}

void TestSingleInstance::launchWaitsForALeavingCopy_data()
{
    QTest::addColumn<bool>("ends"); // the leaving copy ends while the launch waits
    QTest::addColumn<QByteArray>("outcome");

    QTest::newRow("copy ends") << true << QByteArray("granted\n");
    QTest::newRow("copy hangs") << false << QByteArray("Tovrin cannot start: its previous copy has not ended yet.\n");
}

void TestSingleInstance::launchWaitsForALeavingCopy()
{
    QFETCH(bool, ends);
    QFETCH(QByteArray, outcome);
    std::optional<SingleInstance> leaving(std::in_place, m_runtime, m_ledger);
    QCOMPARE(leaving->claim(), Claim::granted);
    QSignalSpy asked(&*leaving, &SingleInstance::activationRequested);
    leaving->leave();

    QProcess launch;
    launch.start(QCoreApplication::applicationFilePath(),
                 {u"--claim"_s, m_runtime, m_ledger, QString::number(ends ? 30'000 : 1'000)});
    // Answered from this event loop: the launch learns the copy is leaving.
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += launch.readAllStandardError()).contains("waiting for its previous copy"), 30'000);
    if (ends)
        leaving.reset();
    QByteArray outcomeSaid;
    QTRY_VERIFY_WITH_TIMEOUT((outcomeSaid += launch.readAllStandardOutput()).endsWith('\n'), 30'000);
    QCOMPARE(outcomeSaid, outcome);
    // A copy that is leaving shows no window.
    QCOMPARE(asked.count(), 0);
    end(launch);
}

void TestSingleInstance::launchesWaitingTogetherLeaveOneCopy()
{
    std::optional<SingleInstance> leaving(std::in_place, m_runtime, m_ledger);
    QCOMPARE(leaving->claim(), Claim::granted);
    leaving->leave();
    std::array<QProcess, 2> launches;
    std::array<QByteArray, 2> said;
    for (QProcess &launch : launches) {
        launch.setProcessChannelMode(QProcess::MergedChannels);
        // Patient beyond this test's own limits: the one that does not take
        // the lock learns of the other copy by asking again, not by giving up.
        launch.start(QCoreApplication::applicationFilePath(), {u"--claim"_s, m_runtime, m_ledger, u"120000"_s});
    }
    const auto hear = [&] {
        for (size_t i = 0; i < launches.size(); ++i)
            said[i] += launches[i].readAll();
    };
    const QByteArray waiting = "Tovrin is waiting for its previous copy to end.\n";
    QTRY_VERIFY_WITH_TIMEOUT((hear(), said[0] == waiting && said[1] == waiting), 30'000);

    // One takes the lock; the other, asking again, finds that one running.
    leaving.reset();
    QTRY_VERIFY_WITH_TIMEOUT((hear(), said[0].count('\n') + said[1].count('\n') == 5), 30'000);
    const size_t first = said[0].contains("granted") ? 0 : 1;
    QCOMPARE(said[first], waiting + "granted\nshown\n");
    QCOMPARE(said[1 - first], waiting + (askedToShow + u'\n').toUtf8());
    for (QProcess &launch : launches)
        end(launch);
}

void TestSingleInstance::launchWaitsForACopyStuckEnding()
{
    QProcess holder;
    QByteArray heard;
    connect(&holder, &QProcess::readyReadStandardOutput, this, [&] { heard += holder.readAllStandardOutput(); });
    holder.start(QCoreApplication::applicationFilePath(), {u"--hold"_s, m_runtime, m_ledger});
    QTRY_COMPARE_WITH_TIMEOUT(heard, "granted\n", 30'000);
    holder.write("quit\n");
    QTRY_COMPARE_WITH_TIMEOUT(heard, "granted\nstuck\n", 30'000);

    // Asked while the copy answers nothing, the launch keeps waiting, and
    // starts once the copy has ended.
    QProcess launch;
    launch.start(QCoreApplication::applicationFilePath(), {u"--claim"_s, m_runtime, m_ledger, u"30000"_s});
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += launch.readAllStandardOutput()).endsWith('\n'), 30'000);
    QCOMPARE(said, "granted\n");
    QTRY_COMPARE_WITH_TIMEOUT(holder.state(), QProcess::NotRunning, 30'000);
    QCOMPARE(heard, "granted\nstuck\n");
    end(launch);
}

void TestSingleInstance::launchThatGetsNoAnswer_data()
{
    QTest::addColumn<bool>("ends"); // the copy lets go of its lock as it hangs up
    QTest::addColumn<bool>("takenOver"); // and another copy takes the lock at once
    QTest::addColumn<QByteArray>("outcome");

    QTest::newRow("copy ended before it answered") << true << false << QByteArray("granted\n");
    QTest::newRow("copy ended, another took over") << true << true << (askedToShow + u'\n').toUtf8();
    QTest::newRow("older copy, which answers nothing") << false << false << (askedToShow + u'\n').toUtf8();
}

void TestSingleInstance::launchThatGetsNoAnswer()
{
    QFETCH(bool, ends);
    QFETCH(bool, takenOver);
    QFETCH(QByteArray, outcome);
    // A copy as a running one looks from outside: its lock, its socket.
    QVERIFY(QDir().mkpath(m_ledger));
    QCOMPARE(::mkdir(QFile::encodeName(m_runtime).constData(), 0700), 0);
    int lock =
        ::open(QFile::encodeName(m_ledger + u"/tovrin.lock"_s).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(lock >= 0);
    QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
    QLocalServer copy;
    QVERIFY(copy.listen(m_runtime + u"/tovrin.socket"_s));
    std::optional<SingleInstance> successor;
    int successorAsked = 0;
    connect(&copy, &QLocalServer::newConnection, this, [&] {
        QLocalSocket *request = copy.nextPendingConnection();
        connect(request, &QLocalSocket::readyRead, this, [&, request] {
            if (request->peek(4096).count('\n') < 2)
                return;
            if (ends) {
                ::close(lock);
                lock = -1;
            }
            // The other copy has the lock before the launch hears the hang-up.
            if (takenOver && !successor) {
                successor.emplace(m_runtime, m_ledger);
                QCOMPARE(successor->claim(), Claim::granted);
                connect(&*successor, &SingleInstance::activationRequested, this, [&] { ++successorAsked; });
            }
            request->disconnectFromServer();
        });
    });

    QProcess launch;
    launch.start(QCoreApplication::applicationFilePath(), {u"--claim"_s, m_runtime, m_ledger, u"30000"_s});
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += launch.readAllStandardOutput()).endsWith('\n'), 30'000);
    QCOMPARE(said, outcome);
    // The launch asks again, and the copy that took over is the one asked.
    QTRY_COMPARE_WITH_TIMEOUT(successorAsked, takenOver ? 1 : 0, 10'000);
    end(launch);
    if (lock >= 0)
        ::close(lock);
}

void TestSingleInstance::lockIsNotInheritedByChildren()
{
    // Children (gh runs) may outlive the copy that started them; they must
    // not keep the next launch out.
    QProcess child;
    {
        SingleInstance instance(m_runtime, m_ledger);
        QCOMPARE(instance.claim(), Claim::granted);
        child.start(u"sleep"_s, {u"600"_s});
        QVERIFY(child.waitForStarted(30'000));
    }
    SingleInstance next(m_runtime, m_ledger);
    QCOMPARE(next.claim(), Claim::granted);
    child.kill();
    QVERIFY(child.waitForFinished(30'000));
}

enum class Unsafe { groupWritable, readableByOthers, symbolicLink, file, anotherUsers };

void TestSingleInstance::unsafeRuntimeFolderIsRefused_data()
{
    QTest::addColumn<Unsafe>("unsafe");
    QTest::addColumn<QString>("problem");

    QTest::newRow("group-writable") << Unsafe::groupWritable << u"is open to other users"_s;
    QTest::newRow("readable by others") << Unsafe::readableByOthers << u"is open to other users"_s;
    QTest::newRow("symbolic link to a private folder") << Unsafe::symbolicLink << u"is a symbolic link"_s;
    QTest::newRow("a file") << Unsafe::file << u"is not a folder"_s;
    QTest::newRow("another user's") << Unsafe::anotherUsers << u"belongs to another user"_s;
}

void TestSingleInstance::unsafeRuntimeFolderIsRefused()
{
    QFETCH(Unsafe, unsafe);
    QFETCH(QString, problem);
    const QByteArray path = QFile::encodeName(m_runtime);
    switch (unsafe) {
    case Unsafe::groupWritable:
        QCOMPARE(::mkdir(path.constData(), 0700), 0);
        QCOMPARE(::chmod(path.constData(), 0770), 0);
        break;
    case Unsafe::readableByOthers:
        QCOMPARE(::mkdir(path.constData(), 0700), 0);
        QCOMPARE(::chmod(path.constData(), 0705), 0);
        break;
    case Unsafe::symbolicLink:
        QCOMPARE(::mkdir(QFile::encodeName(m_folder->filePath(u"private"_s)).constData(), 0700), 0);
        QVERIFY(QFile::link(m_folder->filePath(u"private"_s), m_runtime));
        break;
    case Unsafe::file:
        writeFile(m_runtime, "not a folder");
        break;
    case Unsafe::anotherUsers:
        if (::getuid() != 0)
            QSKIP("only root can give a folder to another user");
        QCOMPARE(::mkdir(path.constData(), 0700), 0);
        QCOMPARE(::chown(path.constData(), anotherUser, anotherUser), 0);
        break;
    }

    SingleInstance instance(m_runtime, m_ledger);
    QCOMPARE(instance.claim(), Claim::refused);
    QCOMPARE(instance.refusal(), u"Tovrin cannot start: %1 %2."_s.arg(m_runtime, problem));
    // Nothing was put into it, and the ledger's lock was not taken.
    QVERIFY(!QFile::exists(m_runtime + u"/tovrin.socket"_s));
    SingleInstance safe(m_folder->filePath(u"safe"_s), m_ledger);
    QCOMPARE(safe.claim(), Claim::granted);
}

void TestSingleInstance::programSaysWhyItLeaves_data()
{
    QTest::addColumn<bool>("background"); // started with --background
    QTest::addColumn<bool>("withSession"); // XDG_RUNTIME_DIR names a folder
    QTest::addColumn<QString>("runningCopy"); // runtime folder of a copy already running, or none
    QTest::addColumn<bool>("takenByAnotherUser"); // the shared temporary folder's name is taken
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // %1: the test's folder, %2: the user id
    QTest::addColumn<int>("shown");

    QTest::newRow("running copy in the same session")
        << false << true << u"session/tovrin"_s << false << 0 << askedToShow << 1;
    QTest::newRow("running copy in another session")
        << false << true << u"other/tovrin"_s << false << 0 << runningElsewhere << 0;
    QTest::newRow("no session folder: a private one in the temporary folder")
        << false << false << u"shared/tovrin-%2"_s << false << 0 << askedToShow << 1;
    QTest::newRow("no session folder, running copy in another session")
        << false << false << u"other/tovrin"_s << false << 0 << runningElsewhere << 0;
    QTest::newRow("no session folder, and another user took the name")
        << false << false << QString() << true << 1
        << u"Tovrin cannot start: %1/shared/tovrin-%2 belongs to another user."_s << 0;
    QTest::newRow("started in the background, running copy in the same session")
        << true << true << u"session/tovrin"_s << false << 0 << runningElsewhere << 0;
}

void TestSingleInstance::programSaysWhyItLeaves()
{
    QFETCH(bool, background);
    QFETCH(bool, withSession);
    QFETCH(QString, runningCopy);
    QFETCH(bool, takenByAnotherUser);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(int, shown);
    const QString root = m_folder->path();
    const auto expand = [&](QString text) {
        return text.replace(u"%1"_s, root).replace(u"%2"_s, QString::number(::getuid()));
    };
    for (const char *folder : {"home", "config", "data", "session", "shared"})
        QVERIFY(QDir(root).mkpath(QString::fromLatin1(folder)));
    // As a session's runtime folder is; Qt warns about any other mode.
    QVERIFY(QFile::setPermissions(root + u"/session"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, root + u"/home"_s);
    environment.insert(u"XDG_CONFIG_HOME"_s, root + u"/config"_s);
    environment.insert(u"XDG_DATA_HOME"_s, root + u"/data"_s);
    environment.insert(u"TMPDIR"_s, root + u"/shared"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"XDG_ACTIVATION_TOKEN"_s, u"second-launch"_s);
    if (withSession)
        environment.insert(u"XDG_RUNTIME_DIR"_s, root + u"/session"_s);
    else
        environment.remove(u"XDG_RUNTIME_DIR"_s);

    if (takenByAnotherUser) {
        if (::getuid() != 0)
            QSKIP("only root can give a folder to another user");
        const QByteArray taken = QFile::encodeName(expand(u"%1/shared/tovrin-%2"_s));
        QCOMPARE(::mkdir(taken.constData(), 0700), 0);
        QCOMPARE(::chown(taken.constData(), anotherUser, anotherUser), 0);
    }
    std::optional<SingleInstance> running;
    QStringList asked; // the tokens handed on
    if (!runningCopy.isEmpty()) {
        QVERIFY(QDir(root).mkpath(QFileInfo(expand(u"%1/"_s + runningCopy)).path()));
        running.emplace(expand(u"%1/"_s + runningCopy), root + u"/data/CorvaneNext"_s);
        QCOMPARE(running->claim(), Claim::granted);
        connect(&*running, &SingleInstance::activationRequested, this,
                [&asked](const QString &activationToken) { asked.append(activationToken); });
    }

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TOVRIN_PROGRAM), background ? QStringList{u"--background"_s} : QStringList{});
    // The running copy answers from this event loop while the program waits.
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, 30'000);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    // Qt itself warns when XDG_RUNTIME_DIR is unset, before the program runs any code.
    const QStringList said = QString::fromLocal8Bit(program.readAllStandardError()).split(u'\n');
    QCOMPARE(said.last(), QString());
    QCOMPARE(said.at(said.size() - 2), expand(message));
    if (withSession)
        QCOMPARE(said.size(), 2);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), shown, 10'000);
    QCOMPARE(asked, QStringList(shown, u"second-launch"_s));
    if (!withSession && !takenByAnotherUser)
        QCOMPARE(permissions(expand(u"%1/shared/tovrin-%2"_s)), 0700);
}

int main(int argc, char *argv[])
{
    if (argc == 4 && std::string_view(argv[1]) == "--hold")
        return holdInstance(argc, argv);
    if (argc == 5 && std::string_view(argv[1]) == "--claim")
        return claimInstance(argc, argv);
    QCoreApplication application(argc, argv);
    TestSingleInstance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
