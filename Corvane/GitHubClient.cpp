#include "GitHubClient.h"

#include "ClientError.h"
#include "DecodingError.h"
#include "FixedValues.h"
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

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

QProcessEnvironment ghEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"GH_PROMPT_DISABLED"_s, u"1"_s);
    environment.insert(u"GH_HOST"_s, FixedValues::gitHubWebHost);
    environment.insert(u"GH_PAGER"_s, u"cat"_s);
    environment.insert(u"NO_COLOR"_s, u"1"_s);
    return environment;
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError();
    return file.readAll();
}

// gh's error text only picks one of our messages; it is never shown or kept.
ClientError classifyFailure(const QString &errorPath)
{
    QFile file(errorPath);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        text.clear();

    if (text.contains("auth"_L1, Qt::CaseInsensitive) || text.contains("401"_L1) || text.contains("403"_L1))
        return ClientError::signInNeeded();
    if (text.contains("rate limit"_L1))
        return ClientError::rateLimited();
    return ClientError::requestFailed();
}

// Stops a child that outlived its time: a polite request first, then no
// choice. QProcess only signals a child it has not yet reaped.
QCoro::Task<> stop(QProcess &process)
{
    process.terminate();
    co_await qCoro(process).waitForFinished(200ms);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        co_await qCoro(process).waitForFinished(5s);
    }
}

// Owner and name go into an API path, so they must not be able to change it.
bool isPathSafeName(QStringView name)
{
    return !name.isEmpty() && name != u"." && name != u".."
        && std::all_of(name.begin(), name.end(), [](QChar c) {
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

    // The child writes to files, never to pipes: a large reply cannot stall
    // it while nobody reads.
    const QString scratch = QDir::temp().filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (!QDir().mkpath(scratch))
        throw PlatformError();
    const auto removeScratch = qScopeGuard([&scratch] { QDir(scratch).removeRecursively(); });
    const QString outPath = scratch + u"/out"_s;
    const QString errPath = scratch + u"/err"_s;
    for (const QString &path : QStringList{outPath, errPath}) {
        if (QFile file(path); !file.open(QIODevice::WriteOnly))
            throw PlatformError();
    }

    QProcess process;
    process.setProcessEnvironment(ghEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(outPath);
    process.setStandardErrorFile(errPath);
    process.start(*executablePath, arguments, QIODevice::NotOpen);
    if (!co_await qCoro(process).waitForStarted(timeout)) {
        if (process.state() != QProcess::NotRunning)
            co_await stop(process);
        throw PlatformError();
    }

    const QDeadlineTimer deadline(timeout);
    co_await qCoro(process).waitForFinished(std::chrono::milliseconds(deadline.remainingTime()));
    if (process.state() != QProcess::NotRunning) {
        co_await stop(process);
        throw ClientError::timedOut();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw classifyFailure(errPath);
    co_return readWhole(outPath);
}

QCoro::Task<SearchPage> GitHubClient::discover(WatcherSettings settings) const
{
    const QStringList arguments{
        u"api"_s, u"--hostname"_s, FixedValues::gitHubWebHost, u"--method"_s, u"GET"_s, u"search/issues"_s,
        u"-f"_s, u"q="_s + settings.query(), u"-f"_s, u"sort=created"_s, u"-f"_s, u"order=desc"_s,
        u"-f"_s, u"per_page=25"_s,
    };
    const QByteArray reply = co_await run(arguments, executable(), runTimeLimit);
    co_return SearchPage::fromJson(reply);
}

QCoro::Task<WatchedPR> GitHubClient::inspect(QString url, WatcherSettings settings) const
{
    const auto repository = SafeLink::repository(url);
    if (!repository)
        throw ClientError::notAPullRequest();

    const QStringList detailArguments{u"pr"_s, u"view"_s, url, u"--json"_s, QString::fromLatin1(PRDetail::jsonFields)};
    const QByteArray detailReply = co_await run(detailArguments, executable(), runTimeLimit);
    const PRDetail detail = PRDetail::fromJson(detailReply);

    // Every page, printed back to back: older gh releases have no --slurp.
    const QStringList checksArguments{u"api"_s, u"--hostname"_s, FixedValues::gitHubWebHost, u"--paginate"_s,
                                      checkRunsEndpoint(*repository, detail.headRefOid)};
    const QByteArray checksReply = co_await run(checksArguments, executable(), runTimeLimit);
    QList<CheckRun> checks;
    for (const CheckPage &page : CheckPage::pagesFromJson(checksReply))
        checks.append(page.check_runs);

    PreviewResolver::DeployedBranches deployed;
    for (const QString &branch : previewBranches(detail, settings)) {
        if (const auto commit = co_await m_markers.fetch(branch))
            deployed.insert(branch, *commit);
    }
    co_return PreviewResolver::resolve(detail, checks, settings, deployed);
}
