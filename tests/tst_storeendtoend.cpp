// The store as the program runs it, with nothing faked but the far ends:
// Debian's real gh speaking to a fake GitHub on a Unix socket, and the real
// D-Bus notification service speaking to dbusmock's notification daemon on
// a private bus.
#include "DesktopNotifications.h"
#include "support/FakeGitHubServer.h"
#include "support/NotificationDaemon.h"
#include "support/StoreFixture.h"
#include "support/TaskRunner.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace StoreFixture;
using TestSupport::NotificationDaemon;
using TestSupport::runTask;

namespace {

// Two different commits for the same pull request: the first two runs see head, the third sees
// nextHead.
const QString head = u"1f2e3d4c5b6a79881726354453627180918273a6"_s;
const QString nextHead = u"9a8b7c6d5e4f30211203f4e5d6c7b8a990817263"_s;

// The pull's head, the link in its deploy comment and the key of its check run all come from one
// sha, so swapping the sha moves the pull to a new commit that is ready at once. Changing one of
// the three alone would leave a preview that doesn't match the head.
QJsonObject gitHubWith(const QString &sha)
{
    const QJsonObject pull{
        {u"repo"_s, u"octo/app"_s},
        {u"number"_s, 7},
        {u"title"_s, u"Make <b>it</b> so"_s},
        {u"headRefOid"_s, sha},
        {u"state"_s, u"OPEN"_s},
        {u"isDraft"_s, false},
        {u"createdAt"_s, u"2024-05-01T12:00:00Z"_s},
        {u"comments"_s, QJsonArray{QJsonObject{{u"author"_s, u"quenlar-deploy-preview[bot]"_s},
                                               {u"body"_s, u"Deployed: [Open Preview](%1)"_s.arg(previewFor(sha))}}}},
    };
    const QJsonArray runs{
        QJsonObject{{u"name"_s, checkName}, {u"status"_s, u"completed"_s}, {u"conclusion"_s, u"success"_s}}};
    return {{u"pulls"_s, QJsonArray{pull}}, {u"check_runs"_s, QJsonObject{{sha, runs}}}};
}

} // namespace

class TestStoreEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void oneAlertPerCommitAcrossRestarts();
};

void TestStoreEndToEnd::oneAlertPerCommitAcrossRestarts()
{
    FakeGitHubServer github;
    github.setState(gitHubWith(head));
    QVERIFY(github.start());
    NotificationDaemon daemon;
    // With body-markup among the capabilities a body is read as markup, which is why the bold tags
    // in the title are expected escaped further down.
    QVERIFY(daemon.start(NotificationDaemon::Server::running, {u"actions"_s, u"body"_s, u"body-markup"_s}));

    // Consent, settings and ledger all live under this directory. It outlives the stores built
    // below, so it is what carries over from one run to the next.
    QTemporaryDir home;
    QList<QUrl> opened;
    // Each call builds new services and a new bus client over the same paths, which is what a
    // restart of the program amounts to. The daemon and the list of opened links are shared, so
    // their contents add up across runs.
    const auto makeStore = [&] {
        AppStore::Services services{
            .notifications =
                std::make_unique<DesktopNotifications>(daemon.connectClient(), home.filePath(u"consent"_s),
                                                       [&opened](const QUrl &link) { opened.append(link); }),
            .desktop = std::make_unique<RecordingDesktop>(std::make_shared<DesktopLog>()),
            .client = GitHubClient({u"/usr/bin/gh"_s}),
            .preferences = std::make_unique<QSettings>(home.filePath(u"Tovrin.ini"_s), QSettings::IniFormat),
            .ledgerPath = home.filePath(u"data/CorvaneNext/notification-history.json"_s),
            .sleep = [log =
                          std::make_shared<SleepLog>()](std::chrono::milliseconds d) { return recordedSleep(log, d); },
        };
        return std::make_unique<AppStore>(QStringList{u"tovrin"_s}, std::move(services));
    };

    {
        const auto store = makeStore();
        // Only this first run turns notifications on. The alert in the third run therefore also
        // shows that the consent was kept.
        runTask(store->enableNotifications());
        QVERIFY(store->notificationsEnabled());
        runTask(store->refresh());
        QCOMPARE(store->readyCount(), 1);
        const QList<TestSupport::NotifyCall> calls = daemon.notifyCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].summary, u"Preview ready to review"_s);
        QCOMPARE(calls[0].body, u"octo/app #7: Make &lt;b&gt;it&lt;/b&gt; so"_s);
        QCOMPARE(calls[0].hints.value(u"desktop-entry"_s).toString(), QString(FixedValues::applicationId));

        // A click on the alert opens the preview.
        QVERIFY(daemon.emitActionInvoked(1));
        // The click travels over the bus and back, so the link arrives some time after the call
        // returns and has to be waited for.
        QTRY_COMPARE_WITH_TIMEOUT(opened, QList<QUrl>{QUrl(previewFor(head))}, 10'000);
        QVERIFY(QFile(home.filePath(u"data/CorvaneNext/notification-history.json"_s)).size() > 0);
    }
    {
        // Started again over the same files: nothing new to say.
        const auto store = makeStore();
        runTask(store->refresh());
        // Still one ready preview, so the unchanged call count means the alert was held back, not
        // that the pull request went missing.
        QCOMPARE(store->readyCount(), 1);
        QCOMPARE(daemon.notifyCalls().size(), 1);
    }
    github.setState(gitHubWith(nextHead));
    {
        const auto store = makeStore();
        runTask(store->refresh());
        // The daemon counts calls from all three runs: 1, still 1, then 2, so the new commit added
        // exactly one.
        QCOMPARE(daemon.notifyCalls().size(), 2);
        QCOMPARE(daemon.notifyCalls().back().summary, u"Preview ready to review"_s);
    }
}

QTEST_GUILESS_MAIN(TestStoreEndToEnd)
#include "tst_storeendtoend.moc"
