#include "FixedValues.h"
#include "PreviewResolver.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using PreviewResolver::DeployedBranches;

Q_DECLARE_METATYPE(PRDetail)
Q_DECLARE_METATYPE(QList<CheckRun>)
Q_DECLARE_METATYPE(PreviewState)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestPreviewResolver : public QObject
{
    Q_OBJECT

private slots:
    void decides_data();
    void decides();
    void commonFields();
    void repositoryFallsBackToGitHub();
    void shortHeadIsWholeWhenShort();
    void longTitleIsCapped();
    void repliedTextsAreCapped_data();
    void repliedTextsAreCapped();
};

namespace {

const QString head = u"3f1c2e4d5b6a7988a1b2c3d4e5f60718293a4b5c"_s;
const QString oldCommit = u"0000000000000000000000000000000000000001"_s;
const QString prURL = u"https://"_s + FixedValues::gitHubWebHost + u"/Octo/App/pull/7"_s;
const QString check = u"Mark Preview Deployments Success"_s;
const QString bot = u"quenlar-deploy-preview[bot]"_s;
const QString buildPage = u"https://"_s + FixedValues::gitHubWebHost + u"/Octo/App/actions/runs/1"_s;
const QString unverifiedText =
    u"Build passed, but no preview link is tied to this commit. No ready notification will be sent."_s;

PRDetail pullRequest(QList<PRComment> comments = {}, const QString &state = u"OPEN"_s, bool draft = false)
{
    return {
        .title = u"Tidy the settings page"_s,
        .url = prURL,
        .number = 7,
        .headRefOid = head,
        .state = state,
        .isDraft = draft,
        .comments = std::move(comments),
        .createdAt = u"2024-05-01T12:34:56Z"_s,
        .updatedAt = u"2024-05-02T08:00:00.250+02:00"_s,
    };
}

PRComment comment(const std::optional<QString> &login, const QString &body,
                  const std::optional<QString> &updatedAt = {})
{
    std::optional<PRComment::Author> author;
    if (login)
        author = PRComment::Author{*login};
    return {.author = author, .body = body, .updatedAt = updatedAt};
}

struct RunShape {
    qint64 id = 1;
    QString status = u"completed"_s;
    std::optional<QString> conclusion = u"success"_s;
    std::optional<QString> startedAt = u"2024-05-01T13:00:00Z"_s;
    std::optional<QString> htmlURL = buildPage;
    std::optional<CheckRun::Output> output = std::nullopt;
    QString name = check;
    QString sha = head;
};

CheckRun run(const RunShape &shape)
{
    return {
        .id = shape.id,
        .name = shape.name,
        .head_sha = shape.sha,
        .status = shape.status,
        .conclusion = shape.conclusion,
        .html_url = shape.htmlURL,
        .started_at = shape.startedAt,
        .output = shape.output,
    };
}

QString markdownPreview(const QString &link)
{
    return u"Your preview is live: [Open Preview]("_s + link + u")"_s;
}

QString commitPreview(const QString &sha)
{
    return u"https://preview.example/builds/"_s + sha + u"/"_s;
}

QString branchPreview(const QString &branch)
{
    return u"https://"_s + FixedValues::previewAppHost + u"/set-test-manifest?testBranch="_s + branch;
}

} // namespace

void TestPreviewResolver::decides_data()
{
    QTest::addColumn<PRDetail>("detail");
    QTest::addColumn<QList<CheckRun>>("checks");
    QTest::addColumn<DeployedBranches>("branches");
    QTest::addColumn<PreviewState>("state");
    QTest::addColumn<QString>("explanation");
    QTest::addColumn<QString>("actionTitle");
    QTest::addColumn<QString>("actionURL");

    const QString tiedLink = commitPreview(head);
    const PRDetail withBotLink = pullRequest({comment(bot, markdownPreview(tiedLink))});
    const QList<CheckRun> succeeded{run({})};
    const QString readyText = u"Preview verified for commit 3f1c2e4."_s;
    const QString waitingText = u"Waiting for “Mark Preview Deployments Success” on the latest commit."_s;
    const QString buildingText = u"A new preview is being prepared for the latest commit."_s;

    QTest::newRow("ready through the bot's commit link")
        << withBotLink << succeeded << DeployedBranches() << PreviewState(PreviewState::ready) << readyText
        << u"Open preview"_s << tiedLink;
    QTest::newRow("closed even when ready")
        << pullRequest(withBotLink.comments, u"MERGED"_s) << succeeded << DeployedBranches()
        << PreviewState(PreviewState::closed) << u"This PR is no longer open."_s << u"View pull request"_s << prURL;
    QTest::newRow("open in lower case") << pullRequest(withBotLink.comments, u"open"_s) << succeeded
                                        << DeployedBranches() << PreviewState(PreviewState::ready) << readyText
                                        << u"Open preview"_s << tiedLink;
    QTest::newRow("draft whatever the checks")
        << pullRequest(withBotLink.comments, u"OPEN"_s, true) << succeeded << DeployedBranches()
        << PreviewState(PreviewState::draft) << u"Mark it ready for review on GitHub when you’re ready."_s
        << u"Open draft"_s << prURL;
    QTest::newRow("no runs") << withBotLink << QList<CheckRun>() << DeployedBranches()
                             << PreviewState(PreviewState::waiting) << waitingText << u"View pull request"_s << prURL;
    QTest::newRow("run on an older commit")
        << withBotLink << QList<CheckRun>{run({.sha = oldCommit})} << DeployedBranches()
        << PreviewState(PreviewState::waiting) << waitingText << u"View pull request"_s << prURL;
    QTest::newRow("check name in other case")
        << withBotLink << QList<CheckRun>{run({.name = check.toUpper()})} << DeployedBranches()
        << PreviewState(PreviewState::ready) << readyText << u"Open preview"_s << tiedLink;
    QTest::newRow("check name with trailing space")
        << withBotLink << QList<CheckRun>{run({.name = check + u" "_s})} << DeployedBranches()
        << PreviewState(PreviewState::waiting) << waitingText << u"View pull request"_s << prURL;
    QTest::newRow("other checks ignored")
        << withBotLink << QList<CheckRun>{run({.name = u"lint"_s})} << DeployedBranches()
        << PreviewState(PreviewState::waiting) << waitingText << u"View pull request"_s << prURL;
    QTest::newRow("skipped set aside for one in progress")
        << withBotLink
        << QList<CheckRun>{run({.id = 9, .conclusion = u"skipped"_s, .startedAt = u"2024-05-01T14:00:00Z"_s}),
                           run({.id = 2, .status = u"in_progress"_s, .conclusion = std::nullopt})}
        << DeployedBranches() << PreviewState(PreviewState::building) << buildingText << u"View build"_s << buildPage;
    QTest::newRow("all skipped: the latest decides")
        << withBotLink
        << QList<CheckRun>{run({.id = 1, .conclusion = u"Skipped"_s, .startedAt = u"2024-05-01T13:00:00Z"_s}),
                           run({.id = 2, .conclusion = u"SKIPPED"_s, .startedAt = u"2024-05-01T14:00:00Z"_s})}
        << DeployedBranches() << PreviewState(PreviewState::failed) << u"The preview check finished with SKIPPED."_s
        << u"View failed build"_s << buildPage;
    QTest::newRow("latest start wins")
        << withBotLink
        << QList<CheckRun>{run({.id = 5, .startedAt = u"2024-05-01T15:00:00Z"_s}),
                           run({.id = 6, .status = u"queued"_s, .startedAt = u"2024-05-01T14:00:00Z"_s})}
        << DeployedBranches() << PreviewState(PreviewState::ready) << readyText << u"Open preview"_s << tiedLink;
    QTest::newRow("a start time beats none")
        << withBotLink
        << QList<CheckRun>{run({.id = 9, .startedAt = std::nullopt}), run({.id = 1, .status = u"queued"_s})}
        << DeployedBranches() << PreviewState(PreviewState::building) << buildingText << u"View build"_s << buildPage;
    QTest::newRow("equal starts: larger id")
        << withBotLink << QList<CheckRun>{run({.id = 8, .status = u"queued"_s}), run({.id = 3})} << DeployedBranches()
        << PreviewState(PreviewState::building) << buildingText << u"View build"_s << buildPage;
    QTest::newRow("complete tie keeps the earlier")
        << withBotLink << QList<CheckRun>{run({.id = 4, .status = u"queued"_s}), run({.id = 4})} << DeployedBranches()
        << PreviewState(PreviewState::building) << buildingText << u"View build"_s << buildPage;
    QTest::newRow("status in capitals") << withBotLink << QList<CheckRun>{run({.status = u"COMPLETED"_s})}
                                        << DeployedBranches() << PreviewState(PreviewState::ready) << readyText
                                        << u"Open preview"_s << tiedLink;
    QTest::newRow("failure names the conclusion")
        << withBotLink << QList<CheckRun>{run({.conclusion = u"Timed_Out"_s})} << DeployedBranches()
        << PreviewState(PreviewState::failed) << u"The preview check finished with Timed_Out."_s
        << u"View failed build"_s << buildPage;
    QTest::newRow("completed without conclusion")
        << withBotLink << QList<CheckRun>{run({.conclusion = std::nullopt})} << DeployedBranches()
        << PreviewState(PreviewState::failed) << u"The preview check finished with an unknown result."_s
        << u"View failed build"_s << buildPage;
    QTest::newRow("success in capitals") << withBotLink << QList<CheckRun>{run({.conclusion = u"SUCCESS"_s})}
                                         << DeployedBranches() << PreviewState(PreviewState::ready) << readyText
                                         << u"Open preview"_s << tiedLink;
    QTest::newRow("plain http build page opens the PR")
        << withBotLink << QList<CheckRun>{run({.status = u"queued"_s, .htmlURL = u"http://ci.example/1"_s})}
        << DeployedBranches() << PreviewState(PreviewState::building) << buildingText << u"View build"_s << prURL;
    QTest::newRow("no build page opens the PR")
        << withBotLink << QList<CheckRun>{run({.conclusion = u"failure"_s, .htmlURL = std::nullopt})}
        << DeployedBranches() << PreviewState(PreviewState::failed) << u"The preview check finished with failure."_s
        << u"View failed build"_s << prURL;
    QTest::newRow("link in the run's output needs no bot")
        << pullRequest()
        << QList<CheckRun>{run(
               {.output = CheckRun::Output{u"Deployed."_s, markdownPreview(u"https://out.example/x"_s)}})}
        << DeployedBranches() << PreviewState(PreviewState::ready) << readyText << u"Open preview"_s
        << u"https://out.example/x"_s;
    QTest::newRow("old commit's link no longer ties")
        << pullRequest({comment(bot, markdownPreview(commitPreview(oldCommit)))}) << succeeded << DeployedBranches()
        << PreviewState(PreviewState::unverified) << unverifiedText << u"Verify preview on GitHub"_s << prURL;
    QTest::newRow("branch preview deployed at the head")
        << pullRequest({comment(bot, markdownPreview(branchPreview(u"feature-x"_s)))}) << succeeded
        << DeployedBranches{{u"feature-x"_s, head}} << PreviewState(PreviewState::ready) << readyText
        << u"Open preview"_s << branchPreview(u"feature-x"_s);
    QTest::newRow("branch preview deployed at another commit")
        << pullRequest({comment(bot, markdownPreview(branchPreview(u"feature-x"_s)))}) << succeeded
        << DeployedBranches{{u"feature-x"_s, oldCommit}} << PreviewState(PreviewState::unverified) << unverifiedText
        << u"Verify preview on GitHub"_s << prURL;
    QTest::newRow("branch preview without a marker")
        << pullRequest({comment(bot, markdownPreview(branchPreview(u"feature-x"_s)))}) << succeeded
        << DeployedBranches() << PreviewState(PreviewState::unverified) << unverifiedText
        << u"Verify preview on GitHub"_s << prURL;
    QTest::newRow("someone else's link") << pullRequest({comment(u"someone"_s, markdownPreview(tiedLink))}) << succeeded
                                         << DeployedBranches() << PreviewState(PreviewState::unverified)
                                         << unverifiedText << u"Verify preview on GitHub"_s << prURL;
    QTest::newRow("comment without author")
        << pullRequest({comment(std::nullopt, markdownPreview(tiedLink))}) << succeeded << DeployedBranches()
        << PreviewState(PreviewState::unverified) << unverifiedText << u"Verify preview on GitHub"_s << prURL;
    QTest::newRow("newest comment first")
        << pullRequest({comment(bot, markdownPreview(commitPreview(head) + u"?v=old"_s), u"2024-05-01T10:00:00Z"_s),
                        comment(bot, markdownPreview(commitPreview(head) + u"?v=new"_s), u"2024-05-01T11:00:00Z"_s)})
        << succeeded << DeployedBranches() << PreviewState(PreviewState::ready) << readyText << u"Open preview"_s
        << commitPreview(head) + u"?v=new"_s;
    QTest::newRow("undated comment after dated ones")
        << pullRequest({comment(bot, markdownPreview(commitPreview(head) + u"?v=undated"_s)),
                        comment(bot, markdownPreview(commitPreview(head) + u"?v=dated"_s), u"2024-05-01T11:00:00Z"_s)})
        << succeeded << DeployedBranches() << PreviewState(PreviewState::ready) << readyText << u"Open preview"_s
        << commitPreview(head) + u"?v=dated"_s;
    QTest::newRow("equal times keep comment order")
        << pullRequest({comment(bot, markdownPreview(commitPreview(head) + u"?v=1"_s), u"2024-05-01T11:00:00Z"_s),
                        comment(bot, markdownPreview(commitPreview(head) + u"?v=2"_s), u"2024-05-01T11:00:00Z"_s)})
        << succeeded << DeployedBranches() << PreviewState(PreviewState::ready) << readyText << u"Open preview"_s
        << commitPreview(head) + u"?v=1"_s;
    QTest::newRow("untied link skipped for a tied one")
        << pullRequest({comment(bot, markdownPreview(u"https://preview.example/latest"_s) + u" "_s
                                         + u"[Preview](https://preview.example/?sha="_s + head + u")"_s)})
        << succeeded << DeployedBranches() << PreviewState(PreviewState::ready) << readyText << u"Open preview"_s
        << u"https://preview.example/?sha="_s + head;
}

void TestPreviewResolver::decides()
{
    QFETCH(PRDetail, detail);
    QFETCH(QList<CheckRun>, checks);
    QFETCH(DeployedBranches, branches);
    QFETCH(PreviewState, state);

    const WatchedPR result = PreviewResolver::resolve(detail, checks, WatcherSettings(), branches);
    QCOMPARE(result.state.rawValue(), state.rawValue());
    QTEST(result.explanation, "explanation");
    QTEST(result.actionTitle, "actionTitle");
    QTEST(result.actionURL, "actionURL");
    // A preview link exists exactly for ready records, and is what the button opens.
    QCOMPARE(result.previewURL.has_value(), state == PreviewState::ready);
    if (result.previewURL)
        QCOMPARE(*result.previewURL, result.actionURL);
}

void TestPreviewResolver::commonFields()
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const WatchedPR result = PreviewResolver::resolve(pullRequest(), {}, WatcherSettings(), {});
    const QDateTime after = QDateTime::currentDateTimeUtc();

    QCOMPARE(result.title, u"Tidy the settings page"_s);
    QCOMPARE(result.url, prURL);
    QCOMPARE(result.number, 7);
    QCOMPARE(result.repository, u"Octo/App"_s);
    QCOMPARE(result.headSHA, head);
    QVERIFY(result.checkedAt >= before && result.checkedAt <= after);
    QCOMPARE(result.createdAt, QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56), Qt::UTC));
    QCOMPARE(result.updatedAt, QDateTime(QDate(2024, 5, 2), QTime(6, 0, 0, 250), Qt::UTC));
}

void TestPreviewResolver::repositoryFallsBackToGitHub()
{
    PRDetail detail = pullRequest();
    detail.url = u"https://example.com/o/r/pull/7"_s;
    detail.createdAt = u"2024-05-01"_s;
    detail.updatedAt.reset();
    const WatchedPR result = PreviewResolver::resolve(detail, {}, WatcherSettings(), {});
    QCOMPARE(result.repository, u"GitHub"_s);
    QVERIFY(!result.createdAt);
    QVERIFY(!result.updatedAt);
}

void TestPreviewResolver::shortHeadIsWholeWhenShort()
{
    PRDetail detail = pullRequest();
    detail.headRefOid = u"abc12"_s;
    const QList<CheckRun> checks{
        run({.output = CheckRun::Output{std::nullopt, markdownPreview(u"https://o.example/"_s)}, .sha = u"abc12"_s})};
    const WatchedPR result = PreviewResolver::resolve(detail, checks, WatcherSettings(), {});
    QCOMPARE(result.explanation, u"Preview verified for commit abc12."_s);
}

void TestPreviewResolver::longTitleIsCapped()
{
    PRDetail detail = pullRequest();
    detail.title = QString(1 << 20, u'x');
    const WatchedPR result = PreviewResolver::resolve(detail, {}, WatcherSettings(), {});
    QCOMPARE(result.title, QString(255, u'x') + u'…');
}

void TestPreviewResolver::repliedTextsAreCapped_data()
{
    // A conclusion or a repository no real reply holds is cut as titles are,
    // so the card's explanation and the alert stay short.
    QTest::addColumn<QString>("url");
    QTest::addColumn<std::optional<QString>>("conclusion"); // none: no run
    QTest::addColumn<QString>("repository");
    QTest::addColumn<QString>("explanation");

    const QString github = u"https://"_s + FixedValues::gitHubWebHost + u"/"_s;
    const QString huge(8 << 20, u'x');
    const QString failed = u"The preview check finished with %1."_s;
    const QString waiting = u"Waiting for “Mark Preview Deployments Success” on the latest commit."_s;
    const QString longestOwner(39, u'o');
    const QString longestName(100, u'n');

    QTest::newRow("conclusion of 8 MB") << prURL << std::optional(huge) << u"Octo/App"_s
                                        << failed.arg(QString(255, u'x') + u'…');
    QTest::newRow("conclusion at the limit")
        << prURL << std::optional(QString(256, u'x')) << u"Octo/App"_s << failed.arg(QString(256, u'x'));
    QTest::newRow("a real conclusion") << prURL << std::optional(u"timed_out"_s) << u"Octo/App"_s
                                       << failed.arg(u"timed_out"_s);
    QTest::newRow("owner of 8 MB") << github + huge + u"/App/pull/7"_s << std::optional<QString>()
                                   << QString(255, u'x') + u'…' << waiting;
    QTest::newRow("name of 8 MB") << github + u"Octo/"_s + huge + u"/pull/7"_s << std::optional<QString>()
                                  << u"Octo/"_s + QString(250, u'x') + u'…' << waiting;
    QTest::newRow("the longest real repository")
        << github + longestOwner + u"/"_s + longestName + u"/pull/7"_s << std::optional<QString>()
        << longestOwner + u"/"_s + longestName << waiting;
}

void TestPreviewResolver::repliedTextsAreCapped()
{
    QFETCH(QString, url);
    QFETCH(std::optional<QString>, conclusion);
    PRDetail detail = pullRequest();
    detail.url = url;
    QList<CheckRun> checks;
    if (conclusion)
        checks.append(run({.conclusion = *conclusion}));
    const WatchedPR result = PreviewResolver::resolve(detail, checks, WatcherSettings(), {});
    QTEST(result.repository, "repository");
    QTEST(result.explanation, "explanation");
}

QTEST_APPLESS_MAIN(TestPreviewResolver)
#include "tst_previewresolver.moc"
