#pragma once

#include "CheckPage.h"
#include "PRDetail.h"
#include "WatchedPR.h"
#include "WatcherSettings.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Decides where one pull request's preview stands. A preview is ready only
// when the completion check succeeded on the head commit and a preview link
// can be tied to that very commit.
namespace PreviewResolver {

// Branch name → the commit the preview app last deployed for it.
using DeployedBranches = QHash<QString, QString>;

// Never fails; reads the clock for `checkedAt`.
[[nodiscard]] WatchedPR resolve(const PRDetail &detail, const QList<CheckRun> &checks, const WatcherSettings &settings,
                                const DeployedBranches &deployedBranches);

// Preview links in a comment body or check output: HTML anchors labelled as a
// preview, then Markdown links labelled as one, then bare preview-app links;
// each HTTPS link once, at its first place, exactly as written. Runs in time
// linear in the text, whatever its author wrote.
[[nodiscard]] QStringList previewLinks(const QString &text);

// The configured bot, in any letter case, with or without "[bot]".
[[nodiscard]] bool isTrustedBot(const std::optional<QString> &login, const QString &configured);

// The branch of a preview-app link that asks for a branch preview and names
// no commit; only plain branch names ([A-Za-z0-9_-], 1 to 200) qualify.
[[nodiscard]] std::optional<QString> quenlarBranch(const QString &link);

// Whether the link itself names the commit, in a commit-like query item or,
// outside the preview app, as a path segment.
[[nodiscard]] bool containsHeadSHA(const QString &link, const QString &sha);

// Whether a preview link is tied to the head commit: it names the commit,
// or its branch preview is of a branch last deployed at the head. The same
// as asking containsHeadSHA, then quenlarBranch, with the link read once.
[[nodiscard]] bool isTiedToHead(const QString &link, const QString &head, const DeployedBranches &deployedBranches);

} // namespace PreviewResolver
