/*
 * Builds an AppStore whose gh, notification service, desktop and sleep answer as a test dictates,
 * and records what the store asks of them. Home owns the temporary folder and holds the logs;
 * Home::store() gives new recorders the same shared logs, so what one store did stays readable
 * after it is gone. GitHub collects a search result and pull requests, and nothing reaches the
 * fake gh until apply(). Stored preferences, an earlier ledger and blockPreferences() belong
 * before store(), which fixes the paths it hands over. Gate and Ticker hold a coroutine at a known
 * point until the test emits their signal.
 */
#pragma once

// A store over a temporary home: real preference and ledger files, tools/
// fake-gh answering as GitHub, and recording stand-ins for the notification
// service, the desktop and the polling clock.

#include "AppStore.h"
#include "FakeGh.h"
#include "FixedValues.h"
#include "GhReplies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroSignal>

#include <memory>
#include <stdexcept>

namespace StoreFixture {

using namespace Qt::Literals::StringLiterals;

// The view rule in GitHub::rules() spells out its whole argument list with this text, so it has to
// follow the fields the program asks for, in their order.
inline const QString fields = u"title,url,number,headRefOid,state,isDraft,comments,createdAt,updatedAt"_s;
inline const QString checkName = u"Mark Preview Deployments Success"_s;

inline QString prURL(int number)
{
    return u"https://"_s + FixedValues::gitHubWebHost + u"/octo/app/pull/%1"_s.arg(number);
}

inline QString shaFor(int number, int commit = 0)
{
    // Padding goes on the left: pull request 1 at commit 0 is 36 letters a and then 1000, at
    // commit 1 it ends in 1001. Commits must stay below 1000, since commit 1000 of pull request 1
    // would equal commit 0 of pull request 2.
    return QString::number(number * 1000 + commit).rightJustified(40, u'a');
}

// The sha is part of the link, so an alert's link tells which commit it was for.
inline QString previewFor(const QString &sha)
{
    return u"https://preview.example/builds/"_s + sha + u"/"_s;
}

// How one pull request answers through the fake gh.
struct Pull {
    int number = 1;
    // GitHub::rules() treats any other text like building.
    QString outcome = u"ready"_s; // ready, building, broken (gh fails)
    // Raising it gives the same pull request a new head sha, as a push would.
    int commit = 0;
    QString createdAt = u"2024-05-01T12:00:00Z"_s;
    QString title = {}; // "Pull <number>" when empty
    QString conclusion = u"success"_s; // of a ready pull request's check
    [[nodiscard]] QString sha() const { return shaFor(number, commit); }
    [[nodiscard]] QString shownTitle() const { return title.isEmpty() ? u"Pull %1"_s.arg(number) : title; }
};

// The fake gh's rules for a search result and the pull requests it knows.
// Made from a home, `apply` hands them to its fake gh; made on its own, it
// only gives them.
class GitHub
{
public:
    GitHub() = default;
    explicit GitHub(FakeGh &gh)
        : m_gh(&gh)
    {
    }

    GitHub &search(const QList<Pull> &found, qint64 total = -1, bool incomplete = false)
    {
        QJsonArray items;
        for (const Pull &pull : found) {
            items.append(GhReplies::searchItem({.title = pull.shownTitle(),
                                                .url = prURL(pull.number),
                                                .number = pull.number,
                                                .createdAt = pull.createdAt}));
            // Being found implies being known. A later know() with the same number changes how the
            // pull request is inspected, but not the search result already built.
            know(pull);
        }
        // A negative total leaves the count to the reply builder, while 0 is passed on as a real
        // total.
        const QJsonObject page =
            GhReplies::searchPage(items, total < 0 ? std::nullopt : std::optional(total), incomplete);
        m_search = QJsonObject{{u"args_contains"_s, u"search/issues"_s}, {u"stdout"_s, GhReplies::text(page)}};
        return *this;
    }

    GitHub &failSearch(const QString &errorText = u"error connecting to api.github.com"_s)
    {
        // Replaces a search result set before. Known pull requests stay inspectable, so a test can
        // fail discovery and still check hand-added links.
        m_search = QJsonObject{{u"args_contains"_s, u"search/issues"_s}, {u"stderr"_s, errorText}, {u"exit"_s, 1}};
        return *this;
    }

    // A pull request inspectable by its link, found by the search or not.
    GitHub &know(const Pull &pull)
    {
        // Keeps one entry per number; two would put two view rules for the same link before the
        // fake gh.
        m_pulls.removeIf([&](const Pull &known) { return known.number == pull.number; });
        m_pulls.append(pull);
        return *this;
    }

    GitHub &knowAll(const QList<Pull> &pulls)
    {
        for (const Pull &pull : pulls)
            know(pull);
        return *this;
    }

    // How long each pull request's view takes.
    GitHub &delay(double seconds)
    {
        m_delay = seconds;
        return *this;
    }

    GitHub &delaySearch(double seconds)
    {
        m_searchDelay = seconds;
        return *this;
    }

    // The delays are read here, so delay() and delaySearch() may be called before or after the
    // pull requests they affect.
    [[nodiscard]] QJsonArray rules() const
    {
        QJsonArray rules;
        if (!m_search.isEmpty()) {
            QJsonObject search = m_search;
            if (m_searchDelay > 0)
                search.insert(u"delay"_s, m_searchDelay);
            rules.append(search);
        }
        for (const Pull &pull : m_pulls) {
            const QStringList view{u"pr"_s, u"view"_s, prURL(pull.number), u"--json"_s, fields};
            if (pull.outcome == "broken"_L1) {
                // A broken pull request gets no rule for its checks: the view that would give its
                // head sha fails first.
                rules.append(QJsonObject{{u"args"_s, QJsonArray::fromStringList(view)},
                                         {u"stderr"_s, u"gh: Server Error (HTTP 500)"_s},
                                         {u"exit"_s, 1},
                                         {u"delay"_s, m_delay}});
                continue;
            }
            const QJsonObject detail = GhReplies::prView({.title = pull.shownTitle(),
                                                          .url = prURL(pull.number),
                                                          .number = pull.number,
                                                          .headRefOid = pull.sha(),
                                                          .createdAt = pull.createdAt});
            const bool ready = pull.outcome == "ready"_L1;
            // A building pull request keeps the run like this: in progress, with no conclusion and
            // no preview link.
            GhReplies::CheckRun run{.name = checkName, .headSha = pull.sha(), .status = u"in_progress"_s};
            if (ready) {
                run.status = u"completed"_s;
                run.conclusion = pull.conclusion;
                run.output = GhReplies::Output{.text = u"[Preview](%1)"_s.arg(previewFor(pull.sha()))};
            }
            rules.append(QJsonObject{{u"args"_s, QJsonArray::fromStringList(view)},
                                     {u"stdout"_s, GhReplies::text(detail)},
                                     {u"delay"_s, m_delay}});
            // Matched by the sha between slashes, so the rule answers for this commit and not for
            // another one of the same pull request.
            rules.append(QJsonObject{{u"args_contains"_s, u"/commits/"_s + pull.sha() + u"/"_s},
                                     {u"stdout"_s, GhReplies::text(GhReplies::checkPage({GhReplies::checkRun(run)}))}});
        }
        return rules;
    }

    void apply() const
    {
        if (!m_gh)
            qFatal("GitHub::apply needs a fake gh to hand its rules to");
        m_gh->setRules(rules());
    }

private:
    FakeGh *m_gh = nullptr;
    QJsonObject m_search;
    QList<Pull> m_pulls;
    double m_delay = 0;
    double m_searchDelay = 0;
};

// Lets a test decide when a stand-in's wait ends.
class Gate : public QObject
{
    Q_OBJECT
signals:
    // A signal is not remembered: emitted before a coroutine waits, it releases nothing. Tests
    // therefore wait for the call count to rise first.
    void opened();
};

// A notification service that records what the store asks of it and answers
// as the test sets.
struct NotificationLog {
    bool authorized = true;
    bool denied = false;
    std::optional<bool> enableAnswer = true; // none: asking fails
    bool holdEnable = false; // enable() answers only once `gate` opens
    bool holdPrepare = false; // prepare() answers only once `gate` opens
    int prepareCalls = 0;
    int failSendAttempt = -1; // this send attempt (0-based) fails
    int sendAttempts = 0;
    int enableCalls = 0;
    int statusChecks = 0; // calls of authorized()
    bool testFails = false;
    QList<Notifications::Alert> sent;
    Gate gate;
};

class RecordingNotifications : public Notifications
{
public:
    explicit RecordingNotifications(std::shared_ptr<NotificationLog> log)
        : m_log(std::move(log))
    {
    }
    QCoro::Task<bool> authorized() override
    {
        ++m_log->statusChecks;
        co_return m_log->authorized;
    }
    QCoro::Task<bool> denied() override { co_return m_log->denied; }
    QCoro::Task<bool> enable() override
    {
        // The service may be gone by the time the gate opens; the log is not.
        const auto log = m_log;
        // Counted before the wait, so a test can see that the call has arrived while it is held.
        ++log->enableCalls;
        if (log->holdEnable)
            co_await qCoro(&log->gate, &Gate::opened);
        // An empty answer throws, and the task passes the exception to its awaiter; authorized and
        // denied keep their earlier values.
        if (!log->enableAnswer)
            throw std::runtime_error("no notification service");
        log->authorized = *log->enableAnswer;
        log->denied = !*log->enableAnswer;
        co_return *log->enableAnswer;
    }
    QCoro::Task<> prepare() override
    {
        // Copied into the coroutine's frame, because a test may destroy the store while this
        // waits.
        const auto log = m_log;
        ++log->prepareCalls;
        if (log->holdPrepare)
            co_await qCoro(&log->gate, &Gate::opened);
    }
    QCoro::Task<> send(WatchedPR pullRequest) override
    {
        // The count rises even when the attempt fails. With failSendAttempt 1 the first alert is
        // recorded, the second throws and sendAttempts then reads 2, so the third gets through.
        // The default -1 matches no attempt.
        if (m_log->sendAttempts++ == m_log->failSendAttempt)
            throw std::runtime_error("refused");
        m_log->sent.append(readyAlert(pullRequest));
        // Makes this function a coroutine; without it nothing would return a task.
        co_return;
    }
    QCoro::Task<> test() override
    {
        if (m_log->testFails)
            throw std::runtime_error("refused");
        m_log->sent.append(testAlert());
        co_return;
    }

private:
    std::shared_ptr<NotificationLog> m_log;
};

struct DesktopLog {
    QList<QUrl> opened;
    QStringList copied;
    int terminals = 0;
    int settings = 0;
    int broughtToFront = 0;
    bool startsAtLogin = false;
    int loginChanges = 0;
};

class RecordingDesktop : public Desktop
{
public:
    explicit RecordingDesktop(std::shared_ptr<DesktopLog> log)
        : m_log(std::move(log))
    {
    }
    void bringToFront() override { ++m_log->broughtToFront; }
    bool openLink(const QUrl &link) override
    {
        m_log->opened.append(link);
        return true;
    }
    void openNotificationSettings() override { ++m_log->settings; }
    void openTerminal() override { ++m_log->terminals; }
    void copyText(const QString &text) override { m_log->copied.append(text); }
    [[nodiscard]] bool startsAtLogin() const override { return m_log->startsAtLogin; }
    bool setStartsAtLogin(bool on) override
    {
        ++m_log->loginChanges;
        m_log->startsAtLogin = on;
        return true;
    }

private:
    std::shared_ptr<DesktopLog> m_log;
};

// Lets a test decide when the polling loop's sleep ends.
class Ticker : public QObject
{
    Q_OBJECT
signals:
    void tick();
};

// One entry per sleep asked for, in order, so the length tells how far the polling loop has come.
struct SleepLog {
    QList<std::chrono::milliseconds> requested;
    Ticker ticker;
};

// The log is taken by value so that the coroutine's frame keeps the ticker alive while the sleep
// is pending. The duration is recorded but not waited for.
inline QCoro::Task<> recordedSleep(std::shared_ptr<SleepLog> log, std::chrono::milliseconds duration)
{
    log->requested.append(duration);
    co_await qCoro(&log->ticker, &Ticker::tick);
}

// A temporary home: preferences, the ledger, the fake gh and the logs of
// what the store did.
class Home
{
public:
    Home() { m_gh.answerAll({{u"stderr"_s, u"no scenario"_s}, {u"exit"_s, 1}}); }

    [[nodiscard]] std::unique_ptr<AppStore> store(const QStringList &arguments = {}, bool withLedgerFolder = true,
                                                  const std::optional<GitHubClient> &client = std::nullopt)
    {
        // Calling store() again imitates a restart: new recorders and a new QSettings work over
        // the same logs and files.
        AppStore::Services services{
            .notifications = std::make_unique<RecordingNotifications>(notifications),
            .desktop = std::make_unique<RecordingDesktop>(desktop),
            .client = client.value_or(m_gh.client()),
            .preferences = std::make_unique<QSettings>(preferencesPath(), QSettings::IniFormat),
            .ledgerPath = withLedgerFolder ? std::optional(ledgerPath()) : std::nullopt,
            .sleep = [log = sleeps](std::chrono::milliseconds duration) { return recordedSleep(log, duration); },
        };
        // The program's name comes first, as on a command line, so the caller's options begin at
        // index 1.
        return std::make_unique<AppStore>(QStringList{u"tovrin"_s} + arguments, std::move(services));
    }

    [[nodiscard]] QString preferencesPath() const { return m_preferencesPath; }
    // Preferences that cannot be saved: a plain file takes their folder's
    // place, which stops root as well as anyone.
    void blockPreferences()
    {
        // The preferences path moves below this plain file. A store made earlier keeps the old
        // path, so call this before store().
        QFile blocker(m_dir.filePath(u"config"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        m_preferencesPath = blocker.fileName() + u"/Tovrin.ini"_s;
    }
    [[nodiscard]] QString ledgerPath() const { return m_dir.filePath(u"data/CorvaneNext/notification-history.json"_s); }
    // A value set on the returned temporary is written when it is destroyed at the end of the
    // statement.
    [[nodiscard]] QSettings preferences() const { return QSettings(preferencesPath(), QSettings::IniFormat); }
    [[nodiscard]] QByteArray ledger() const
    {
        QFile file(ledgerPath());
        // A missing or unreadable ledger gives the same empty bytes as an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeLedger(const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(ledgerPath()).absolutePath());
        QFile file(ledgerPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    [[nodiscard]] FakeGh &gh() { return m_gh; }
    [[nodiscard]] GitHub github() { return GitHub(m_gh); }

    std::shared_ptr<NotificationLog> notifications = std::make_shared<NotificationLog>();
    std::shared_ptr<DesktopLog> desktop = std::make_shared<DesktopLog>();
    std::shared_ptr<SleepLog> sleeps = std::make_shared<SleepLog>();

private:
    QTemporaryDir m_dir;
    // Declared after m_dir, whose folder it needs while it is initialised.
    QString m_preferencesPath = m_dir.filePath(u"Tovrin.ini"_s);
    FakeGh m_gh;
};

} // namespace StoreFixture
