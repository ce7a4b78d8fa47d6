#pragma once

#include "CheckPage.h"
#include "DeployedCommitFetcher.h"
#include "SearchPage.h"
#include "WatchedPR.h"
#include "WatcherSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class ChildProcessGroups;

// GitHub, reached only through the user's own `gh` and its sign-in. Holds no
// state between calls: every run looks the executable up afresh.
//
// Failures are thrown: ClientError for what the user can act on,
// DecodingError for replies of the wrong shape, PlatformError when the
// system refuses a folder, a file or a process.
class GitHubClient
{
public:
    // Where `gh` is looked for, in this order. The search path is never
    // consulted: what runs is one of these files or nothing.
    static QStringList defaultCandidates();
    static constexpr std::chrono::seconds runTimeLimit{35};

    GitHubClient();
    explicit GitHubClient(QStringList candidates, DeployedCommitFetcher markers = {});

    // The first candidate that is an executable file, if any.
    [[nodiscard]] std::optional<QString> executable() const;

    // Runs `gh` with `arguments` (no shell) and returns its standard output.
    // The run is stopped, with everything it started, once `timeout` has
    // passed (never sooner), when it writes more than any real reply, or
    // when the program quits (see children()).
    [[nodiscard]] QCoro::Task<QByteArray> run(QStringList arguments, std::optional<QString> executablePath,
                                              std::chrono::milliseconds timeout) const;

    // How many pull requests a search asks for; the store takes no more,
    // whatever a reply holds.
    static constexpr qsizetype searchPageSize = 25;
    // One search page: the newest 25 open pull requests labelled for previews.
    [[nodiscard]] QCoro::Task<SearchPage> discover(WatcherSettings settings) const;

    // Reads one pull request, its head commit's check runs and the deployed
    // commits of its branch previews, and decides its state.
    [[nodiscard]] QCoro::Task<WatchedPR> inspect(QString url, WatcherSettings settings) const;

    // The runs in flight of this client and of its copies; closing it stops
    // them all.
    [[nodiscard]] std::shared_ptr<ChildProcessGroups> children() const;

private:
    enum class Ending { succeeded, failed, timedOut, stopped };

    // Runs one gh process to its end, in a process group of its own, with
    // its output going to the given files.
    [[nodiscard]] QCoro::Task<Ending> runToEnd(QString program, QStringList arguments, QString outPath, QString errPath,
                                               std::chrono::milliseconds timeout) const;
    // True only when gh says it holds no token for the GitHub host.
    [[nodiscard]] QCoro::Task<bool> holdsNoToken(QString program, QString errPath) const;

    QStringList m_candidates;
    DeployedCommitFetcher m_markers;
    std::shared_ptr<ChildProcessGroups> m_children;
};
