/*
 * Tests the client that runs the GitHub CLI as a child process, using a scripted gh and a local
 * HTTPS server in place of the network. A test gives FakeGh its answers, calls run(), discover()
 * or inspect() through runTask(), and then reads FakeGh's log to see what was started and with
 * which arguments. Failures are compared by the text the user would see, which messageOf() takes
 * from the exception. inspect() chains the steps: it reads the pull request, then its check runs,
 * and for links that name a branch it fetches a small file telling which commit is deployed there.
 * The tests follow the same order, from finding and running gh to the combined result.
 */
#include "ChildProcessGroups.h"
#include "ClientError.h"
#include "DecodingError.h"
#include "FixedValues.h"
#include "GitHubClient.h"
#include "OffMainThread.h"
#include "PlatformError.h"
#include "support/FakeGh.h"
#include "support/GhReplies.h"
#include "support/HttpsTestServer.h"
#include "support/TaskRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <signal.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::runTask;

namespace {

// Forty lower-case hex digits, the form the client accepts. Other tests shorten or alter this
// value to get commits that have to be refused.
const QString head = u"3f1c2e4d5b6a7988a1b2c3d4e5f60718293a4b5c"_s;
// The client takes the repository and number from this link, so octo/app and 7 come back in the
// expected arguments and replies.
const QString prURL = u"https://"_s + FixedValues::gitHubWebHost + u"/octo/app/pull/7"_s;
// The check run that marks a preview as complete. Runs with other names, such as the lint and unit
// test ones below, do not make a pull request ready.
const QString checkName = u"Mark Preview Deployments Success"_s;
// Preview links count in comments by this account; inspectFetchesAtMostThreeMarkers() shows that
// the same kind of link from someone else is ignored.
const QString bot = u"quenlar-deploy-preview[bot]"_s;

using GhReplies::comment;

// A `gh pr view --json ...` reply, as gh prints it.
QByteArray prView(const QString &sha = head, const QJsonArray &comments = {})
{
    return GhReplies::compact(GhReplies::prView({.title = u"Make it so"_s,
                                                 .url = prURL,
                                                 .number = 7,
                                                 .headRefOid = sha,
                                                 .comments = comments,
                                                 .createdAt = u"2024-05-01T12:00:00Z"_s,
                                                 .updatedAt = u"2024-05-02T08:00:00Z"_s}))
           + '\n';
}

// A null outputText, the default, leaves the run without any output, while an empty but non-null
// string would still create one. The run belongs to the head commit, which is also the one
// prView() reports by default.
QJsonObject checkRun(qint64 id, const QString &name, const QString &conclusion, const QString &outputText = {})
{
    QJsonObject run = GhReplies::checkRun(
        {.id = id,
         .name = name,
         .headSha = head,
         .conclusion = conclusion,
         .htmlUrl = u"https://"_s + FixedValues::gitHubWebHost + u"/octo/app/runs/%1"_s.arg(id),
         .startedAt = u"2024-05-01T13:00:00Z"_s,
         .output = outputText.isNull()
                       ? std::nullopt
                       : std::optional(GhReplies::Output{.summary = QJsonValue::Null, .text = outputText})});
    run.insert(u"app"_s, QJsonObject{{u"slug"_s, u"github-actions"_s}});
    return run;
}

// Ends without a line break, so that tests can join pages in different ways.
QByteArray checkPage(const QJsonArray &runs)
{
    return GhReplies::compact(GhReplies::checkPage(runs));
}

// Names a branch and not a commit, so the link alone cannot show which commit is deployed. For
// such a link the client asks the server for /test-assets/, the branch and /deployed-sha.txt.
QString branchLink(const QString &branch)
{
    return u"https://"_s + FixedValues::previewAppHost + u"/set-test-manifest?testBranch="_s + branch;
}

// Lets a test go on while gh is still running and look at the outcome later. The client is copied
// into the coroutine, but message and done point at the caller's variables, which have to outlive
// it. done is set last, so once it is true the message is complete.
QCoro::Task<> runRecordingFailure(GitHubClient client, QString *message, bool *done)
{
    const QStringList arguments{u"api"_s};
    try {
        co_await client.run(arguments, client.executable(), 60s);
    } catch (const std::exception &error) {
        *message = QString::fromUtf8(error.what());
    }
    *done = true;
}

// Not running: gone, or a zombie waiting for its parent.
bool processGone(pid_t pid)
{
    // The folder in /proc disappears once a process has been reaped, so a file that cannot be
    // opened means that it is gone.
    QFile status(u"/proc/%1/stat"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = status.readAll();
    // The process name stands in parentheses and may itself contain spaces or parentheses, so the
    // search starts from the end. In "123 (gh) Z 1" the last one is at index 7 and the state
    // letter two further on, at 9.
    const qsizetype close = line.lastIndexOf(')');
    // No parenthesis at all means that the process ended between opening and reading, which counts
    // as gone too.
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

// Returns a fixed text when nothing was thrown. It equals none of the expected messages, so a
// missing failure shows up in the comparison. Messages are read as UTF-8 because they contain
// typographic apostrophes.
QString messageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return u"(nothing thrown)"_s;
}

} // namespace

// There are no data members: the scripted gh, servers and temporary folders are locals of the
// tests. A test that changes the environment, umask or signal handling has to restore it itself,
// since those belong to the whole process.
class TestGitHubClient : public QObject
{
    Q_OBJECT

private slots:
    void executableLookupOrder_data();
    void executableLookupOrder();
    void missingCliStartsNothing();
    void runPassesArgumentsAndEnvironment();
    void failuresAreClassified_data();
    void failuresAreClassified();
    void signedOutUserIsToldToSignIn_data();
    void signedOutUserIsToldToSignIn();
    void launchFailureIsPlatformError();
    void scratchIsPrivate();
    void timeoutStopsStubbornChild();
    void outputLargerThanAPipe();
    void outputBeyondTheLimit_data();
    void outputBeyondTheLimit();
    void quittingStopsTheWholeGroup();
    void nothingStartsAfterQuitting();
    void workRunsOffTheMainThread();
    void discoverSendsTheSearch();
    void discoverRefusesBrokenReply();
    void inspectReadsEveryPage_data();
    void inspectReadsEveryPage();
    void inspectRefusesOtherLinks_data();
    void inspectRefusesOtherLinks();
    void replyNamesItsPullRequestOnGitHubOnly_data();
    void replyNamesItsPullRequestOnGitHubOnly();
    void inspectRefusesUnsafeEndpoint_data();
    void inspectRefusesUnsafeEndpoint();
    void inspectFailsOnBrokenDetail();
    void markerAcceptance_data();
    void markerAcceptance();
    void markerTimeLimit();
    void inspectFetchesAtMostThreeMarkers();
    void inspectTiesBranchPreviewThroughMarker();
};

void TestGitHubClient::executableLookupOrder_data()
{
    QTest::addColumn<QStringList>("kinds"); // per candidate: exe, plain, dir, none
    QTest::addColumn<int>("expected"); // index of the chosen candidate, -1 for none

    QTest::newRow("only the last") << QStringList{u"none"_s, u"none"_s, u"exe"_s} << 2;
    QTest::newRow("first of two") << QStringList{u"exe"_s, u"exe"_s, u"none"_s} << 0;
    QTest::newRow("not executable skipped") << QStringList{u"plain"_s, u"exe"_s, u"exe"_s} << 1;
    QTest::newRow("folder skipped") << QStringList{u"dir"_s, u"none"_s, u"exe"_s} << 2;
    QTest::newRow("nothing") << QStringList{u"plain"_s, u"dir"_s, u"none"_s} << -1;
}

void TestGitHubClient::executableLookupOrder()
{
    QFETCH(QStringList, kinds);
    QFETCH(int, expected);
    QTemporaryDir dir;
    QStringList candidates;
    // Creates gh0, gh1 and gh2 according to their kind; "none" just leaves the path missing. All
    // paths go into the candidate list, so the expected index counts the missing ones too.
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        const QString path = dir.filePath(u"gh%1"_s.arg(i));
        candidates.append(path);
        if (kinds[i] == "dir"_L1) {
            QVERIFY(QDir().mkdir(path));
        } else if (kinds[i] != "none"_L1) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A plain file keeps its default permissions, which do not include the right to
            // execute.
            if (kinds[i] == "exe"_L1)
                QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
    }
    const auto found = GitHubClient(candidates).executable();
    QCOMPARE(found, expected < 0 ? std::nullopt : std::optional(candidates[expected]));
    // The order matters as much as the entries, because the first usable candidate wins.
    QCOMPARE(GitHubClient::defaultCandidates(),
             (QStringList{u"/opt/homebrew/bin/gh"_s, u"/usr/local/bin/gh"_s, u"/usr/bin/gh"_s}));
}

void TestGitHubClient::missingCliStartsNothing()
{
    FakeGh gh;
    // With no usable candidate executable() returns nothing, and run() gets that empty value. It
    // has to report the missing program itself, with the same words as discover().
    const GitHubClient client({u"/nonexistent/gh"_s});
    QCOMPARE(messageOf([&] { runTask(client.run({u"api"_s}, client.executable(), 5s)); }),
             u"GitHub CLI is missing. Install it from "_s + FixedValues::cliDownloadSite + u", then sign in."_s);
    QCOMPARE(messageOf([&] { runTask(client.discover(WatcherSettings())); }),
             u"GitHub CLI is missing. Install it from "_s + FixedValues::cliDownloadSite + u", then sign in."_s);
    QVERIFY(gh.events(u"start"_s).isEmpty());
    QVERIFY(gh.leftovers().isEmpty());
}

void TestGitHubClient::runPassesArgumentsAndEnvironment()
{
    FakeGh gh;
    gh.answerAll({{u"stdout"_s, u"hello\n"_s}});
    // The child must see the fixed host and not this one, whereas the other variable has to reach
    // it unchanged. Together they show that the environment is inherited and then partly
    // overridden.
    qputenv("GH_HOST", "elsewhere.example");
    qputenv("TOVRIN_INHERITED", "kept");
    // A failing QCOMPARE returns from the test early, so the variables are removed by a guard and
    // not by a last line.
    const auto restore = qScopeGuard([] {
        qunsetenv("GH_HOST");
        qunsetenv("TOVRIN_INHERITED");
    });
    // Spaces, quotes, a command substitution, a separator, a pipe and a wildcard arrive unchanged
    // only if the arguments go to gh directly and not through a shell.
    const QStringList arguments{u"api"_s, u"q=a b \"c\" $(touch x) ; |"_s, u""_s, u"*"_s};
    const GitHubClient client = gh.client();

    QCOMPARE(runTask(client.run(arguments, client.executable(), 10s)), QByteArray("hello\n"));

    const QList<QJsonObject> starts = gh.events(u"start"_s);
    QCOMPARE(starts.size(), 1);
    QCOMPARE(gh.argumentLists().front(), arguments);
    const QJsonObject selected = starts.front().value(u"selected_env"_s).toObject();
    QCOMPARE(selected.value(u"GH_PROMPT_DISABLED"_s).toString(), u"1"_s);
    QCOMPARE(selected.value(u"GH_HOST"_s).toString(), QString(FixedValues::gitHubWebHost));
    QCOMPARE(selected.value(u"GH_PAGER"_s).toString(), u"cat"_s);
    QCOMPARE(selected.value(u"NO_COLOR"_s).toString(), u"1"_s);
    QCOMPARE(starts.front().value(u"env"_s).toObject().value(u"TOVRIN_INHERITED"_s).toString(), u"kept"_s);
    // With /dev/null as its input, a gh that asks a question reads the end of the input at once
    // and does not wait for an answer.
    QVERIFY(starts.front().value(u"stdin_is_devnull"_s).toBool());
    // Output goes to files and not to pipes, so gh cannot block on a full pipe;
    // outputLargerThanAPipe() depends on this.
    QCOMPARE(starts.front().value(u"stdout_kind"_s).toString(), u"file"_s);
    QCOMPARE(starts.front().value(u"stderr_kind"_s).toString(), u"file"_s);
    QVERIFY(gh.leftovers().isEmpty());
}

void TestGitHubClient::failuresAreClassified_data()
{
    QTest::addColumn<QString>("stderrHex");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QString signIn =
        u"GitHub sign-in or repository access needs attention. Sign in again; your organization may also require SSO approval."_s;
    const QString limit = u"GitHub’s request limit was reached. Wait a few minutes before refreshing."_s;
    const QString generic =
        u"GitHub couldn’t complete this request. Check your connection, search scope, and repository permissions."_s;
    // The error text travels as hex digits because one row holds bytes that are not valid UTF-8
    // and could not be written as a string.
    const auto hex = [](const char *text) { return QString::fromLatin1(QByteArray(text).toHex()); };

    QTest::newRow("401") << hex("gh: Bad credentials (HTTP 401)\n") << 1 << signIn;
    QTest::newRow("auth in any case") << hex("To get started with GitHub CLI, please run:  gh AUTH login\n") << 4
                                      << signIn;
    // The test for sign-in trouble looks for "auth" inside words too, so "author" is enough.
    QTest::newRow("author counts") << hex("could not find author\n") << 1 << signIn;
    QTest::newRow("403 for rights") << hex("HTTP 403: Resource not accessible by integration\n") << 1 << signIn;
    QTest::newRow("403 before rate limit")
        << hex("gh: API rate limit exceeded for user ID 1. (HTTP 403)\n") << 1 << signIn;
    // Without the 403 the same sentence is about the limit. The row before it has both, and there
    // sign-in wins, so the order of the two checks matters.
    QTest::newRow("rate limit alone") << hex("GraphQL: API rate limit exceeded for user ID 1.\n") << 1 << limit;
    // Unlike "auth", the words about the limit are matched in lower case only.
    QTest::newRow("Rate Limit capitalised") << hex("Rate Limit exceeded\n") << 1 << generic;
    QTest::newRow("network") << hex("error connecting to api.github.com\n") << 1 << generic;
    // "author" appears here too, but inside the web address gh quotes. Addresses are left out of
    // the search, so being offline is not mistaken for a sign-in problem.
    QTest::newRow("offline, asking for an author")
        << hex("Get \"https://api.github.com/search/issues?per_page=25&q=is%3Apr+author%3A%40me\": dial tcp: lookup "
               "api.github.com: no such host\n")
        << 1 << generic;
    // The same rule for numbers: 403 is part of the commit in the address and not a status.
    QTest::newRow("offline, 403 in a commit")
        << hex("Get \"https://api.github.com/repos/octo/app/commits/9b403c1/check-runs\": dial tcp 127.0.0.1:443: "
               "connect: connection refused\n")
        << 1 << generic;
    // Leaving out the address must not take the rest of the line with it; the 401 before it still
    // counts.
    QTest::newRow("401 beside an address")
        << hex("HTTP 401: Bad credentials (https://api.github.com/graphql)\n") << 1 << signIn;
    QTest::newRow("server error") << hex("gh: Server Error (HTTP 500)\n") << 2 << generic;
    QTest::newRow("not UTF-8 counts as empty") << u"fffe617574680a"_s << 1 << generic;
    QTest::newRow("nothing said") << QString() << 1 << generic;
}

void TestGitHubClient::failuresAreClassified()
{
    QFETCH(QString, stderrHex);
    QFETCH(int, exitCode);
    FakeGh gh;
    // The reply on standard output is valid JSON with a message of its own, which must not show up
    // in the result. The same script also answers if the client goes on to ask gh for a token, so
    // a generic row stays generic in that case.
    gh.answerAll({{u"stdout"_s, u"{\"message\":\"ignored\"}"_s}, {u"stderr_hex"_s, stderrHex}, {u"exit"_s, exitCode}});
    const GitHubClient client = gh.client();
    QTEST(messageOf([&] { runTask(client.run({u"api"_s}, client.executable(), 10s)); }), "message");
    QVERIFY(gh.leftovers().isEmpty());
}

// When the error text itself names no cause, the client asks gh whether it has a token. The rows
// vary that second answer while the first failure stays the same.
void TestGitHubClient::signedOutUserIsToldToSignIn_data()
{
    QTest::addColumn<QJsonObject>("tokenAnswer");
    QTest::addColumn<QString>("message");
    const QString signIn = ClientError::signInNeeded().message();
    const QString generic = ClientError::requestFailed().message();
    QTest::newRow("no token") << QJsonObject{{u"stderr"_s, u"no oauth token\n"_s}, {u"exit"_s, 1}} << signIn;
    QTest::newRow("holds a token") << QJsonObject{{u"stdout"_s, u"gho_secret\n"_s}} << generic;
    // Fails with the same exit code as the first row but in other words. Exit code 1 alone
    // therefore does not mean signed out.
    QTest::newRow("gh without the command")
        << QJsonObject{{u"stderr"_s, u"unknown command \"token\" for \"gh auth\"\n"_s}, {u"exit"_s, 1}} << generic;
}

void TestGitHubClient::signedOutUserIsToldToSignIn()
{
    QFETCH(QJsonObject, tokenAnswer);
    FakeGh gh;
    // The arguments tie this rule to the token question. It stands before the second rule, which
    // has no condition and so fits the request itself.
    tokenAnswer.insert(u"args"_s, QJsonArray{u"auth"_s, u"token"_s, u"--hostname"_s, FixedValues::gitHubWebHost});
    // A search gh made without a token, refused in words that name no sign-in.
    gh.setRules({tokenAnswer, QJsonObject{{u"stderr"_s, u"gh: Validation Failed (HTTP 422)\n"_s}, {u"exit"_s, 1}}});
    const GitHubClient client = gh.client();
    QTEST(messageOf([&] { runTask(client.run({u"api"_s}, client.executable(), 10s)); }), "message");

    // Asked only after the failure, and the token never comes our way.
    const QList<QJsonObject> starts = gh.events(u"start"_s);
    // One start for the request and one for the token question, in that order.
    QCOMPARE(starts.size(), 2);
    QCOMPARE(starts[1].value(u"argv"_s).toArray().first().toString(), u"auth"_s);
    // A character device, unlike the scratch files used for other calls, so the token is not
    // written to disk.
    QCOMPARE(starts[1].value(u"stdout_kind"_s).toString(), u"chr"_s);
    QVERIFY(gh.leftovers().isEmpty());
}

void TestGitHubClient::launchFailureIsPlatformError()
{
    QTemporaryDir dir;
    FakeGh gh;
    // Executable by its mode, but no program the system can start.
    const QString broken = dir.filePath(u"gh"_s);
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The literal is split because a hex escape takes as many hex digits as follow, and the E
    // would become part of it.
    file.write("\x7f"
               "ELF garbage");
    // Has to be closed before the start: the system refuses to run a file that is still open for
    // writing, and the test would then see a different error.
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    const GitHubClient client({broken});
    // The lookup accepts this file by its mode, so the failure comes from starting it. It gets the
    // general system message and not the one about a missing gh.
    QCOMPARE(messageOf([&] { runTask(client.run({u"api"_s}, client.executable(), 10s)); }),
             u"The operation couldn’t be completed."_s);
    QVERIFY(gh.leftovers().isEmpty());
}

void TestGitHubClient::scratchIsPrivate()
{
    // A permissive umask must not widen what other users may read.
    const mode_t previous = ::umask(0);
    // The umask belongs to the whole process and would otherwise affect the tests that follow.
    const auto restore = qScopeGuard([previous] { ::umask(previous); });
    FakeGh gh;
    gh.answerAll({{u"stdout"_s, u"{}"_s}});
    const GitHubClient client = gh.client();
    QCOMPARE(runTask(client.run({u"api"_s}, client.executable(), 10s)), QByteArray("{}"));
    const QJsonObject start = gh.events(u"start"_s).front();
    // With a umask of 0 nothing is masked out, so the modes seen here are the ones the client
    // asked for. The numbers are octal: the folder is open to its owner alone, and so are the
    // files.
    QCOMPARE(start.value(u"stdout_folder_mode"_s).toInt(), 0700);
    QCOMPARE(start.value(u"stdout_mode"_s).toInt(), 0600);
    QCOMPARE(start.value(u"stderr_mode"_s).toInt(), 0600);
    QVERIFY(gh.leftovers().isEmpty());
}

void TestGitHubClient::timeoutStopsStubbornChild()
{
    // The child inherits an ignored SIGTERM from its first instruction on,
    // so it is stubborn however slowly it starts.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    // An ignored signal stays ignored when a new program is started, which a handler would not.
    // The old setting is kept in previous for the guard below.
    QCOMPARE(::sigaction(SIGTERM, &ignore, &previous), 0);
    const auto restore = qScopeGuard([&previous] { ::sigaction(SIGTERM, &previous, nullptr); });

    FakeGh gh;
    // The delay of 60 seconds is far beyond the limit of 1 second used here, so gh cannot end by
    // itself within this test.
    gh.answerAll({{u"delay"_s, 60}, {u"ignore_sigterm"_s, true}});
    const GitHubClient client = gh.client();
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(messageOf([&] { runTask(client.run({u"api"_s}, client.executable(), 1s)); }),
             u"GitHub took too long to respond. Try refreshing again."_s);
    // Never before the limit, and the stubborn child got its grace period
    // before being killed.
    QVERIFY2(clock.elapsed() >= 1'200, qPrintable(QString::number(clock.elapsed())));
    // Well below the 60 seconds gh would have slept, with room for a slow machine.
    QVERIFY2(clock.elapsed() < 20'000, "the child must be killed, not waited for");

    // Killed and reaped: nothing of it is left.
    const auto pid = static_cast<pid_t>(gh.events(u"start"_s).front().value(u"pid"_s).toInteger());
    // Signal 0 sends nothing and just checks that the process exists. A zombie would still pass
    // that check, so -1 shows that the child was reaped as well as stopped.
    QCOMPARE(::kill(pid, 0), -1);
    QVERIFY(!QFile::exists(u"/proc/%1"_s.arg(pid)));
    // The list may be empty, because a child that ignores SIGTERM from the start need not notice
    // it. If one was recorded, it has to be marked as ignored.
    for (const QJsonObject &term : gh.events(u"sigterm"_s))
        QVERIFY(term.value(u"ignored"_s).toBool());
    QVERIFY(gh.leftovers().isEmpty());
}

void TestGitHubClient::outputLargerThanAPipe()
{
    FakeGh gh;
    gh.answerAll({{u"stdout"_s, u"0123456789abcdef"_s}, {u"stdout_repeat"_s, 327680}});
    const GitHubClient client = gh.client();
    const QByteArray output = runTask(client.run({u"api"_s}, client.executable(), 30s));
    // 16 bytes repeated 327680 times make 5242880 bytes, or 5 MiB, many times what a pipe holds on
    // Linux. If the output went to a pipe that nobody read until the end, gh would block and run
    // into the time limit.
    QCOMPARE(output.size(), 16 * 327680);
    QVERIFY(output.startsWith("0123456789abcdef0123") && output.endsWith("cdef"));
    QVERIFY(gh.leftovers().isEmpty());
}

void TestGitHubClient::outputBeyondTheLimit_data()
{
    QTest::addColumn<QJsonObject>("answer");
    // One mebibyte repeated 80 times gives 80 MiB, which is above the client's limit, while the 5
    // MiB of the test before are still accepted.
    const QString mebibyte(qsizetype{1024} * 1024, u'x');
    // Each would pass for a real answer if it were read whole: a sign-in
    // word at the very end, or a zero exit.
    QTest::newRow("stdout") << QJsonObject{{u"stdout"_s, mebibyte}, {u"stdout_repeat"_s, 80}};
    QTest::newRow("stderr") << QJsonObject{
        {u"stderr"_s, mebibyte}, {u"stderr_repeat"_s, 80}, {u"stderr_after"_s, u"HTTP 401"_s}, {u"exit"_s, 1}};
}

void TestGitHubClient::outputBeyondTheLimit()
{
    QFETCH(QJsonObject, answer);
    FakeGh gh;
    gh.answerAll(answer);
    const GitHubClient client = gh.client();
    // Both rows expect the general message. For standard error this shows that the sign-in word
    // after the 80 MiB was not used, and for standard output that a cut answer is not returned as
    // a whole one.
    QCOMPARE(
        messageOf([&] { runTask(client.run({u"api"_s}, client.executable(), 30s)); }),
        u"GitHub couldn’t complete this request. Check your connection, search scope, and repository permissions."_s);
    const auto pid = static_cast<pid_t>(gh.events(u"start"_s).front().value(u"pid"_s).toInteger());
    QVERIFY(!QFile::exists(u"/proc/%1"_s.arg(pid)));
    QVERIFY(gh.leftovers().isEmpty());
}

void TestGitHubClient::quittingStopsTheWholeGroup()
{
    FakeGh gh;
    // Besides ignoring SIGTERM, gh starts a child of its own. Stopping gh alone would leave that
    // child running, so the whole group has to be stopped.
    gh.answerAll({{u"delay"_s, 60}, {u"ignore_sigterm"_s, true}, {u"spawn"_s, true}});
    const GitHubClient client = gh.client();
    const std::shared_ptr<ChildProcessGroups> children = client.children();
    // Set up before close(), since a spy records just the signals sent after it was made.
    QSignalSpy drained(children.get(), &ChildProcessGroups::drained);

    QString message;
    bool done = false;
    // Not awaited, so the test goes on while gh runs. The result is kept in a variable so that the
    // task stays alive until the end of the test.
    auto running = runRecordingFailure(client, &message, &done);

    // The wrapper has started a child of its own before the quit.
    QTRY_VERIFY_WITH_TIMEOUT(!gh.events(u"spawned"_s).isEmpty(), 30'000);
    // The run must still be waiting here; otherwise the failure below could have a cause other
    // than quitting.
    QVERIFY(!done);
    children->close();
    QTRY_VERIFY_WITH_TIMEOUT(done, 30'000);
    // The signal comes once for the whole group, not once for each process.
    QCOMPARE(drained.size(), 1);
    QCOMPARE(
        message,
        u"GitHub couldn’t complete this request. Check your connection, search scope, and repository permissions."_s);

    // The first pid is gh itself and the second is the process it started. They are checked one
    // after the other because they can disappear at different times.
    for (const QString &kind : {u"start"_s, u"spawned"_s}) {
        const auto pid = static_cast<pid_t>(gh.events(kind).front().value(u"pid"_s).toInteger());
        // The grandchild is not ours to reap; it may linger as a zombie of
        // init for a moment, but it must not be running.
        QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 10'000);
    }
    QVERIFY(gh.leftovers().isEmpty());
}

void TestGitHubClient::nothingStartsAfterQuitting()
{
    FakeGh gh;
    gh.answerAll({{u"stdout"_s, u"{}"_s}});
    const GitHubClient client = gh.client();
    // With no child running, close() has nothing to wait for and sends the signal before it
    // returns. That is why the count is compared at once and not awaited.
    QSignalSpy drained(client.children().get(), &ChildProcessGroups::drained);
    client.children()->close();
    QCOMPARE(drained.size(), 1);
    // The refusal has to come before a process is created, so the log of starts stays empty
    // although gh exists and would answer.
    QCOMPARE(
        messageOf([&] { runTask(client.run({u"api"_s}, client.executable(), 10s)); }),
        u"GitHub couldn’t complete this request. Check your connection, search scope, and repository permissions."_s);
    QVERIFY(gh.events(u"start"_s).isEmpty());
}

void TestGitHubClient::workRunsOffTheMainThread()
{
    QThread *worker = nullptr;
    // Capturing a local by reference works here because runTask() returns only after the work is
    // done.
    QCOMPARE(runTask(offMainThread([&worker] {
                 worker = QThread::currentThread();
                 return 42;
             })),
             42);
    QVERIFY(worker && worker != QThread::currentThread());
    // An error travels back as itself.
    try {
        // The exception is thrown on the worker thread and has to arrive here with its own type.
        // Had it been turned into another exception, the catch below would not match and its kind
        // would be lost.
        runTask(offMainThread([]() -> int { throw DecodingError(DecodingError::Kind::Corrupted); }));
        QFAIL("nothing thrown");
    } catch (const DecodingError &error) {
        QCOMPARE(error.kind(), DecodingError::Kind::Corrupted);
    }
}

void TestGitHubClient::discoverSendsTheSearch()
{
    FakeGh gh;
    // One item against a total of 40 and an incomplete flag: the three values are independent, so
    // the client has to pass them on as gh gave them and not count for itself.
    const QJsonArray items{GhReplies::searchItem({.title = u"A"_s, .url = u"https://x/1"_s, .number = 1})};
    gh.answerAll({{u"stdout"_s, GhReplies::text(GhReplies::searchPage(items, 40, true))}});
    WatcherSettings settings;
    // The spaces around the scope are kept. The expected query below therefore has two spaces
    // before org:octo and one after it.
    settings.scope = u" org:octo "_s;
    const SearchPage page = runTask(gh.client().discover(settings));
    QCOMPARE(page.total_count, 40);
    QVERIFY(page.incomplete_results);
    QCOMPARE(page.items.size(), 1);
    // The query is one argument, including its quotation marks, since no shell takes them off. The
    // comparison covers the whole list, so the order of the options counts too.
    QCOMPARE(
        gh.argumentLists(),
        (QList<QStringList>{{u"api"_s, u"--hostname"_s, FixedValues::gitHubWebHost, u"--method"_s, u"GET"_s,
                             u"search/issues"_s, u"-f"_s, u"q=is:pr is:open label:\"preview changes\"  org:octo "_s,
                             u"-f"_s, u"sort=created"_s, u"-f"_s, u"order=desc"_s, u"-f"_s, u"per_page=25"_s}}));
}

void TestGitHubClient::discoverRefusesBrokenReply()
{
    FakeGh gh;
    // gh exits normally here, but that is not enough: the reply must also decode, or the caller
    // gets an error and not an empty page.
    gh.answerAll({{u"stdout"_s, u""_s}});
    QCOMPARE(messageOf([&] { runTask(gh.client().discover(WatcherSettings())); }),
             u"The data couldn’t be read because it isn’t in the correct format."_s);
}

void TestGitHubClient::inspectReadsEveryPage_data()
{
    QTest::addColumn<QByteArray>("checksReply");

    // 120 runs; only the last one is the completion check, with the preview
    // link in its output, so the result is ready only if every page arrived.
    QJsonArray first;
    // Ids 1 to 100 fill the first page. The second holds 101 to 119 and then 120, the completion
    // check, so it has 20 runs.
    for (int i = 1; i <= 100; ++i)
        first.append(checkRun(i, u"unit tests"_s, u"success"_s));
    QJsonArray second;
    for (int i = 101; i < 120; ++i)
        second.append(checkRun(i, u"lint"_s, u"success"_s));
    second.append(checkRun(120, checkName, u"success"_s, u"[Open Preview](https://preview.example/p/1)"_s));

    // The three rows are different ways in which the pages can be joined: directly one after the
    // other, on separate lines, or as elements of one array. Each has to give the same result.
    QTest::newRow("pages back to back") << checkPage(first) + checkPage(second);
    QTest::newRow("pages with line breaks") << checkPage(first) + "\n" + checkPage(second) + "\n";
    QTest::newRow("one array of pages") << "[" + checkPage(first) + "," + checkPage(second) + "]";
}

void TestGitHubClient::inspectReadsEveryPage()
{
    QFETCH(QByteArray, checksReply);
    FakeGh gh;
    // The first rule answers the request for the pull request and the second the one for its
    // checks. The reply with the checks is passed as hex so that it reaches the client byte for
    // byte.
    gh.setRules(
        {QJsonObject{{u"args_prefix"_s, QJsonArray{u"pr"_s, u"view"_s}}, {u"stdout"_s, QString::fromUtf8(prView())}},
         QJsonObject{{u"args_contains"_s, u"check-runs"_s},
                     {u"stdout_hex"_s, QString::fromLatin1(checksReply.toHex())}}});

    const WatchedPR result = runTask(gh.client().inspect(prURL, WatcherSettings()));
    QCOMPARE(result.state.rawValue(), u"ready"_s);
    QCOMPARE(result.previewURL, u"https://preview.example/p/1"_s);
    QCOMPARE(result.repository, u"octo/app"_s);
    // Two starts in all, although there are two pages: following the pages is left to gh through
    // --paginate. The path in the second call is built from the repository in the link and the
    // head commit in the first reply.
    QCOMPARE(gh.argumentLists(),
             (QList<QStringList>{{u"pr"_s, u"view"_s, prURL, u"--json"_s,
                                  u"title,url,number,headRefOid,state,isDraft,comments,createdAt,updatedAt"_s},
                                 {u"api"_s, u"--hostname"_s, FixedValues::gitHubWebHost, u"--paginate"_s,
                                  u"repos/octo/app/commits/"_s + head + u"/check-runs?per_page=100&filter=latest"_s}}));
    QVERIFY(gh.leftovers().isEmpty());
}

void TestGitHubClient::inspectRefusesOtherLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("issue") << u"https://"_s + FixedValues::gitHubWebHost + u"/octo/app/issues/7"_s;
    QTest::newRow("other host") << u"https://example.com/octo/app/pull/7"_s;
    QTest::newRow("not a link") << u"octo/app#7"_s;
}

void TestGitHubClient::inspectRefusesOtherLinks()
{
    QFETCH(QString, link);
    FakeGh gh;
    // gh would give a good answer for any link, so the refusal can only come from the client's own
    // check, before it starts anything.
    gh.answerAll({{u"stdout"_s, QString::fromUtf8(prView())}});
    QCOMPARE(messageOf([&] { runTask(gh.client().inspect(link, WatcherSettings())); }),
             u"Expected a "_s + FixedValues::gitHubWebHost + u" pull request URL."_s);
    QVERIFY(gh.events(u"start"_s).isEmpty());
}

void TestGitHubClient::replyNamesItsPullRequestOnGitHubOnly_data()
{
    QTest::addColumn<QString>("answered");
    QTest::addColumn<QString>("kept");

    const QString base = u"https://"_s + FixedValues::gitHubWebHost;
    // The owner's case and the repository name differ, but the host is right and the number is
    // still 7, so the new address replaces the one asked for.
    QTest::newRow("moved repository: followed") << base + u"/Octo/renamed/pull/7"_s << base + u"/Octo/renamed/pull/7"_s;
    QTest::newRow("another host") << u"https://elsewhere.example/octo/app/pull/7"_s << prURL;
    QTest::newRow("not a pull request") << base + u"/octo/app/issues/7"_s << prURL;
    QTest::newRow("not a link") << u"javascript:alert(1)"_s << prURL;
    // A well-formed link on the right host, refused because its number is 8 and not 7.
    QTest::newRow("another pull request") << base + u"/octo/app/pull/8"_s << prURL;
    QTest::newRow("padded with spaces") << u" "_s + prURL + u" "_s << prURL;
}

void TestGitHubClient::replyNamesItsPullRequestOnGitHubOnly()
{
    QFETCH(QString, answered);
    QFETCH(QString, kept);
    // The number stays 7 in each row and just the link varies, so the link itself has to be
    // checked and not only the number beside it.
    const QByteArray detail = GhReplies::compact(
        GhReplies::prView({.title = u"Make it so"_s, .url = answered, .number = 7, .headRefOid = head}));
    FakeGh gh;
    gh.setRules(
        {QJsonObject{{u"args_prefix"_s, QJsonArray{u"pr"_s, u"view"_s}}, {u"stdout"_s, QString::fromUtf8(detail)}},
         QJsonObject{{u"stdout"_s, QString::fromUtf8(checkPage({}))}}});

    // The card's link, and its button while no check has run.
    const WatchedPR result = runTask(gh.client().inspect(prURL, WatcherSettings()));
    // A link that is not accepted does not fail the call; the link that was asked for is kept
    // instead.
    QCOMPARE(result.url, kept);
    QCOMPARE(result.actionURL, kept);
}

// Each row has one bad part and one good one, so the refusal can be traced to it. The commit comes
// from gh's reply and the owner and name from the link, and all three end up in the path of the
// next call.
void TestGitHubClient::inspectRefusesUnsafeEndpoint_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("sha");

    const QString base = u"https://"_s + FixedValues::gitHubWebHost;
    QTest::newRow("head with a path") << prURL << u"../../../user"_s;
    // 39 digits and a question mark make 40 characters, so checking the length alone would let it
    // through.
    QTest::newRow("head with a query") << prURL << head.left(39) + u"?"_s;
    QTest::newRow("short head") << prURL << head.left(12);
    // The encoded characters turn into a question mark here and into slashes in the next row. The
    // check therefore has to hold for the decoded name, which could otherwise change the path that
    // is requested.
    QTest::newRow("owner with a query") << base + u"/octo%3Fx=1/app/pull/7"_s << head;
    QTest::newRow("owner with a slash") << base + u"/octo%2F..%2Fx/app/pull/7"_s << head;
    QTest::newRow("name is dot-dot") << base + u"/octo/../pull/7"_s << head;
}

void TestGitHubClient::inspectRefusesUnsafeEndpoint()
{
    QFETCH(QString, link);
    QFETCH(QString, sha);
    FakeGh gh;
    gh.setRules(
        {QJsonObject{{u"args_prefix"_s, QJsonArray{u"pr"_s, u"view"_s}}, {u"stdout"_s, QString::fromUtf8(prView(sha))}},
         QJsonObject{{u"stdout"_s, QString::fromUtf8(checkPage({}))}}});
    // The link is a pull request link in form, so the message is the one for bad data and not the
    // one for a wrong link.
    QCOMPARE(messageOf([&] { runTask(gh.client().inspect(link, WatcherSettings())); }),
             u"The data couldn’t be read because it isn’t in the correct format."_s);
    // The detail may have been read; the check-runs call never went out.
    for (const QStringList &arguments : gh.argumentLists())
        QCOMPARE(arguments.front(), u"pr"_s);
}

void TestGitHubClient::inspectFailsOnBrokenDetail()
{
    FakeGh gh;
    gh.answerAll({{u"stdout"_s, u"<html>not json</html>"_s}});
    QCOMPARE(messageOf([&] { runTask(gh.client().inspect(prURL, WatcherSettings())); }),
             u"The data couldn’t be read because it isn’t in the correct format."_s);
    // The head commit comes from the first reply, so without it there is no second call to make.
    QCOMPARE(gh.events(u"start"_s).size(), 1);
}

void TestGitHubClient::markerAcceptance_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<std::optional<QString>>("commit");

    const QByteArray sha = head.toLatin1();
    // Space around the commit is dropped, but what is left has to be exactly 40 lower-case hex
    // digits. The rows below go one step past each side of that rule.
    QTest::newRow("plain") << 200 << sha << std::optional(head);
    QTest::newRow("with line break") << 200 << sha + "\n" << std::optional(head);
    QTest::newRow("surrounded by space") << 200 << " \t" + sha + "\r\n\n" << std::optional(head);
    QTest::newRow("upper case") << 200 << sha.toUpper() << std::optional<QString>();
    QTest::newRow("39 digits") << 200 << sha.left(39) << std::optional<QString>();
    QTest::newRow("41 digits") << 200 << sha + "0" << std::optional<QString>();
    QTest::newRow("not UTF-8") << 200 << sha + "\xff" << std::optional<QString>();
    // 40 digits and 1100 spaces are 1140 bytes. Trimming would leave a good commit, so the size is
    // what rules it out, before the content is looked at.
    QTest::newRow("padded beyond 1 KB") << 200 << sha + QByteArray(1100, ' ') << std::optional<QString>();
    // The body is a good commit here and in the row for 500, so the status alone decides.
    QTest::newRow("404") << 404 << sha << std::optional<QString>();
    QTest::newRow("304") << 304 << QByteArray() << std::optional<QString>();
    QTest::newRow("500") << 500 << sha << std::optional<QString>();
}

void TestGitHubClient::markerAcceptance()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    HttpsTestServer server;
    QVERIFY(server.start());
    server.answer(u"/test-assets/feature-x/deployed-sha.txt"_s, {.status = status, .body = body, .headers = {}});
    // The server's certificate comes from an authority made for the test, which has to be passed
    // in or the connection is refused, as markerTimeLimit() shows at its end.
    const DeployedCommitFetcher fetcher({.base = server.base(), .extraCaCertificates = server.caCertificates()});

    QTEST(runTask(fetcher.fetch(u"feature-x"_s)), "commit");
    // One request, even for the rows that fail: an unusable answer is not asked for again.
    QCOMPARE(server.requests(), QList<QString>{u"/test-assets/feature-x/deployed-sha.txt"_s});
    const QList<QByteArray> headers = server.headersOf(server.requests().front());
    // Asks caches on the way for a fresh copy. A stored answer could name the commit that was
    // deployed before and make a preview look out of date.
    QVERIFY(std::any_of(headers.begin(), headers.end(),
                        [](const QByteArray &line) { return line.trimmed().toLower() == "cache-control: no-cache"; }));
}

void TestGitHubClient::markerTimeLimit()
{
    HttpsTestServer server;
    QVERIFY(server.start());
    // The server takes the request and then says nothing, so only the fetcher's own limit can end
    // the wait.
    server.answer(u"/test-assets/slow/deployed-sha.txt"_s, {.status = 200, .body = {}, .headers = {}, .silent = true});
    const DeployedCommitFetcher fetcher(
        {.base = server.base(), .extraCaCertificates = server.caCertificates(), .timeLimit = 300ms});
    QElapsedTimer clock;
    clock.start();
    // Running out of time gives an empty result and not an exception, just like an unusable
    // answer.
    QCOMPARE(runTask(fetcher.fetch(u"slow"_s)), std::optional<QString>());
    QVERIFY(clock.elapsed() >= 300);
    QVERIFY(clock.elapsed() < 10'000);

    // Without the extra authority the server's certificate is not trusted.
    server.answer(u"/test-assets/b/deployed-sha.txt"_s, {.status = 200, .body = head.toLatin1(), .headers = {}});
    // The answer itself is good this time, with status 200 and a valid commit, so the empty result
    // is due to the certificate alone.
    QCOMPARE(runTask(DeployedCommitFetcher({.base = server.base(), .extraCaCertificates = {}}).fetch(u"b"_s)),
             std::optional<QString>());
}

void TestGitHubClient::inspectFetchesAtMostThreeMarkers()
{
    HttpsTestServer server;
    QVERIFY(server.start());
    FakeGh gh;
    // The trusted comments link to the branches a, b, a again, c and d, which are four different
    // ones. The comment by someone else adds a fifth that must not be requested.
    const QJsonArray comments{
        comment(bot, u"[Preview](%1) [Preview Deployment](%2)"_s.arg(branchLink(u"a"_s), branchLink(u"b"_s))),
        comment(u"someone"_s, u"[Preview](%1)"_s.arg(branchLink(u"not-trusted"_s))),
        comment(bot, u"[Preview](%1) <a href=\"%2\">Preview</a> %3"_s.arg(branchLink(u"a"_s), branchLink(u"c"_s),
                                                                          branchLink(u"d"_s))),
    };
    gh.setRules({QJsonObject{{u"args_prefix"_s, QJsonArray{u"pr"_s, u"view"_s}},
                             {u"stdout"_s, QString::fromUtf8(prView(head, comments))}},
                 QJsonObject{{u"stdout"_s, QString::fromUtf8(checkPage({checkRun(1, checkName, u"success"_s)}))}}});
    const GitHubClient client =
        gh.client(DeployedCommitFetcher({.base = server.base(), .extraCaCertificates = server.caCertificates()}));

    const WatchedPR result = runTask(client.inspect(prURL, WatcherSettings()));
    // The server has no answer prepared for these paths, so no branch can be tied to the head
    // commit. The check run succeeded, yet the result is unverified and not ready.
    QCOMPARE(result.state.rawValue(), u"unverified"_s);
    // Three requests for four branches show the limit. The three different paths checked next show
    // that the repeated a did not use up one of them.
    QCOMPARE(server.requests().size(), 3);
    QCOMPARE(QSet<QString>(server.requests().begin(), server.requests().end()).size(), 3);
    QVERIFY(!server.requests().contains(u"/test-assets/not-trusted/deployed-sha.txt"_s));
}

void TestGitHubClient::inspectTiesBranchPreviewThroughMarker()
{
    HttpsTestServer server;
    QVERIFY(server.start());
    // The marker names the same commit that prView() reports as the head. This is what separates
    // this test from the one before, where the checks succeed as well but the branch stays
    // unconfirmed.
    server.answer(u"/test-assets/feature-x/deployed-sha.txt"_s,
                  {.status = 200, .body = head.toLatin1() + "\n", .headers = {}});
    FakeGh gh;
    const QJsonArray comments{comment(bot, u"[Open Preview](%1)"_s.arg(branchLink(u"feature-x"_s)))};
    gh.setRules({QJsonObject{{u"args_prefix"_s, QJsonArray{u"pr"_s, u"view"_s}},
                             {u"stdout"_s, QString::fromUtf8(prView(head, comments))}},
                 QJsonObject{{u"stdout"_s, QString::fromUtf8(checkPage({checkRun(1, checkName, u"success"_s)}))}}});
    const GitHubClient client =
        gh.client(DeployedCommitFetcher({.base = server.base(), .extraCaCertificates = server.caCertificates()}));

    const WatchedPR result = runTask(client.inspect(prURL, WatcherSettings()));
    QCOMPARE(result.state.rawValue(), u"ready"_s);
    // The link from the comment is passed on unchanged; the marker confirms it but does not
    // replace it.
    QCOMPARE(result.previewURL, branchLink(u"feature-x"_s));
    QCOMPARE(server.requestCount(u"/test-assets/feature-x/deployed-sha.txt"_s), 1);
}

// Needs no display: a QCoreApplication supplies the event loop for the child processes and the
// network.
QTEST_GUILESS_MAIN(TestGitHubClient)
#include "tst_githubclient.moc"
