// One refresh of a busy pull request, end to end: the bytes gh hands back for
// the pull-request view and the ten check-run pages, decoded and resolved.
// The completion check's own output carries no link, so the bot's comments
// are always searched. The heavy case puts the only comment tied to the head
// commit at the one edited longest ago, so every trusted comment is searched
// before it; the usual case has the bot's latest edit name the head.
#include "CheckPage.h"
#include "PRDetail.h"
#include "PreviewResolver.h"
#include "WatchedPR.h"
#include "WatcherSettings.h"
#include "support/GhReplies.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <array>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// With one in five from the bot, these are 200 bot comments among 800 from reviewers.
constexpr int commentCount = 1000;
constexpr int pageCount = 10;
// Ten pages of this size make 1000 runs, indexed 0 to 999 across the pages.
constexpr int runsPerPage = 100;
constexpr int botEvery = 5; // one comment in five is the preview bot's

const QString repositoryURL = u"https://github.com/quenlar/storefront"_s;
const QString appHost = u"https://preview.quenlar.example"_s;
const QString botLogin = u"quenlar-deploy-preview"_s;

// Stable commit-like hashes, so every run of the benchmark sees the same bytes.
QString sha(const QString &seed)
{
    // SHA-1 in hex is 40 digits, as long as a Git commit hash.
    return QString::fromLatin1(QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Older commits are all seeded "old-N", so none of them shares this hash.
const QString headSHA = sha(u"head"_s);

// The fixture's clock, in whole minutes from a fixed start at 09:00 UTC. Negative values reach
// back before it: -600 gives 23:00 the evening before.
QString timestamp(int minutesAfterStart)
{
    static const QDateTime start(QDate(2024, 3, 4), QTime(9, 0), Qt::UTC);
    return start.addSecs(qint64(minutesAfterStart) * 60).toString(Qt::ISODate);
}

// The query is appended as it stands, with no escaping, so the caller decides between "&" and
// "&amp;".
QString manifestLink(const QString &query)
{
    return appHost + u"/set-test-manifest?"_s + query;
}

// What the deploy bot posts: a status table with an HTML anchor, a Markdown
// link and a branch link, the way such bots usually render them.
QString botBody(int index, const QString &commit)
{
    // Escaped the way an HTML attribute holds it. resolvesReady() expects a plain "&", so the
    // resolver has to undo the escape for the fixture to pass.
    const QString shaLink = manifestLink(u"testSha="_s + commit + u"&amp;env=staging"_s);
    // The same in every bot comment. It counts for the head only if the branch was last deployed
    // from it, and Fixture records an older commit.
    const QString branchLink = manifestLink(u"testBranch=feature-checkout-rework"_s);
    // All six values go in with one arg() call, so a percent sign inside a value is never taken
    // for a placeholder. The anchor's link has env=staging and the Markdown link to the same
    // commit does not, which lets the check tell which of the two was chosen.
    return u"### Preview deployment\n\n"
           "| Name | Status | Preview | Updated (UTC) |\n"
           "| :--- | :----- | :------ | :------------ |\n"
           "| **storefront** | ✅ Ready (deployment %1) | <a href=\"%2\" target=\"_blank\" rel=\"noopener\"><b>Open Preview</b></a> | %3 |\n\n"
           "[Preview](%4) for commit `%5`.\n\n"
           "Latest build of the branch: [Preview Deployment](%6)\n\n"
           "<sub>This comment is updated on every push. Built with cache hit ratio 92%.</sub>\n"_s.arg(
               QString::number(48100 + index), shaLink, timestamp(index), manifestLink(u"testSha="_s + commit),
               commit.left(7), branchLink);
}

// Reviewers' prose, with the odd code block and link, a few hundred characters.
QString humanBody(int index)
{
    // Built on the first call and reused, so making 800 comments does not build the texts again
    // each time.
    static const std::array<QString, 6> bodies{
        u"Thanks for picking this up! I left a few notes inline. The main thing I'd like to see before merging is a test "
        "for the empty-cart case: right now `CheckoutSummary` renders a zero total but still enables the pay button, "
        "which seems wrong. Otherwise this looks good to me."_s,
        u"I tried the preview on my phone and the sticky header overlaps the promo banner when the keyboard is open. "
        "Screenshot: https://user-images.example/7731/header-overlap.png\n\nNot a blocker, happy to track it separately "
        "if you'd rather keep this PR small."_s,
        u"```diff\n- const total = items.reduce((sum, item) => sum + item.price, 0);\n"
        "+ const total = items.reduce((sum, item) => sum + item.price * item.quantity, 0);\n```\n"
        "I think the quantity got lost in the refactor; the old code multiplied it in `lineTotal`."_s,
        u"LGTM after the rename. One nit: `useCartTotals` now returns a new object on every render, which will re-trigger "
        "the memoised children. Wrapping it in `useMemo` keyed on the cart version should be enough. See "
        "[the earlier discussion](https://github.com/quenlar/storefront/pull/812#discussion_r1234) for context."_s,
        u"Rebased onto main to pick up the lockfile fix; CI should be green now. @reviewer could you take another look "
        "when you have a minute? The only change since your last review is the error state for expired sessions."_s,
        u"Checked the preview of the previous push: <a href=\"https://preview.quenlar.example/set-test-manifest?testSha="
        "0000000000000000000000000000000000000000\">Preview</a> — the coupon field still accepts whitespace-only codes. "
        "Could you trim before validating?"_s,
    };
    // The six texts take turns by index, and the number at the end keeps every body different.
    // arg() applies only to that ending, so the texts themselves are never scanned for
    // placeholders.
    return bodies[std::size_t(index) % bodies.size()] + u"\n\n(comment %1)"_s.arg(index);
}

// Says which bot comment names the head commit; the other 199 each name an older one.
enum class HeadLink { inOldestBotComment, inNewestBotComment };

// Builds the reply for the pull-request view, with comments running from oldest to newest: comment
// i is created at minute i. Bot comments sit at 0, 5, 10 and so on up to 995.
QByteArray detailBytes(HeadLink where)
{
    QJsonArray comments;
    int botComments = 0;
    for (int i = 0; i < commentCount; ++i) {
        QString login;
        QString body;
        if (i % botEvery == 0) {
            // Bot comments are numbered from 0, so the last is (1000 - 1) / 5 = 199, the one at
            // index 995.
            const int lastBotComment = (commentCount - 1) / botEvery;
            const bool namesHead =
                where == HeadLink::inOldestBotComment ? botComments == 0 : botComments == lastBotComment;
            // Each older bot comment has a commit of its own, seeded with its number, so exactly
            // one comment in the reply names the head.
            const QString commit = namesHead ? headSHA : sha(u"old-%1"_s.arg(botComments));
            // The bot's name appears both bare and with the "[bot]" suffix, in turn. Number 0 has
            // the bare form and number 199 the suffixed one, so the two head positions also cover
            // both spellings.
            login = botComments % 2 == 0 ? botLogin : botLogin + u"[bot]"_s;
            body = botBody(i, commit);
            ++botComments;
        } else {
            login = u"reviewer-%1"_s.arg(i % 17);
            body = humanBody(i);
        }
        // Everything else gh prints for a comment, so the reply is as long as a real one.
        QJsonObject comment = GhReplies::comment(login, body, timestamp(i));
        comment[u"id"_s] = u"IC_kwDOAbCdEf5%1"_s.arg(i, 6, 10, QChar(u'0'));
        comment[u"authorAssociation"_s] = u"MEMBER"_s;
        // Always one minute after creation, so the order of the last edits is also the order of
        // creation.
        comment[u"updatedAt"_s] = timestamp(i + 1);
        comment[u"includesCreatedEdit"_s] = i % botEvery == 0;
        comment[u"isMinimized"_s] = false;
        comment[u"minimizedReason"_s] = QString();
        comment[u"reactionGroups"_s] = QJsonArray();
        // The largest number, 1900000999, still fits a 32-bit int.
        comment[u"url"_s] = repositoryURL + u"/pull/1234#issuecomment-%1"_s.arg(1900000000 + i);
        comment[u"viewerDidAuthor"_s] = false;
        comments.append(comment);
    }

    // The pull request opens ten hours before its first comment. Its last update is at minute
    // 1005, after the last comment edit at minute 1000, so the times agree with each other.
    return GhReplies::compact(GhReplies::prView({.title = u"Rework checkout summary and coupon validation"_s,
                                                 .url = repositoryURL + u"/pull/1234"_s,
                                                 .number = 1234,
                                                 .headRefOid = headSHA,
                                                 .comments = comments,
                                                 .createdAt = timestamp(-600),
                                                 .updatedAt = timestamp(commentCount + 5)}));
}

// Ten names, to match the step of ten in pageBytes(): each name belongs to one last digit of the
// index, and the slot for 9 goes to the completion check.
const std::array<QString, 10> jobNames{
    u"build (ubuntu-latest, node 20)"_s,
    u"build (macos-latest, node 20)"_s,
    u"lint"_s,
    u"typecheck"_s,
    u"unit tests (shard 1/4)"_s,
    u"unit tests (shard 2/4)"_s,
    u"e2e (chromium)"_s,
    u"e2e (webkit)"_s,
    u"Deploy Preview"_s,
    u"CodeQL"_s,
};

// Starts from the run that GhReplies builds and adds the remaining fields around it. An empty text
// is sent as JSON null rather than as an empty string.
QJsonObject checkRun(qint64 id, const QString &name, const QString &commit, const QString &conclusion, int startMinute,
                     const QString &summary, const QString &text)
{
    // Dividing by ten makes ten neighbouring ids share one workflow run, while each keeps its own
    // job number. The check suite below is grouped in the same way.
    const QString htmlURL = u"https://github.com/quenlar/storefront/actions/runs/8100%1/job/%2"_s.arg(id / 10).arg(id);
    QJsonObject run = GhReplies::checkRun(
        {.id = id,
         .name = name,
         .headSha = commit,
         .conclusion = conclusion,
         .htmlUrl = htmlURL,
         .startedAt = timestamp(startMinute),
         .output = GhReplies::Output{.summary = summary,
                                     .text = text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text)}});

    // Everything else GitHub sends for a run, so a page is as long as a real one.
    QJsonObject output = run[u"output"_s].toObject();
    output[u"title"_s] = conclusion == u"success"_s ? u"All checks passed"_s : u"Finished with %1"_s.arg(conclusion);
    output[u"annotations_count"_s] = 0;
    output[u"annotations_url"_s] =
        u"https://api.github.com/repos/quenlar/storefront/check-runs/%1/annotations"_s.arg(id);
    // toObject() gave a copy, so the added fields reach the run only through this assignment.
    run[u"output"_s] = output;

    QJsonObject app;
    app[u"id"_s] = 15368;
    app[u"slug"_s] = u"github-actions"_s;
    app[u"node_id"_s] = u"MDM6QXBwMTUzNjg="_s;
    app[u"name"_s] = u"GitHub Actions"_s;
    app[u"description"_s] = u"Automate your workflow from idea to production"_s;
    app[u"external_url"_s] = u"https://help.github.com/en/actions"_s;
    app[u"html_url"_s] = u"https://github.com/apps/github-actions"_s;
    app[u"created_at"_s] = u"2018-07-30T09:30:17Z"_s;
    app[u"updated_at"_s] = u"2019-12-10T19:04:12Z"_s;
    app[u"events"_s] = QJsonArray{u"check_run"_s, u"check_suite"_s, u"pull_request"_s, u"push"_s};

    QJsonObject suite;
    // Too large for 32 bits, like the run ids; the sum is done in 64 bits.
    suite[u"id"_s] = 21000000000 + id / 10;

    run[u"node_id"_s] = u"CR_kwDOAbCdEf8AAAAE%1"_s.arg(id);
    run[u"external_id"_s] = sha(u"external-%1"_s.arg(id)).left(36);
    run[u"url"_s] = u"https://api.github.com/repos/quenlar/storefront/check-runs/%1"_s.arg(id);
    run[u"details_url"_s] = htmlURL;
    run[u"completed_at"_s] = timestamp(startMinute + 4);
    run[u"check_suite"_s] = suite;
    run[u"app"_s] = app;
    run[u"pull_requests"_s] = QJsonArray();
    return run;
}

// Builds the check-run pages in order. The name of the completion check comes from the settings,
// so the fixture and the resolver look for the same one.
std::array<QByteArray, pageCount> pageBytes(const QString &completionCheck)
{
    const QString ordinarySummary =
        u"Job finished in 3m 12s. 1,284 tests passed, 0 failed, 6 skipped. Cache restored from key "
        "node-modules-linux-x64-8f1c2e; 214 MB uploaded as build artefacts. See the job log for the full report, "
        "including timings per suite and the slowest ten tests."_s;
    const QString ordinaryText =
        u"## Slowest tests\n\n| Suite | Test | Time |\n|---|---|---|\n| checkout | applies stacked coupons | 1.82 s |\n"
        "| checkout | recalculates tax on address change | 1.41 s |\n| cart | merges guest cart on sign-in | 1.07 s |\n"
        "| search | paginates facets | 0.98 s |\n"_s;

    std::array<QByteArray, pageCount> pages;
    qint64 id = 22000000000;
    for (int page = 0; page < pageCount; ++page) {
        QJsonArray runs;
        // The id is set outside both loops and moves on with every run, so it stays unique from
        // page to page.
        for (int i = 0; i < runsPerPage; ++i, ++id) {
            // The run's position over all pages: run 19 of page 9 is 919. Commit, name, conclusion
            // and start minute all follow from it.
            const int index = page * runsPerPage + i;
            // Most runs belong to earlier pushes; the last hundred to the head.
            const bool onHead = index >= pageCount * runsPerPage - runsPerPage;
            // Each hundred runs share one commit, so each page has one: index 250 gives 250 / 100
            // + 1, "old-3". The last page, from 900 on, is the head's.
            const QString commit = onHead ? headSHA : sha(u"old-%1"_s.arg(index / 100 + 1));
            QString name = jobNames[std::size_t(index) % jobNames.size()];
            // A failure at 0, 23, 46 and so on. The completion check overrides this below: 69 is a
            // multiple of 23 but ends in 9, so it succeeds.
            QString conclusion = index % 23 == 0 ? u"failure"_s : u"success"_s;
            QString summary = ordinarySummary;
            // Ten runs on every page, those whose index ends in 9.
            if (index % 10 == 9) {
                // Every push ran the completion check too.
                name = completionCheck;
                summary = u"Marked 3 preview deployments as successful for this commit."_s;
                conclusion = u"success"_s;
            }
            // Run 19 of the last page is index 919, a completion check. This has to follow the
            // block above, which would set it back to success. The head is left with nine
            // successful completion checks and one skipped.
            if (onHead && i == 19)
                conclusion = u"skipped"_s; // an earlier attempt on the head that was skipped
            // The index is also the start minute, so later runs start later. Every third run
            // carries the long text and the others send null.
            runs.append(
                checkRun(id, name, commit, conclusion, index, summary, index % 3 == 0 ? ordinaryText : QString()));
        }
        // The count passed along is that of all pages, 1000, not the hundred runs on this one.
        pages[std::size_t(page)] = GhReplies::compact(GhReplies::checkPage(runs, pageCount * runsPerPage));
    }
    return pages;
}

// One complete set of input: the raw replies, plus the settings and deployed branches the resolver
// needs beside them. Members are initialised in the order they are declared, so settings must stay
// above pages, whose initialiser reads the name of the completion check from it.
struct Fixture {
    WatcherSettings settings;
    QByteArray detail;
    std::array<QByteArray, pageCount> pages;
    PreviewResolver::DeployedBranches deployed;

    explicit Fixture(HeadLink where)
        : detail(detailBytes(where))
        , pages(pageBytes(settings.completionCheck))
    {
        // The branch was last deployed for an older push, so branch links never tie.
        deployed.insert(u"feature-checkout-rework"_s, sha(u"old-3"_s));
    }

    [[nodiscard]] qint64 totalBytes() const
    {
        qint64 total = detail.size();
        for (const QByteArray &page : pages)
            total += page.size();
        return total;
    }
};

// Both fixtures are built on the first call, whichever is asked for, and then kept until the
// program ends. The benchmarks call this before their timed loops, so building the data is never
// measured.
const Fixture &fixture(HeadLink where = HeadLink::inOldestBotComment)
{
    static const Fixture oldest(HeadLink::inOldestBotComment);
    static const Fixture newest(HeadLink::inNewestBotComment);
    return where == HeadLink::inOldestBotComment ? oldest : newest;
}

// Joins the runs of all pages in page order. Space for all 1000 is reserved first, so the list
// need not grow as pages are added.
QList<CheckRun> decodePages(const Fixture &f)
{
    QList<CheckRun> runs;
    runs.reserve(qsizetype{pageCount} * runsPerPage);
    for (const QByteArray &page : f.pages)
        runs.append(CheckPage::fromJson(page).check_runs);
    return runs;
}

// A measurement of the wrong outcome is worthless, so check it once up front.
bool resolvesReady(benchmark::State &state, const WatchedPR &pr)
{
    // The address in the anchor of the head's bot comment, with its "&amp;" decoded. The Markdown
    // link beside it lacks env=staging and would not match.
    const QString expected = manifestLink(u"testSha="_s + headSHA + u"&env=staging"_s);
    if (pr.state == PreviewState::ready && pr.previewURL == expected)
        return true;
    state.SkipWithError("the fixture did not resolve to the head commit's preview");
    return false;
}

// Times the whole path for one fixture, from bytes to result. The same work is done once before
// the loop to check the outcome, and the inner block frees that copy before timing starts.
void decodeAndResolve(benchmark::State &state, HeadLink where)
{
    const Fixture &f = fixture(where);
    {
        const PRDetail detail = PRDetail::fromJson(f.detail);
        if (detail.comments.size() != commentCount
            || !resolvesReady(state, PreviewResolver::resolve(detail, decodePages(f), f.settings, f.deployed)))
            return;
    }
    // Every pass decodes the bytes again and also frees what it decoded, so both are in the
    // measured time. Settings and deployed branches are ready beforehand.
    for (auto _ : state) {
        const PRDetail detail = PRDetail::fromJson(f.detail);
        const QList<CheckRun> runs = decodePages(f);
        WatchedPR pr = PreviewResolver::resolve(detail, runs, f.settings, f.deployed);
        benchmark::DoNotOptimize(pr);
    }
    // The rate covers the view and all ten pages together, as every pass reads them all.
    state.SetBytesProcessed(state.iterations() * f.totalBytes());
    state.counters["json_KiB"] = double(f.totalBytes()) / 1024.0;
}
void BM_DecodeAndResolve(benchmark::State &state)
{
    // The heavy case: the head is named only by comment 0, the first of all.
    decodeAndResolve(state, HeadLink::inOldestBotComment);
}
BENCHMARK(BM_DecodeAndResolve)->Unit(benchmark::kMillisecond);

void BM_DecodeAndResolveHeadInNewest(benchmark::State &state)
{
    // The usual case: the head is named by the comment at 995, the bot's last.
    decodeAndResolve(state, HeadLink::inNewestBotComment);
}
BENCHMARK(BM_DecodeAndResolveHeadInNewest)->Unit(benchmark::kMillisecond);

// The three parts on their own, to see where the time goes.
void BM_DecodeDetail(benchmark::State &state)
{
    // Takes the default fixture, with the head in the oldest bot comment, as the two benchmarks
    // below do. That keeps the parts comparable with BM_DecodeAndResolve.
    const Fixture &f = fixture();
    for (auto _ : state) {
        PRDetail detail = PRDetail::fromJson(f.detail);
        benchmark::DoNotOptimize(detail);
    }
    state.SetBytesProcessed(state.iterations() * f.detail.size());
}
BENCHMARK(BM_DecodeDetail)->Unit(benchmark::kMillisecond);

void BM_DecodeCheckPages(benchmark::State &state)
{
    const Fixture &f = fixture();
    for (auto _ : state) {
        QList<CheckRun> runs = decodePages(f);
        benchmark::DoNotOptimize(runs);
    }
    // Taking the view off the total leaves the bytes of the ten pages, which are all that this
    // loop decodes.
    state.SetBytesProcessed(state.iterations() * (f.totalBytes() - f.detail.size()));
}
BENCHMARK(BM_DecodeCheckPages)->Unit(benchmark::kMillisecond);

void BM_ResolveOnly(benchmark::State &state)
{
    // Decoding is done once, ahead of the loop, so only the resolver is timed. Its input is const
    // and the same for each pass.
    const Fixture &f = fixture();
    const PRDetail detail = PRDetail::fromJson(f.detail);
    const QList<CheckRun> runs = decodePages(f);
    if (!resolvesReady(state, PreviewResolver::resolve(detail, runs, f.settings, f.deployed)))
        return;
    for (auto _ : state) {
        WatchedPR pr = PreviewResolver::resolve(detail, runs, f.settings, f.deployed);
        benchmark::DoNotOptimize(pr);
    }
}
BENCHMARK(BM_ResolveOnly)->Unit(benchmark::kMillisecond);

} // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
