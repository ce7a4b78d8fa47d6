/*
 * Works out the state a pull request's card shows and whether it may offer a preview link. resolve
 * takes an outcome from decide and copies it into a WatchedPR with the dates parsed and the longer
 * texts capped. The early returns in decide set the precedence: the pull request's own state, then
 * the completion check, then the links. Links are searched only after the latest run on the head
 * commit succeeded, first in that run's output, then in the configured bot's comments.
 */
#include "PreviewResolver.h"

#include "GitHubDate.h"
#include "SafeLink.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace PreviewResolver {

namespace {

// The runs of the completion check on the head commit. Skipped runs only
// count when nothing else ran.
QList<CheckRun> candidateRuns(const QList<CheckRun> &checks, const QString &head, const QString &completionCheck)
{
    QList<CheckRun> matching;
    QList<CheckRun> notSkipped;
    for (const CheckRun &run : checks) {
        if (run.head_sha != head || run.name.compare(completionCheck, Qt::CaseInsensitive) != 0)
            continue;
        matching.append(run);
        // A run without a conclusion counts as not skipped, so one still in progress outranks a
        // skipped run of the same name.
        if (!run.conclusion || run.conclusion->compare("skipped"_L1, Qt::CaseInsensitive) != 0)
            notSkipped.append(run);
    }
    // Both lists are empty when no run matched, which decide reports as waiting.
    return notSkipped.isEmpty() ? matching : notSkipped;
}

// The run that started last; equal start times go to the larger id, and
// complete ties keep the earlier run. ISO-8601 texts of one form sort in time
// order, and a run with a start time beats one without.
const CheckRun &latestRun(const QList<CheckRun> &candidates)
{
    // Needs at least one candidate, which decide checks first. The result refers into the caller's
    // list and lives only as long as it does.
    const CheckRun *best = &candidates.front();
    for (const CheckRun &run : candidates) {
        // Two runs without a start time are equal here as well, so ids 7 and 9 give 9.
        if (best->started_at == run.started_at) {
            if (run.id > best->id)
                best = &run;
        } else if (best->started_at.value_or(QString()) < run.started_at.value_or(QString())) {
            best = &run;
        }
    }
    return *best;
}

std::optional<QString> linkInOutput(const CheckRun &run)
{
    if (!run.output)
        return std::nullopt;
    QStringList texts;
    if (run.output->summary)
        texts.append(*run.output->summary);
    if (run.output->text)
        texts.append(*run.output->text);
    // The links come grouped by pattern, anchors before Markdown links before bare ones, so a bare
    // link in the summary yields to a Markdown link in the text. The line break keeps a link that
    // ends the summary from running on into the text.
    const QStringList links = previewLinks(texts.join(u'\n'));
    return links.isEmpty() ? std::nullopt : std::optional(links.front());
}

std::optional<QString> linkInBotComments(const PRDetail &detail, const WatcherSettings &settings,
                                         const DeployedBranches &deployedBranches)
{
    QList<const PRComment *> trusted;
    for (const PRComment &comment : detail.comments) {
        if (comment.author && isTrustedBot(comment.author->login, settings.botLogin))
            trusted.append(&comment);
    }
    // Newest edit first; comments without a time come last.
    std::stable_sort(trusted.begin(), trusted.end(), [](const PRComment *a, const PRComment *b) {
        // Times compare as text and a missing one counts as empty: 10:00, none and 11:00 on one
        // day become 11:00, 10:00, none. The stable sort leaves equal times in the order of the
        // view.
        return a->updatedAt.value_or(QString()) > b->updatedAt.value_or(QString());
    });
    const QString &head = detail.headRefOid;
    for (const PRComment *comment : trusted) {
        for (const QString &link : previewLinks(comment->body)) {
            // A link that isn't tied to the head is passed over, so a newer comment about another
            // commit doesn't hide an older one that fits.
            if (isTiedToHead(link, head, deployedBranches))
                return link;
        }
    }
    return std::nullopt;
}

// What the card says: the state and its action, with the preview link when ready.
struct Outcome {
    PreviewState state;
    QString explanation;
    QString actionTitle;
    QString actionURL;
    // Set by readyOutcome alone; NotificationLedger::shouldNotify requires it besides the ready
    // state.
    std::optional<QString> previewURL;
};

Outcome readyOutcome(const PRDetail &detail, const QString &link)
{
    return {PreviewState::ready, u"Preview verified for commit %1."_s.arg(detail.headRefOid.left(7)), u"Open preview"_s,
            link, link};
}

Outcome decide(const PRDetail &detail, const QList<CheckRun> &checks, const WatcherSettings &settings,
               const DeployedBranches &deployedBranches)
{
    // Tested before the draft flag, so a closed draft shows as closed.
    if (detail.state.toUpper() != "OPEN"_L1)
        return {PreviewState::closed, u"This PR is no longer open."_s, u"View pull request"_s, detail.url,
                std::nullopt};
    if (detail.isDraft)
        return {PreviewState::draft, u"Mark it ready for review on GitHub when you’re ready."_s, u"Open draft"_s,
                detail.url, std::nullopt};

    const QList<CheckRun> candidates = candidateRuns(checks, detail.headRefOid, settings.completionCheck);
    if (candidates.isEmpty())
        return {PreviewState::waiting, u"Waiting for “%1” on the latest commit."_s.arg(settings.completionCheck),
                u"View pull request"_s, detail.url, std::nullopt};

    const CheckRun &run = latestRun(candidates);
    // A missing or refused build address falls back to the pull request's page, so the button
    // still has a target.
    const auto buildPage = run.html_url ? SafeLink::https(*run.html_url) : std::nullopt;
    const QString buildAddress = buildPage ? buildPage->text() : detail.url;

    if (run.status.toLower() != "completed"_L1)
        return {PreviewState::building, u"A new preview is being prepared for the latest commit."_s, u"View build"_s,
                buildAddress, std::nullopt};
    // Skipped runs reach this point when nothing else ran: a completed one gives failed, with
    // "skipped" named in the explanation.
    if (!run.conclusion || run.conclusion->toLower() != "success"_L1)
        return {PreviewState::failed,
                u"The preview check finished with %1."_s.arg(
                    WatchedPR::capped(run.conclusion.value_or(u"an unknown result"_s))),
                u"View failed build"_s, buildAddress, std::nullopt};

    // The run belongs to the head commit, so a link in its own output needs
    // no further tie.
    if (const auto link = linkInOutput(run))
        return readyOutcome(detail, *link);
    if (const auto link = linkInBotComments(detail, settings, deployedBranches))
        return readyOutcome(detail, *link);
    return {PreviewState::unverified,
            u"Build passed, but no preview link is tied to this commit. No ready notification will be sent."_s,
            u"Verify preview on GitHub"_s, detail.url, std::nullopt};
}

} // namespace

WatchedPR resolve(const PRDetail &detail, const QList<CheckRun> &checks, const WatcherSettings &settings,
                  const DeployedBranches &deployedBranches)
{
    // Not const, so that its texts can be moved into the record below.
    Outcome outcome = decide(detail, checks, settings, deployedBranches);
    return {
        .title = WatchedPR::capped(detail.title),
        .url = detail.url,
        .number = detail.number,
        .repository = WatchedPR::capped(SafeLink::repository(detail.url).value_or(u"GitHub"_s)),
        .headSHA = detail.headRefOid,
        .state = outcome.state,
        .explanation = std::move(outcome.explanation),
        .actionTitle = std::move(outcome.actionTitle),
        .actionURL = std::move(outcome.actionURL),
        .previewURL = std::move(outcome.previewURL),
        .checkedAt = QDateTime::currentDateTimeUtc(),
        .createdAt = GitHubDate::parse(detail.createdAt),
        .updatedAt = GitHubDate::parse(detail.updatedAt),
    };
}

} // namespace PreviewResolver
