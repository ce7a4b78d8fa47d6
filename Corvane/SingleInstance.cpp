#include "SingleInstance.h"

#include "WindowStart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A show request is "show" on a line of its own, then the launch's
// activation token on the next (empty when it had none); the running copy
// answers once it has read both, and hangs up. Copies from before tokens
// look at the first line only, and send it alone: such a request is
// answered when its sender, tired of waiting for the hang-up, hangs up
// itself.
constexpr QByteArrayView showRequest = "show\n";
// A launch that starts the program in the background asks only whether a
// copy runs: "check", then an empty line. Copies from before it hang up
// without a word.
constexpr QByteArrayView checkRequest = "check\n\n";
// Tokens are short; anything longer is not a request.
constexpr qsizetype requestLimit = 4096;
// The answers. Copies from before them hang up without a word, as does a
// copy that ends before it reads the request.
constexpr QByteArrayView shownAnswer = "shown\n";
constexpr QByteArrayView runningAnswer = "running\n";
constexpr QByteArrayView leavingAnswer = "leaving\n";
// How long a launch that got no answer waits for the lock: a copy that ended
// with the request unread lets go of it as it ends.
constexpr std::chrono::milliseconds justEndedPatience{500};
// How often a launch waiting for a copy that is ending asks again.
constexpr std::chrono::milliseconds leavingRecheck{1'000};
constexpr std::chrono::milliseconds lockRetry{50};

QString askedToShow()
{
    return u"Tovrin is already running; it has been asked to show its window."_s;
}

QString alreadyRunning()
{
    return u"Tovrin is already running for this user."_s;
}

// Why a launch that asked `ask` of a running copy leaves.
QString turnedAway(SingleInstance::Ask ask)
{
    return ask == SingleInstance::Ask::showWindow ? askedToShow() : alreadyRunning();
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Empty when `folder` is, or has just been made, a folder only this user can
// enter; otherwise what is wrong with it. In a folder others can write to,
// another user could take the socket's name first, or listen in its place.
QString privateFolderProblem(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return u"cannot create %1: %2"_s.arg(folder, systemError(errno));
    struct stat status = {};
    if (::lstat(path.constData(), &status) != 0)
        return u"cannot inspect %1: %2"_s.arg(folder, systemError(errno));
    if (S_ISLNK(status.st_mode))
        return u"%1 is a symbolic link"_s.arg(folder);
    if (!S_ISDIR(status.st_mode))
        return u"%1 is not a folder"_s.arg(folder);
    if (status.st_uid != ::getuid())
        return u"%1 belongs to another user"_s.arg(folder);
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return u"%1 is open to other users"_s.arg(folder);
    return {};
}

// The lock file in `folder`, made (with the folder) if missing; -1 with
// errno set when it cannot be opened.
int openLockFile(const QString &lockPath)
{
    const QString folder = QFileInfo(lockPath).path();
    QDir().mkpath(QFileInfo(folder).path());
    // A folder made here holds the record of sent alerts: it is the user's alone.
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    // flock() needs no write access. Close-on-exec keeps gh and other
    // children from holding the lock after this process has ended.
    return ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

} // namespace

SingleInstance::SingleInstance(const QString &runtimeFolder, const QString &ledgerFolder, QObject *parent)
    : QObject(parent)
    , m_runtimeFolder(QDir::cleanPath(runtimeFolder))
    , m_lockFolder(ledgerFolder.isEmpty() ? m_runtimeFolder : QDir::cleanPath(ledgerFolder))
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            // Answered once both lines are in, or the sender has hung up.
            const auto answer = [this, socket](bool complete) {
                if (!complete && socket->bytesAvailable() <= requestLimit && socket->peek(requestLimit).count('\n') < 2)
                    return;
                const QByteArray request = socket->readAll();
                socket->disconnect(this);
                const bool show = request.startsWith(showRequest) && request.size() <= requestLimit;
                const bool valid = show || request == checkRequest;
                if (valid) {
                    const QByteArrayView reply = m_leaving ? leavingAnswer : show ? shownAnswer : runningAnswer;
                    socket->write(reply.data(), reply.size());
                }
                socket->disconnectFromServer();
                if (!show || m_leaving)
                    return;
                const QByteArray token = request.sliced(showRequest.size()).split('\n').front();
                emit activationRequested(QString::fromUtf8(token));
            };
            connect(socket, &QLocalSocket::readyRead, this, [answer] { answer(false); });
            connect(socket, &QLocalSocket::disconnected, this, [answer] { answer(true); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock: once the lock is free, a new copy may
    // already have put its own socket under the same name.
    m_server.close();
    if (m_lock >= 0)
        ::close(m_lock);
}

SingleInstance::Claim SingleInstance::claim(const QString &activationToken, Ask ask)
{
    if (const QString problem = privateFolderProblem(m_runtimeFolder); !problem.isEmpty())
        return refuse(Claim::refused, u"Tovrin cannot start: %1."_s.arg(problem));

    // The lock sits beside the record of sent alerts it guards, so copies
    // started with different runtime folders still exclude each other. The
    // kernel drops it when its holder ends, however it ends: a lock file
    // left behind, whatever it holds, never stops a launch.
    const QString lockPath = m_lockFolder + u"/tovrin.lock"_s;
    m_lock = openLockFile(lockPath);
    if (m_lock < 0)
        return refuse(Claim::refused, u"Tovrin cannot start: cannot open %1: %2."_s.arg(lockPath, systemError(errno)));
    if (!takeLock()) {
        const int error = errno;
        if (error != EWOULDBLOCK)
            return refuse(Claim::refused,
                          u"Tovrin cannot start: cannot lock %1: %2."_s.arg(lockPath, systemError(error)));
        if (const std::optional<Claim> deferred = deferToRunningCopy(activationToken, ask))
            return *deferred;
    }
    const QString socketPath = m_runtimeFolder + u'/' + QLatin1StringView(WindowStart::instanceSocketName);
    QLocalServer::removeServer(socketPath);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    // This copy still watches and alerts without the socket; only a later
    // launch cannot reach it, so that is said rather than fatal.
    if (!m_server.listen(socketPath))
        qWarning("Tovrin cannot listen on %s (%s): launching it again will not bring its window forward.",
                 qUtf8Printable(socketPath), qUtf8Printable(m_server.errorString()));
    return Claim::granted;
}

std::optional<SingleInstance::Claim> SingleInstance::deferToRunningCopy(const QString &activationToken, Ask ask)
{
    const auto givingUp = std::chrono::steady_clock::now() + m_leavingPatience;
    bool waitingSaid = false;
    // Asked a second time when the first ask tells nothing for sure.
    bool askedAgain = false;
    for (;;) {
        const Answer answer = askRunningCopy(activationToken, ask);
        switch (answer) {
        case Answer::granted:
            return refuse(Claim::alreadyRunning, turnedAway(ask));
        case Answer::none:
        case Answer::unanswered:
            // No socket: the running copy has just ended, or has just started
            // and listens a moment later; or it listens in another runtime
            // folder (another session). A hang-up without a word: an older
            // copy, which shows its window; or one that has just ended and
            // leaves its lock to this one, or to another launch.
            if (waitForLock(justEndedPatience))
                return std::nullopt;
            if (!std::exchange(askedAgain, true))
                continue;
            return refuse(Claim::alreadyRunning, answer == Answer::none ? alreadyRunning() : turnedAway(ask));
        case Answer::leaving:
        case Answer::busy: {
            // A running copy answers at once; one that is ending says so, or
            // can be held up for some seconds while its window stops.
            if (answer == Answer::leaving && !std::exchange(waitingSaid, true))
                qInfo("Tovrin is waiting for its previous copy to end.");
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(givingUp - std::chrono::steady_clock::now());
            if (left <= std::chrono::milliseconds::zero())
                return answer == Answer::leaving
                           ? refuse(Claim::refused, u"Tovrin cannot start: its previous copy has not ended yet."_s)
                           : refuse(Claim::alreadyRunning, turnedAway(ask));
            // Asked again now and then: another launch may take the lock
            // first, and then that copy shows its window.
            if (waitForLock(std::min(leavingRecheck, left)))
                return std::nullopt;
            break;
        }
        }
    }
}

bool SingleInstance::takeLock()
{
    return ::flock(m_lock, LOCK_EX | LOCK_NB) == 0;
}

bool SingleInstance::waitForLock(std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!takeLock()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(lockRetry);
    }
    return true;
}

void SingleInstance::setLeavingPatience(std::chrono::milliseconds patience)
{
    m_leavingPatience = patience;
}

void SingleInstance::leave()
{
    m_leaving = true;
}

QString SingleInstance::refusal() const
{
    return m_refusal;
}

SingleInstance::Claim SingleInstance::refuse(Claim claim, const QString &reason)
{
    // A copy turned away holds nothing open.
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
    m_refusal = reason;
    return claim;
}

SingleInstance::Answer SingleInstance::askRunningCopy(const QString &activationToken, Ask ask) const
{
    QLocalSocket socket;
    socket.connectToServer(m_runtimeFolder + u'/' + QLatin1StringView(WindowStart::instanceSocketName));
    if (!socket.waitForConnected(2'000))
        return Answer::none;
    // A token is one short line; anything else no desktop would accept.
    QByteArray token = activationToken.toUtf8();
    if (token.contains('\n') || showRequest.size() + token.size() + 1 > requestLimit)
        token.clear();
    const QByteArray request =
        ask == Ask::showWindow ? showRequest.toByteArray() + token + '\n' : checkRequest.toByteArray();
    const bool sent =
        socket.write(request) == request.size() && (socket.bytesToWrite() == 0 || socket.waitForBytesWritten(2'000));
    if (!sent)
        return Answer::none;
    const bool hungUp = socket.waitForDisconnected(2'000) || socket.state() == QLocalSocket::UnconnectedState;
    const QByteArray reply = socket.readAll();
    if (reply.startsWith(ask == Ask::showWindow ? shownAnswer : runningAnswer))
        return Answer::granted;
    if (reply.startsWith(leavingAnswer))
        return Answer::leaving;
    return hungUp ? Answer::unanswered : Answer::busy;
}
