#include "GitHubClient.h"

#include "ChildProcessGroups.h"
#include "ClientError.h"
#include "DecodingError.h"
#include "FixedValues.h"
#include "OffMainThread.h"
#include "PlatformError.h"
#include "PreviewResolver.h"
#include "SafeLink.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QUuid>

#include <QCoroProcess>

#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Whether gh's reply names the pull request that was asked about: the same
// number, on the web host, in whichever repository (a renamed or moved one
// answers under its new name). Anything else would become the card's link,
// its key among the alerts sent and the target of its "on GitHub" button.
bool namesTheSamePullRequest(const QString &answered, const QString &asked)
{
    const auto answeredLink = SafeLink::canonicalPR(answered);
    const auto askedLink = SafeLink::canonicalPR(asked);
    const auto number = [](const QString &link) { return QStringView(link).sliced(link.lastIndexOf(u'/') + 1); };
    return answeredLink && askedLink && SafeLink::repository(answered) && number(*answeredLink) == number(*askedLink);
}

QProcessEnvironment ghEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"GH_PROMPT_DISABLED"_s, u"1"_s);
    environment.insert(u"GH_HOST"_s, FixedValues::gitHubWebHost);
    environment.insert(u"GH_PAGER"_s, u"cat"_s);
    environment.insert(u"NO_COLOR"_s, u"1"_s);
    return environment;
}

using Clock = std::chrono::steady_clock;

// More than any real reply: a pull request with hundreds of long comments
// is about 20 MB. A child cannot write more than this into either file.
constexpr qint64 outputLimit = qint64{64} * 1024 * 1024;
// gh's error text only picks one of our messages; its start is enough.
constexpr qint64 errorTextLimit = qint64{64} * 1024;
// Asking gh whether it holds a token touches no network.
constexpr std::chrono::seconds tokenCheckLimit{5};

QByteArray readStart(const QString &path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError();
    return file.read(limit);
}

qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

// What is kept of a finished run's two files.
struct Collected {
    bool oversized = false;
    QByteArray output;
    QByteArray errorStart;
};

// A folder and two files readable by this user alone: a reply may list
// private repositories.
void createScratch(const QString &folder, const QStringList &files)
{
    if (!QDir().mkpath(QDir::tempPath()) || ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        throw PlatformError();
    for (const QString &path : files) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw PlatformError();
        ::close(fd);
    }
}

// When gh cannot reach GitHub at all it names the address it asked, and an
// address carries the search scope ("author:@me") and commit hashes: only
// gh's own words may choose the message, or a user who is offline would be
// told to sign in again.
QString withoutAddresses(QString text)
{
    for (qsizetype at = text.indexOf("http"_L1); at >= 0; at = text.indexOf("http"_L1, at)) {
        const QStringView rest = QStringView(text).sliced(at);
        if (!rest.startsWith("https://"_L1) && !rest.startsWith("http://"_L1)) {
            ++at;
            continue;
        }
        qsizetype end = at;
        while (end < text.size() && !text.at(end).isSpace() && text.at(end) != u'"')
            ++end;
        text.remove(at, end - at);
    }
    return text;
}

// gh's error text only picks one of our messages; it is never shown or kept.
ClientError classifyFailure(const QByteArray &errorStart)
{
    // Not stateless: a character cut in two at the end of what was read is
    // simply left out, not taken for invalid text.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(errorStart);
    if (decoder.hasError())
        text.clear();
    text = withoutAddresses(std::move(text));

    if (text.contains("auth"_L1, Qt::CaseInsensitive) || text.contains("401"_L1) || text.contains("403"_L1))
        return ClientError::signInNeeded();
    if (text.contains("rate limit"_L1))
        return ClientError::rateLimited();
    return ClientError::requestFailed();
}

// Signals gh and everything it started: a wrapper's children must not be
// left running on their own.
void signalGroup(qint64 leader, int signal)
{
    if (leader > 0)
        ::kill(-static_cast<pid_t>(leader), signal);
}

// True once the process has finished; false when `deadline` has passed
// first. Qt's coarse timers may wake up to 5 % early, so an early wake-up
// only waits again for what is left: the deadline is never cut short.
QCoro::Task<bool> finishedBy(QProcess &process, Clock::time_point deadline)
{
    while (process.state() != QProcess::NotRunning) {
        const auto now = Clock::now();
        if (now >= deadline)
            co_return false;
        co_await qCoro(process).waitForFinished(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    }
    co_return true;
}

// Stops a child and its process group: a polite request first, then no
// choice, for the leader and for anything it left behind.
QCoro::Task<> stop(QProcess &process)
{
    const qint64 leader = process.processId();
    signalGroup(leader, SIGTERM);
    co_await finishedBy(process, Clock::now() + 200ms);
    signalGroup(leader, SIGKILL);
    co_await finishedBy(process, Clock::now() + 5s);
}

// Owner and name go into an API path, so they must not be able to change it.
bool isPathSafeName(QStringView name)
{
    return !name.isEmpty() && name != u"." && name != u".." && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
               || c == u'.' || c == u'-';
    });
}

bool isCommitHash(QStringView sha)
{
    return (sha.size() == 40 || sha.size() == 64) && std::all_of(sha.begin(), sha.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
           });
}

QString checkRunsEndpoint(const QString &repository, const QString &head)
{
    const QStringList parts = repository.split(u'/');
    if (parts.size() != 2 || !isPathSafeName(parts[0]) || !isPathSafeName(parts[1]) || !isCommitHash(head))
        throw DecodingError(DecodingError::Kind::Corrupted);
    return u"repos/"_s + repository + u"/commits/"_s + head + u"/check-runs?per_page=100&filter=latest"_s;
}

// Branch previews linked by the trusted bot, at most three, first seen first.
QStringList previewBranches(const PRDetail &detail, const WatcherSettings &settings)
{
    constexpr qsizetype maximum = 3;
    QStringList branches;
    for (const PRComment &comment : detail.comments) {
        const auto login = comment.author ? std::optional(comment.author->login) : std::nullopt;
        if (!PreviewResolver::isTrustedBot(login, settings.botLogin))
            continue;
        for (const QString &link : PreviewResolver::previewLinks(comment.body)) {
            const auto branch = PreviewResolver::quenlarBranch(link);
            if (branch && !branches.contains(*branch)) {
                branches.append(*branch);
                if (branches.size() == maximum)
                    return branches;
            }
        }
    }
    return branches;
}

} // namespace

QStringList GitHubClient::defaultCandidates()
{
    return {u"/opt/homebrew/bin/gh"_s, u"/usr/local/bin/gh"_s, u"/usr/bin/gh"_s};
}

GitHubClient::GitHubClient()
    : GitHubClient(defaultCandidates())
{
}

GitHubClient::GitHubClient(QStringList candidates, DeployedCommitFetcher markers)
    : m_candidates(std::move(candidates))
    , m_markers(std::move(markers))
    , m_children(std::make_shared<ChildProcessGroups>())
{
}

std::optional<QString> GitHubClient::executable() const
{
    for (const QString &candidate : m_candidates) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isExecutable())
            return candidate;
    }
    return std::nullopt;
}

QCoro::Task<QByteArray> GitHubClient::run(QStringList arguments, std::optional<QString> executablePath,
                                          std::chrono::milliseconds timeout) const
{
    if (!executablePath)
        throw ClientError::cliMissing();
    // Quitting: nothing new starts.
    if (!m_children->isOpen())
        throw ClientError::requestFailed();

    // The child writes to files, never to pipes: a large reply cannot stall
    // it while nobody reads.
    const QString scratch = QDir::temp().filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const QString outPath = scratch + u"/out"_s;
    const QString errPath = scratch + u"/err"_s;
    const auto removeScratch = qScopeGuard([&scratch] { QDir(scratch).removeRecursively(); });
    createScratch(scratch, {outPath, errPath});

    const Ending ending = co_await runToEnd(*executablePath, arguments, outPath, errPath, timeout);
    if (ending == Ending::timedOut)
        throw ClientError::timedOut();
    if (ending == Ending::stopped)
        throw ClientError::requestFailed();

    // Reading and even deleting files of tens of megabytes takes longer than
    // a frame, so both happen on a pool thread. (Started outside the
    // co_await: g++ 12 destroys a closure that is a temporary of a co_await
    // expression twice.)
    auto collecting = offMainThread([outPath, errPath, succeeded = ending == Ending::succeeded] {
        Collected collected;
        collected.oversized = sizeOf(outPath) > outputLimit || sizeOf(errPath) > outputLimit;
        if (!collected.oversized && succeeded)
            collected.output = readStart(outPath, outputLimit);
        else if (!collected.oversized)
            collected.errorStart = readStart(errPath, errorTextLimit);
        QFile::remove(outPath);
        QFile::remove(errPath);
        return collected;
    });
    const Collected collected = co_await std::move(collecting);
    if (collected.oversized)
        throw ClientError::requestFailed();
    if (ending == Ending::failed) {
        const ClientError failure = classifyFailure(collected.errorStart);
        if (failure.message() != ClientError::requestFailed().message())
            throw failure;
        const QString tokenErrPath = scratch + u"/token-err"_s;
        const bool signedOut = co_await holdsNoToken(*executablePath, tokenErrPath);
        throw signedOut ? ClientError::signInNeeded() : failure;
    }
    co_return collected.output;
}

QCoro::Task<GitHubClient::Ending> GitHubClient::runToEnd(QString program, QStringList arguments, QString outPath,
                                                         QString errPath, std::chrono::milliseconds timeout) const
{
    // Held by the frame: a quit that waits for the runs to leave must find
    // the caller's scratch folder gone, so the caller leaves after it.
    const std::shared_ptr<ChildProcessGroups> children = m_children;
    children->enter();
    const auto leave = qScopeGuard([&children] { children->leave(); });

    QProcess process;
    process.setProcessEnvironment(ghEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(outPath);
    process.setStandardErrorFile(errPath);
    process.setChildProcessModifier([] {
        // Runs in the child between fork and exec: only plain system calls.
        ::setpgid(0, 0);
        // The kernel refuses to let either file grow past the limit, so a
        // runaway gh fills neither the disk nor, later, our memory.
        const rlimit fileSize{.rlim_cur = outputLimit + 1, .rlim_max = outputLimit + 1};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
    });
    process.start(program, arguments, QIODevice::NotOpen);
    if (!co_await qCoro(process).waitForStarted(timeout)) {
        if (process.state() != QProcess::NotRunning)
            co_await stop(process);
        throw PlatformError();
    }

    std::optional<QCoro::Task<>> stopping;
    if (!children->isOpen())
        stopping.emplace(stop(process));
    QObject::connect(children.get(), &ChildProcessGroups::closing, &process, [&stopping, &process] {
        if (!stopping)
            stopping.emplace(stop(process));
    });
    const bool finished = co_await finishedBy(process, Clock::now() + timeout);
    if (!finished && !stopping)
        stopping.emplace(stop(process));
    if (stopping) {
        co_await std::move(*stopping);
        co_return finished ? Ending::stopped : Ending::timedOut;
    }
    const bool succeeded = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    co_return succeeded ? Ending::succeeded : Ending::failed;
}

QCoro::Task<bool> GitHubClient::holdsNoToken(QString program, QString errPath) const
{
    // With a host named (as every run names it), gh skips its own sign-in
    // check and calls GitHub without a token; GitHub's refusal may then be
    // one nothing above recognises (a search of private repositories answers
    // 422). gh can tell offline whether it holds a token. Its answer on
    // stdout would be the token itself, so stdout goes nowhere; only gh's
    // own words for "none" count, so an older gh without the command, or
    // one that cannot start, changes nothing.
    const QStringList arguments{u"auth"_s, u"token"_s, u"--hostname"_s, FixedValues::gitHubWebHost};
    try {
        const Ending ending = co_await runToEnd(program, arguments, QProcess::nullDevice(), errPath, tokenCheckLimit);
        const bool holdsNone =
            ending == Ending::failed && readStart(errPath, errorTextLimit).contains("no oauth token");
        co_return holdsNone;
    } catch (const std::exception &) {
        co_return false;
    }
}

std::shared_ptr<ChildProcessGroups> GitHubClient::children() const
{
    return m_children;
}

QCoro::Task<SearchPage> GitHubClient::discover(WatcherSettings settings) const
{
    const QStringList arguments{
        u"api"_s,
        u"--hostname"_s,
        FixedValues::gitHubWebHost,
        u"--method"_s,
        u"GET"_s,
        u"search/issues"_s,
        u"-f"_s,
        u"q="_s + settings.query(),
        u"-f"_s,
        u"sort=created"_s,
        u"-f"_s,
        u"order=desc"_s,
        u"-f"_s,
        u"per_page=%1"_s.arg(searchPageSize),
    };
    const QByteArray reply = co_await run(arguments, executable(), runTimeLimit);
    auto decoding = offMainThread([reply] { return SearchPage::fromJson(reply); });
    co_return co_await std::move(decoding);
}

QCoro::Task<WatchedPR> GitHubClient::inspect(QString url, WatcherSettings settings) const
{
    const auto repository = SafeLink::repository(url);
    if (!repository)
        throw ClientError::notAPullRequest();

    const QStringList detailArguments{u"pr"_s, u"view"_s, url, u"--json"_s, QString::fromLatin1(PRDetail::jsonFields)};
    const QByteArray detailReply = co_await run(detailArguments, executable(), runTimeLimit);
    // Comments may hold megabytes of text to search for links.
    struct Detail {
        PRDetail detail;
        QString checksEndpoint;
        QStringList branches;
    };
    auto reading = offMainThread([detailReply, url, repository = *repository, settings] {
        PRDetail detail = PRDetail::fromJson(detailReply);
        if (!namesTheSamePullRequest(detail.url, url))
            detail.url = url;
        QString endpoint = checkRunsEndpoint(repository, detail.headRefOid);
        QStringList branches = previewBranches(detail, settings);
        return Detail{
            .detail = std::move(detail), .checksEndpoint = std::move(endpoint), .branches = std::move(branches)};
    });
    const Detail read = co_await std::move(reading);

    // Every page, printed back to back: older gh releases have no --slurp.
    const QStringList checksArguments{u"api"_s, u"--hostname"_s, FixedValues::gitHubWebHost, u"--paginate"_s,
                                      read.checksEndpoint};
    const QByteArray checksReply = co_await run(checksArguments, executable(), runTimeLimit);
    auto decodingChecks = offMainThread([checksReply] {
        QList<CheckRun> runs;
        for (const CheckPage &page : CheckPage::pagesFromJson(checksReply))
            runs.append(page.check_runs);
        return runs;
    });
    const QList<CheckRun> checks = co_await std::move(decodingChecks);

    PreviewResolver::DeployedBranches deployed;
    for (const QString &branch : read.branches) {
        if (const auto commit = co_await m_markers.fetch(branch))
            deployed.insert(branch, *commit);
    }
    auto resolving = offMainThread([detail = read.detail, checks, settings, deployed] {
        return PreviewResolver::resolve(detail, checks, settings, deployed);
    });
    co_return co_await std::move(resolving);
}
