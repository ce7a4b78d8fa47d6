// Debian's real gh against a fake GitHub on a Unix socket: proves that our
// argument lists and our reading of gh's output hold for the CLI that Linux
// users actually have.
#include "ClientError.h"
#include "FixedValues.h"
#include "GitHubClient.h"
#include "support/FakeGitHubServer.h"
#include "support/TaskRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <functional>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using TestSupport::runTask;

namespace {

const QString head = u"9b8a7c6d5e4f30211203f4e5d6c7b8a990817263"_s;
const QString gh = u"/usr/bin/gh"_s;

QJsonObject pullRequest(int number, const QString &createdAt, const QJsonArray &comments = {})
{
    return {{u"repo"_s, u"octo/app"_s},  {u"number"_s, number},       {u"title"_s, u"Pull request %1"_s.arg(number)},
            {u"headRefOid"_s, head},     {u"state"_s, u"OPEN"_s},     {u"isDraft"_s, false},
            {u"createdAt"_s, createdAt}, {u"updatedAt"_s, createdAt}, {u"comments"_s, comments}};
}

// The message a call fails with, or "" when it succeeds.
QString failureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// gh holds no token while this lives: none in the environment, and the fake's
// configuration folder has no hosts file.
class SignedOut
{
public:
    SignedOut()
    {
        for (const char *name : names) {
            m_saved.append(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            qunsetenv(name);
        }
    }
    ~SignedOut()
    {
        for (qsizetype i = 0; i < m_saved.size(); ++i) {
            if (m_saved[i])
                qputenv(names[i], *m_saved[i]);
        }
    }
    SignedOut(const SignedOut &) = delete;
    SignedOut &operator=(const SignedOut &) = delete;

private:
    static constexpr std::array names{"GH_TOKEN", "GITHUB_TOKEN"};
    QList<std::optional<QByteArray>> m_saved;
};

// gh's requests go to a socket nobody listens on while this lives, as when
// the machine is offline.
class Unreachable
{
public:
    Unreachable()
        : m_saved(qgetenv("GH_CONFIG_DIR"))
    {
        QFile config(m_config.filePath(u"config.yml"_s));
        if (!config.open(QIODevice::WriteOnly)
            || config.write("http_unix_socket: " + QFile::encodeName(m_config.filePath(u"nobody.sock"_s)) + "\n") < 0)
            qFatal("cannot write gh's configuration");
        config.close();
        qputenv("GH_CONFIG_DIR", QFile::encodeName(m_config.path()));
    }
    ~Unreachable() { qputenv("GH_CONFIG_DIR", m_saved); }
    Unreachable(const Unreachable &) = delete;
    Unreachable &operator=(const Unreachable &) = delete;

private:
    QByteArray m_saved;
    QTemporaryDir m_config;
};

} // namespace

class TestRealGh : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void discoverThroughRealGh();
    void inspectThroughRealGh();
    void failureThroughRealGh_data();
    void failureThroughRealGh();
    void signedOutUserIsToldToSignIn_data();
    void signedOutUserIsToldToSignIn();
    void offlineUserIsNotToldToSignIn_data();
    void offlineUserIsNotToldToSignIn();

private:
    FakeGitHubServer m_github;
};

void TestRealGh::initTestCase()
{
    if (!QFileInfo(gh).isExecutable())
        QFAIL("Debian's gh is needed at /usr/bin/gh (scripts/bootstrap installs it)");
    QVERIFY(m_github.start());
}

void TestRealGh::discoverThroughRealGh()
{
    m_github.setState({{u"pulls"_s, QJsonArray{pullRequest(7, u"2024-05-01T12:00:00Z"_s),
                                               pullRequest(9, u"2024-05-03T12:00:00Z"_s)}}});
    const SearchPage page = runTask(GitHubClient({gh}).discover(WatcherSettings()));
    QCOMPARE(page.total_count, 2);
    QCOMPARE(page.items.size(), 2);
    QCOMPARE(page.items[0].number, 9);
    QCOMPARE(page.items[0].html_url, u"https://"_s + FixedValues::gitHubWebHost + u"/octo/app/pull/9"_s);
    QCOMPARE(page.items[1].created_at, u"2024-05-01T12:00:00Z"_s);

    const QJsonObject search = m_github.requests().constLast();
    QVERIFY(search.value(u"path"_s).toString().startsWith(u"/search/issues?"_s));
    const QJsonObject query = search.value(u"query"_s).toObject();
    QCOMPARE(query.value(u"q"_s).toString(), WatcherSettings().query());
    QCOMPARE(query.value(u"sort"_s).toString(), u"created"_s);
    QCOMPARE(query.value(u"order"_s).toString(), u"desc"_s);
    QCOMPARE(query.value(u"per_page"_s).toString(), u"25"_s);
}

void TestRealGh::inspectThroughRealGh()
{
    // 130 runs over pages of 100 and 30; the completion check is the last.
    QJsonArray runs;
    for (int i = 0; i < 129; ++i)
        runs.append(QJsonObject{
            {u"name"_s, u"unit %1"_s.arg(i)}, {u"status"_s, u"completed"_s}, {u"conclusion"_s, u"success"_s}});
    runs.append(QJsonObject{{u"name"_s, u"Mark Preview Deployments Success"_s},
                            {u"status"_s, u"completed"_s},
                            {u"conclusion"_s, u"success"_s}});
    const QString preview = u"https://preview.example/builds/"_s + head + u"/"_s;
    const QJsonArray comments{
        QJsonObject{{u"author"_s, u"someone"_s},
                    {u"body"_s, u"[Preview](https://elsewhere.example/"_s + head + u")"_s}},
        QJsonObject{{u"author"_s, u"quenlar-deploy-preview[bot]"_s},
                    {u"body"_s, u"<a href=\"%1\"><strong>Open Preview</strong></a>"_s.arg(preview)}},
        QJsonObject{{u"author"_s, QJsonValue::Null}, {u"body"_s, u"from a deleted account"_s}},
    };
    m_github.setState({{u"pulls"_s, QJsonArray{pullRequest(7, u"2024-05-01T12:00:00Z"_s, comments)}},
                       {u"check_runs"_s, QJsonObject{{head, runs}}},
                       {u"check_runs_page_size"_s, 100}});

    const QString url = u"https://"_s + FixedValues::gitHubWebHost + u"/octo/app/pull/7"_s;
    const WatchedPR result = runTask(GitHubClient({gh}).inspect(url, WatcherSettings()));
    QCOMPARE(result.state.rawValue(), u"ready"_s);
    QCOMPARE(result.previewURL, preview);
    QCOMPARE(result.explanation, u"Preview verified for commit 9b8a7c6."_s);
    QCOMPARE(result.title, u"Pull request 7"_s);
    QCOMPARE(result.repository, u"octo/app"_s);
    QCOMPARE(result.createdAt, QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));

    int checkPages = 0;
    for (const QJsonObject &request : m_github.requests())
        checkPages += request.value(u"path"_s).toString().contains(u"/check-runs?"_s) ? 1 : 0;
    QCOMPARE(checkPages, 2);
}

void TestRealGh::failureThroughRealGh_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("message");

    QTest::newRow("refused sign-in") << 401 << QJsonObject{{u"message"_s, u"Bad credentials"_s}}
                                     << ClientError::signInNeeded().message();
    // Signed in, so a refused search is about the scope, not the sign-in.
    QTest::newRow("search scope not visible")
        << 422
        << QJsonObject{{u"message"_s, u"Validation Failed"_s},
                       {u"errors"_s, QJsonArray{QJsonObject{
                                         {u"message"_s, u"The listed users and repositories cannot be searched either "
                                                        "because the resources do not exist or you do not have "
                                                        "permission to view them."_s},
                                         {u"resource"_s, u"Search"_s},
                                         {u"field"_s, u"q"_s},
                                         {u"code"_s, u"invalid"_s}}}}}
        << ClientError::requestFailed().message();
}

void TestRealGh::failureThroughRealGh()
{
    QFETCH(int, status);
    QFETCH(QJsonObject, body);
    QFETCH(QString, message);
    m_github.setState(
        {{u"faults"_s, QJsonArray{QJsonObject{{u"path"_s, u"search"_s}, {u"status"_s, status}, {u"body"_s, body}}}}});

    QCOMPARE(failureOf([] { runTask(GitHubClient({gh}).discover(WatcherSettings())); }), message);
}

void TestRealGh::signedOutUserIsToldToSignIn_data()
{
    QTest::addColumn<QString>("anonymous");
    QTest::addColumn<bool>("discover");

    // GitHub answers a search for nobody with 422 when the scope is private,
    // and with 401 where it wants a user; its GraphQL API answers nobody.
    QTest::newRow("search of a private scope") << u"private"_s << true;
    QTest::newRow("search that needs a user") << u"refused"_s << true;
    QTest::newRow("pull request") << u"private"_s << false;
}

void TestRealGh::signedOutUserIsToldToSignIn()
{
    QFETCH(QString, anonymous);
    QFETCH(bool, discover);
    m_github.setState({{u"anonymous"_s, anonymous},
                       {u"pulls"_s, QJsonArray{pullRequest(7, u"2024-05-01T12:00:00Z"_s)}},
                       {u"check_runs"_s, QJsonObject{{head, QJsonArray{}}}}});
    const qsizetype earlier = m_github.requests().size();

    const SignedOut signedOut;
    const QString url = u"https://"_s + FixedValues::gitHubWebHost + u"/octo/app/pull/7"_s;
    QCOMPARE(failureOf([&] {
                 if (discover)
                     runTask(GitHubClient({gh}).discover(WatcherSettings()));
                 else
                     runTask(GitHubClient({gh}).inspect(url, WatcherSettings()));
             }),
             ClientError::signInNeeded().message());

    // With GH_HOST set gh does not stop at its own sign-in check: the call
    // reaches GitHub without a token.
    const QList<QJsonObject> requests = m_github.requests().mid(earlier);
    QVERIFY(!requests.isEmpty());
    for (const QJsonObject &request : requests)
        QVERIFY2(!request.value(u"authorized"_s).toBool(), qPrintable(request.value(u"path"_s).toString()));
}

void TestRealGh::offlineUserIsNotToldToSignIn_data()
{
    QTest::addColumn<QString>("url");

    // gh names the address it could not reach, and the addresses hold
    // "author" (the search scope) or "auth" (a repository's name).
    QTest::newRow("search for my pull requests") << QString();
    QTest::newRow("pull request in a repository named oauth")
        << u"https://"_s + FixedValues::gitHubWebHost + u"/octo/oauth-demo/pull/7"_s;
}

void TestRealGh::offlineUserIsNotToldToSignIn()
{
    QFETCH(QString, url);
    const Unreachable offline;
    QCOMPARE(failureOf([&] {
                 if (url.isEmpty())
                     runTask(GitHubClient({gh}).discover(WatcherSettings()));
                 else
                     runTask(GitHubClient({gh}).inspect(url, WatcherSettings()));
             }),
             ClientError::requestFailed().message());
}

QTEST_GUILESS_MAIN(TestRealGh)
#include "tst_realgh.moc"
