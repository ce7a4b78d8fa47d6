/*
 * Drives the desktop notification service over D-Bus against a scripted daemon, and checks what
 * the daemon receives, what the service reports and which links a click opens. A test first calls
 * startServer(), which starts the daemon and then builds the service on a connection to it.
 * Service coroutines are run to their end with run(), after which the daemon's call log is
 * compared. Clicks are signals sent by the daemon, and the links they open land in m_opened
 * through a callback. Because signals arrive later than they are sent, click tests finish with
 * clickBarrier() before they compare that list.
 */
#include "DesktopNotifications.h"
#include "FixedValues.h"
#include "support/NotificationDaemon.h"
#include "support/TaskRunner.h"

#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::NotificationDaemon;
using Server = TestSupport::NotificationDaemon::Server;

namespace {

// Longer than the service's own limit on a call, so a call that times out
// is seen as a failure rather than a hung test.
constexpr auto taskLimit = DesktopNotifications::defaultCallTimeLimit + 5s;
// For tests that wait out the limit: short, yet ample for a server that is
// not paused to answer on a busy machine.
constexpr std::chrono::milliseconds shortLimit = 2s;

// startServer() uses this list unless told otherwise. The lists let a test choose whether the
// server offers action buttons and whether it reads the body as markup, the two features that
// change what the service sends.
const QStringList withActions{u"actions"_s, u"body"_s};
const QStringList withMarkup{u"actions"_s, u"body"_s, u"body-markup"_s};
const QStringList plainBody{u"body"_s};

// Two different head commits. readyPR() takes the first by default, so passing the second turns
// the same pull request into a different alert.
const QString sha1 = u"3f1c2e4d5b6a7988a1b2c3d4e5f60718293a4b5c"_s;
const QString sha2 = u"9a8b7c6d5e4f30211203f4e5d6c7b8a9f0e1d2c3"_s;

// The number is part of the link, so an entry in m_opened tells which alert was clicked: 5 gives a
// link ending in pr-5, and the barrier's 999 one ending in pr-999.
QString previewLink(int number)
{
    return u"https://"_s + FixedValues::previewAppHost + u"/set-test-manifest?testBranch=pr-%1"_s.arg(number);
}

// Becomes the alert's url, which is what a click is expected to open when there is no preview
// link.
QString pullRequestLink(int number)
{
    return u"https://"_s + FixedValues::gitHubWebHost + u"/owner/app/pull/%1"_s.arg(number);
}

// Leaving out preview means the default link for this number, not an alert without a link. A test
// that wants no link has to clear previewURL on the result, as clickOpensTheAlertsLink() does.
WatchedPR readyPR(int number, const QString &sha = sha1, const QString &title = u"Fix login"_s,
                  std::optional<QString> preview = std::nullopt)
{
    WatchedPR pr;
    pr.title = title;
    pr.url = pullRequestLink(number);
    pr.number = number;
    pr.repository = u"owner/app"_s;
    pr.headSHA = sha;
    pr.state = PreviewState::ready;
    pr.previewURL = preview ? *preview : previewLink(number);
    // Keeps the link built here even if a test changes previewURL later. In the row without a
    // preview link this field still holds one, so the expected pull request link shows that a
    // click goes by url instead.
    pr.actionURL = *pr.previewURL;
    return pr;
}

// Blocks the test until the task is done and returns its result. An exception thrown inside the
// task comes out of this call, which the tests that expect a failure depend on.
template<typename T>
T run(QCoro::Task<T> task)
{
    return TestSupport::runTask(std::move(task), taskLimit);
}

// Gives a task without a result one, so that it can be handed to runTask like the others. The task
// is taken by value and so lives in this coroutine's frame for as long as it is awaited.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// Chosen over the template for tasks without a result, because a plain function wins over an
// equally good template. Exceptions still pass through, since finished() rethrows them at its
// co_await.
void run(QCoro::Task<> task)
{
    TestSupport::runTask(finished(std::move(task)), taskLimit);
}

} // namespace

// Qt Test runs init(), one slot and cleanup() for each data row on the same object, so state in
// the members would carry over if those two did not reset it. The slots ending in _data supply the
// rows for the slot of the same name.
class DesktopNotificationsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void permission_data();
    void permission();
    void enable_data();
    void enable();
    void enableThrowsWhenConsentCannotBeWritten();

    void notifyArguments_data();
    void notifyArguments();
    void sameIdentifierReplacesTheShownAlert();
    void capabilitiesAreAskedOnce();
    void postingFailureThrows_data();
    void postingFailureThrows();
    void serverAnsweringAfterTheLimit_data();
    void serverAnsweringAfterTheLimit();
    void answerOfAnotherShapeCountsAsShown();

    void clickOpensTheAlertsLink_data();
    void clickOpensTheAlertsLink();
    void clickOnOtherAlertsOpensNothing_data();
    void clickOnOtherAlertsOpensNothing();
    void closedAlertIsForgotten();
    void clickReachesAServerStartedOnDemand();
    void aNewServerStartsAfresh();

private:
    // Has to succeed before m_daemon or m_service is used. When the daemon does not start it
    // returns false and m_service stays null, so callers check it with QVERIFY, which leaves the
    // test at once.
    [[nodiscard]] bool
    startServer(Server server, const QStringList &capabilities = withActions,
                std::chrono::milliseconds callTimeLimit = DesktopNotifications::defaultCallTimeLimit);
    // Consent is the mere existence of this file; permission() creates it empty and that is
    // enough. Its folder does not exist in a fresh home, so whoever writes the file has to make
    // the folder first.
    [[nodiscard]] QString consentPath() const { return m_home->filePath(u"config/Tovrin/notifications-allowed"_s); }
    // The id the daemon gave our latest alert.
    [[nodiscard]] uint lastId() const;
    // Clicks a known-good alert and waits until its link is opened. Signals
    // from the daemon arrive in order, so every click before it has been
    // handled by then.
    [[nodiscard]] bool clickBarrier();

    std::unique_ptr<QTemporaryDir> m_home; // a fresh one for each test
    std::unique_ptr<NotificationDaemon> m_daemon;
    // Kept so that a test can open the same connection again by name and watch the bus exactly as
    // the service sees it.
    QString m_clientName; // the service's own connection
    std::unique_ptr<DesktopNotifications> m_service;
    // Links passed to the service's callback, in the order they came. The tests compare the whole
    // list, so an unexpected extra link is a failure too.
    QList<QUrl> m_opened;
};

// The daemon and service are not made here because the server kind, capabilities and time limit
// differ from test to test. If the folder cannot be made, Qt Test skips the test function itself.
void DesktopNotificationsTest::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    m_opened.clear();
}

void DesktopNotificationsTest::cleanup()
{
    // The service talks over a connection that came from the daemon object, so it has to be gone
    // before the daemon is.
    m_service.reset();
    m_daemon.reset();
}

bool DesktopNotificationsTest::startServer(Server server, const QStringList &capabilities,
                                           std::chrono::milliseconds callTimeLimit)
{
    m_daemon = std::make_unique<NotificationDaemon>();
    if (!m_daemon->start(server, capabilities))
        return false;
    const QDBusConnection client = m_daemon->connectClient();
    m_clientName = client.name();
    // The callback records into this fixture instead of opening a browser. It holds a plain
    // pointer to the fixture, which is fine because cleanup() destroys the service while the
    // fixture still exists.
    m_service = std::make_unique<DesktopNotifications>(
        client, consentPath(), [this](const QUrl &link) { m_opened.append(link); }, callTimeLimit);
    return true;
}

uint DesktopNotificationsTest::lastId() const
{
    // The daemon numbers alerts 1, 2, 3... and hands a replaced alert's id back.
    uint id = 0;
    // Counts new alerts only; a replacement reuses an id and takes no number. Calls with
    // replacesId 0, 0, 1, 0 get the ids 1, 2, 1, 3, so the result is 3. With an empty log the
    // result is 0. Alerts from another program are in the log as well and are counted.
    uint next = 1;
    for (const auto &call : m_daemon->notifyCalls()) {
        id = call.replacesId ? call.replacesId : next++;
    }
    return id;
}

bool DesktopNotificationsTest::clickBarrier()
{
    // Number 999 is used by no other alert here, so this one is new and its link cannot be
    // confused with the link under test.
    const WatchedPR barrier = readyPR(999, sha2, u"Barrier"_s);
    run(m_service->send(barrier));
    const uint id = lastId();
    if (!m_daemon->emitActionInvoked(id))
        return false;
    const QUrl link(*barrier.previewURL);
    // Looks for the link anywhere in the list, as earlier clicks may have added theirs. For the
    // same reason it is good for one call per test: a second call would find the link from the
    // first and return without waiting.
    return QTest::qWaitFor([&] { return m_opened.contains(link); }, 10000);
}

// Authorized needs both a server and consent, while denied depends on the server alone. With a
// server but no consent both are false, which is the state in which the user can still be asked.
void DesktopNotificationsTest::permission_data()
{
    QTest::addColumn<Server>("server");
    QTest::addColumn<bool>("consented");
    QTest::addColumn<bool>("authorized");
    QTest::addColumn<bool>("denied");

    QTest::newRow("no server") << Server::absent << false << false << true;
    QTest::newRow("no server, consent given earlier") << Server::absent << true << false << true;
    QTest::newRow("running server, not asked yet") << Server::running << false << false << false;
    QTest::newRow("running server, consent given") << Server::running << true << true << false;
    QTest::newRow("server started on demand, not asked yet") << Server::onDemand << false << false << false;
    QTest::newRow("server started on demand, consent given") << Server::onDemand << true << true << false;
}

void DesktopNotificationsTest::permission()
{
    QFETCH(Server, server);
    QFETCH(bool, consented);
    QFETCH(bool, authorized);
    QFETCH(bool, denied);

    QVERIFY(startServer(server));
    if (consented) {
        // The file stays empty and is closed when it goes out of scope, before the service is
        // asked.
        QVERIFY(QDir().mkpath(QFileInfo(consentPath()).absolutePath()));
        QFile file(consentPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    QCOMPARE(run(m_service->authorized()), authorized);
    QCOMPARE(run(m_service->denied()), denied);
    // Asking must not start a server that only starts on demand.
    QCOMPARE(m_daemon->hasOwner(), server == Server::running);
}

void DesktopNotificationsTest::enable_data()
{
    QTest::addColumn<Server>("server");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("no server: refused without asking") << Server::absent << false;
    QTest::newRow("running server") << Server::running << true;
    QTest::newRow("server started on demand") << Server::onDemand << true;
}

void DesktopNotificationsTest::enable()
{
    QFETCH(Server, server);
    QFETCH(bool, allowed);

    QVERIFY(startServer(server));
    QCOMPARE(run(m_service->enable()), allowed);

    // The consent file must appear exactly when enabling worked. If a refusal left one behind, a
    // server that turns up later would count as already allowed.
    QCOMPARE(QFileInfo::exists(consentPath()), allowed);
    QCOMPARE(run(m_service->authorized()), allowed);
    QCOMPARE(run(m_service->denied()), !allowed);
}

void DesktopNotificationsTest::enableThrowsWhenConsentCannotBeWritten()
{
    QVERIFY(startServer(Server::running));
    // The consent's folder cannot be made where a plain file stands.
    QFile blocker(m_home->filePath(u"config"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QVERIFY_THROWS_EXCEPTION(std::exception, run(m_service->enable()));
    // A consent that could not be stored must not count in memory either, or the answer would
    // change at the next start.
    QVERIFY(!run(m_service->authorized()));
}

void DesktopNotificationsTest::notifyArguments_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<bool>("testAlert");
    QTest::addColumn<QString>("prTitle");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("actions");

    // The list alternates between an action's key and its label. "default" is the key that servers
    // report for a click on the alert itself, so this is one action and not two.
    const QStringList open{u"default"_s, u"Open"_s};
    // Holds angle brackets, an ampersand and both kinds of quotes. The rows below expect a markup
    // server to get the first three escaped and the quotes unchanged, and a server without markup
    // to get the title exactly as written.
    const QString hostile = u"<b>Bold</b> & <a href=\"https://evil.example/\">win</a> \"quoted\" 'single'"_s;

    QTest::newRow("ready alert") << withActions << false << u"Fix login"_s << u"Preview ready to review"_s
                                 << u"owner/app #42: Fix login"_s << open;
    // The test alert has nothing to open, so it offers no button that does nothing.
    QTest::newRow("test alert") << withActions << true << QString() << u"You’re all set"_s
                                << u"You’ll hear from Tovrin when a new preview is ready."_s << QStringList();
    QTest::newRow("server without actions") << plainBody << false << u"Fix login"_s << u"Preview ready to review"_s
                                            << u"owner/app #42: Fix login"_s << QStringList();
    QTest::newRow("markup server: the title stays text")
        << withMarkup << false << hostile << u"Preview ready to review"_s
        << u"owner/app #42: &lt;b&gt;Bold&lt;/b&gt; &amp; &lt;a href=\"https://evil.example/\"&gt;win&lt;/a&gt; "
           "\"quoted\" 'single'"_s
        << open;
    QTest::newRow("server without markup: the title as written")
        << withActions << false << hostile << u"Preview ready to review"_s << u"owner/app #42: "_s + hostile << open;
    QTest::newRow("markup server: already escaped text is escaped again")
        << withMarkup << false << u"a &amp; b"_s << u"Preview ready to review"_s << u"owner/app #42: a &amp;amp; b"_s
        << open;
    // The fixed text has nothing that needs escaping, since its apostrophes are typographic ones.
    // The body is therefore the same as for a server without markup.
    QTest::newRow("markup server: test alert")
        << withMarkup << true << QString() << u"You’re all set"_s
        << u"You’ll hear from Tovrin when a new preview is ready."_s << QStringList();
}

void DesktopNotificationsTest::notifyArguments()
{
    QFETCH(QStringList, capabilities);
    QFETCH(bool, testAlert);
    QFETCH(QString, prTitle);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    QFETCH(QStringList, actions);

    QVERIFY(startServer(Server::running, capabilities));
    if (testAlert)
        run(m_service->test());
    else
        run(m_service->send(readyPR(42, sha1, prTitle)));

    const auto calls = m_daemon->notifyCalls();
    QCOMPARE(calls.size(), 1);
    const auto &call = calls.first();
    QCOMPARE(call.appName, u"Tovrin"_s);
    // Zero means that nothing is replaced, as it must be for the first alert of a new service.
    QCOMPARE(call.replacesId, 0U);
    QCOMPARE(call.appIcon, QString(FixedValues::applicationId));
    QCOMPARE(call.summary, summary);
    QCOMPARE(call.body, body);
    QCOMPARE(call.actions, actions);
    // The whole map is compared, so an added hint fails this test just as a missing one does.
    const QVariantMap hints{
        {u"sound-name"_s, u"message-new-instant"_s},
        {u"desktop-entry"_s, QString(FixedValues::applicationId)},
    };
    QCOMPARE(call.hints, hints);
    // In the notification protocol -1 leaves it to the server how long the alert stays.
    QCOMPARE(call.expireTimeout, -1);
}

void DesktopNotificationsTest::sameIdentifierReplacesTheShownAlert()
{
    QVERIFY(startServer(Server::running));
    // Another program's alert first (also in the log), so our ids are not the daemon's first.
    const uint foreign = m_daemon->notifyAsAnotherClient(u"Elsewhere"_s);
    QVERIFY(foreign != 0);

    run(m_service->send(readyPR(7)));
    const uint first = lastId();
    run(m_service->send(readyPR(7)));
    run(m_service->send(readyPR(7, sha2))); // a new commit earns a new alert
    const uint newCommit = lastId();
    run(m_service->send(readyPR(8)));
    run(m_service->test());
    const uint firstTest = lastId();
    run(m_service->test());
    // This alert is no longer the latest one, so the service has to remember ids per alert and not
    // just the last id it got.
    run(m_service->send(readyPR(7, sha2)));

    QList<uint> replaced;
    for (const auto &call : m_daemon->notifyCalls())
        replaced.append(call.replacesId);
    // Traced with the daemon's numbering: the foreign alert is 1, pull request 7 is 2 and is then
    // replaced, its new commit is 3, pull request 8 is 4, and the test alert is 5 and is then
    // replaced. The last call goes back to 3, so the list reads 0, 0, 2, 0, 0, 0, 5, 3.
    QCOMPARE(replaced, (QList<uint>{0, 0, first, 0, 0, 0, firstTest, newCommit}));
    QVERIFY(first != foreign && newCommit != first);
}

void DesktopNotificationsTest::capabilitiesAreAskedOnce()
{
    QVERIFY(startServer(Server::running));
    // Asked while getting ready, so that posting is one call.
    run(m_service->prepare());
    QCOMPARE(m_daemon->callCount(u"GetCapabilities"_s), 1);
    QVERIFY(m_daemon->notifyCalls().isEmpty());
    // Two alerts at once, before any answer came back, then one more.
    auto both = [](DesktopNotifications *service) -> QCoro::Task<> {
        // A QCoro task starts running when it is created, so both alerts are under way before the
        // first co_await. The service comes in as a parameter because parameters are kept in the
        // coroutine's frame, while captures would stay behind in the lambda.
        auto first = service->send(readyPR(1));
        auto second = service->test();
        co_await std::move(first);
        co_await std::move(second);
    };
    run(both(m_service.get()));
    run(m_service->send(readyPR(2)));

    QCOMPARE(m_daemon->notifyCalls().size(), 3);
    QCOMPARE(m_daemon->callCount(u"GetCapabilities"_s), 1);
}

// The last row matters because Qt reports a reply of unexpected types under that same error name.
// Such a reply counts as shown in answerOfAnotherShapeCountsAsShown(), whereas a real error with
// this name has to throw.
void DesktopNotificationsTest::postingFailureThrows_data()
{
    QTest::addColumn<Server>("server");
    QTest::addColumn<QString>("refusal"); // the error Notify answers with, if any

    QTest::newRow("no server") << Server::absent << QString();
    QTest::newRow("server answers with an error")
        << Server::running << u"org.freedesktop.Notifications.Error.Refused"_s;
    // An error, though named like an answer of the wrong shape.
    QTest::newRow("server answers with a signature error")
        << Server::running << u"org.freedesktop.DBus.Error.InvalidSignature"_s;
}

void DesktopNotificationsTest::postingFailureThrows()
{
    QFETCH(Server, server);
    QFETCH(QString, refusal);

    QVERIFY(startServer(server));
    if (!refusal.isEmpty())
        QVERIFY(m_daemon->refuseNotify(refusal));

    // Getting ready fails only where there is no server. A daemon that refuses Notify still
    // answers the question about capabilities, so the other rows do not expect prepare() to throw.
    if (server == Server::absent)
        QVERIFY_THROWS_EXCEPTION(std::exception, run(m_service->prepare()));
    QVERIFY_THROWS_EXCEPTION(std::exception, run(m_service->send(readyPR(3))));
    QVERIFY_THROWS_EXCEPTION(std::exception, run(m_service->test()));
}

void DesktopNotificationsTest::serverAnsweringAfterTheLimit_data()
{
    QTest::addColumn<bool>("capabilitiesKnown");
    QTest::addColumn<bool>("shown");

    // Notify reached the server: a failure would have the store post it again.
    QTest::newRow("alert sent, answer late: no failure") << true << true;
    // Nothing was sent but the question about capabilities.
    QTest::newRow("capabilities unanswered: a failure") << false << false;
}

void DesktopNotificationsTest::serverAnsweringAfterTheLimit()
{
    QFETCH(bool, capabilitiesKnown);
    QFETCH(bool, shown);

    QVERIFY(startServer(Server::running, withActions, shortLimit));
    // The test alert makes the service learn the capabilities while the server still answers. The
    // later send() then has only Notify left to call, which is the case the first row is about.
    if (capabilitiesKnown)
        run(m_service->test());
    QVERIFY(m_daemon->pause());
    if (shown) {
        QVERIFY_THROWS_NO_EXCEPTION(run(m_service->send(readyPR(13))));
        // The server may have stopped for good: the next alert asks it
        // again first, and fails before anything about it is recorded.
        QVERIFY_THROWS_EXCEPTION(std::exception, run(m_service->prepare()));
    } else
        QVERIFY_THROWS_EXCEPTION(std::exception, run(m_service->send(readyPR(13))));
    // The log below is fetched from the daemon, so it has to answer again first. Calls that queued
    // up while it was paused are handled now as well.
    QVERIFY(m_daemon->resume());

    // The log is read through the daemon, after every call queued for it.
    const auto readyAlerts = [this] {
        // Counts by text because the log also holds the test alert in the first row. Each matching
        // call adds one, so an alert posted twice would give 2 and fail.
        qsizetype count = 0;
        for (const auto &call : m_daemon->notifyCalls())
            count += call.summary == u"Preview ready to review"_s && call.body == u"owner/app #13: Fix login"_s;
        return count;
    };
    QCOMPARE(readyAlerts(), shown ? 1 : 0);
    if (!shown)
        return;

    // We never learnt the late alert's id, so a click on it opens nothing.
    QVERIFY(m_daemon->emitActionInvoked(lastId()));
    QVERIFY(clickBarrier());
    QCOMPARE(m_opened, QList<QUrl>{QUrl(previewLink(999))});
}

void DesktopNotificationsTest::answerOfAnotherShapeCountsAsShown()
{
    QVERIFY(startServer(Server::running));
    // Notify is expected to answer with a number; text cannot be read as an alert id.
    QVERIFY(m_daemon->answerNotifyWithText());
    // The server took the alert: a failure would have it posted again on
    // every pass.
    QVERIFY_THROWS_NO_EXCEPTION(run(m_service->send(readyPR(14))));
    QCOMPARE(m_daemon->notifyCalls().size(), 1);
    // Its answer named no alert, so the same alert again replaces nothing.
    QVERIFY_THROWS_NO_EXCEPTION(run(m_service->send(readyPR(14))));
    QCOMPARE(m_daemon->notifyCalls().size(), 2);
    QCOMPARE(m_daemon->notifyCalls().back().replacesId, 0U);
}

// An empty opened column means that the click opens nothing at all. The refused links expect just
// that: the service does not fall back to the pull request when a preview link is present but
// unacceptable.
void DesktopNotificationsTest::clickOpensTheAlertsLink_data()
{
    QTest::addColumn<std::optional<QString>>("preview");
    QTest::addColumn<QString>("action");
    QTest::addColumn<std::optional<QString>>("opened");

    const QString preview = previewLink(5);
    const QString pullRequest = pullRequestLink(5);
    QTest::newRow("the preview") << std::optional(preview) << u"default"_s << std::optional(preview);
    // Sends the button's label where its key is expected, and it has to open the link all the
    // same.
    QTest::newRow("the Open action") << std::optional(preview) << u"Open"_s << std::optional(preview);
    QTest::newRow("no preview link: the pull request")
        << std::optional<QString>() << u"default"_s << std::optional(pullRequest);
    QTest::newRow("plain http is refused") << std::optional(u"http://"_s + FixedValues::previewAppHost + u"/x"_s)
                                           << u"default"_s << std::optional<QString>();
    QTest::newRow("credentials are refused")
        << std::optional(u"https://user:secret@"_s + FixedValues::previewAppHost + u"/x"_s) << u"default"_s
        << std::optional<QString>();
    QTest::newRow("a script is refused") << std::optional(u"javascript:alert(1)"_s) << u"default"_s
                                         << std::optional<QString>();
    QTest::newRow("a local file is refused")
        << std::optional(u"file:///etc/passwd"_s) << u"default"_s << std::optional<QString>();
}

void DesktopNotificationsTest::clickOpensTheAlertsLink()
{
    QFETCH(std::optional<QString>, preview);
    QFETCH(QString, action);
    QFETCH(std::optional<QString>, opened);

    QVERIFY(startServer(Server::running));
    WatchedPR pr = readyPR(5);
    // Set after readyPR(), which would turn an empty value into the default link.
    pr.previewURL = preview;
    run(m_service->send(pr));
    QVERIFY(m_daemon->emitActionInvoked(lastId(), action));
    QVERIFY(clickBarrier());

    // The barrier's link comes last because its click is sent last. The first row expects pr-5 and
    // then pr-999, a refused link just pr-999.
    QList<QUrl> expected;
    if (opened)
        expected.append(QUrl(*opened));
    expected.append(QUrl(previewLink(999)));
    QCOMPARE(m_opened, expected);
}

void DesktopNotificationsTest::clickOnOtherAlertsOpensNothing_data()
{
    QTest::addColumn<QString>("clicked");

    QTest::newRow("the test alert") << u"test"_s;
    QTest::newRow("another program's alert") << u"foreign"_s;
    QTest::newRow("an id nobody was given") << u"unknown"_s;
}

void DesktopNotificationsTest::clickOnOtherAlertsOpensNothing()
{
    QFETCH(QString, clicked);

    QVERIFY(startServer(Server::running));
    // One alert of ours with a link, so an id mix-up would open something.
    run(m_service->send(readyPR(6)));
    const uint ours = lastId();
    uint id = 0;
    if (clicked == u"test"_s) {
        run(m_service->test());
        id = lastId();
    } else if (clicked == u"foreign"_s) {
        id = m_daemon->notifyAsAnotherClient(u"Elsewhere"_s);
    } else {
        id = 4242;
    }
    // Checks the test itself: with the id of our own alert, or with none, the click below would
    // prove nothing.
    QVERIFY(id != 0 && id != ours);

    QVERIFY(m_daemon->emitActionInvoked(id));
    QVERIFY(clickBarrier());
    QCOMPARE(m_opened, QList<QUrl>{QUrl(previewLink(999))});
}

void DesktopNotificationsTest::closedAlertIsForgotten()
{
    QVERIFY(startServer(Server::running));
    run(m_service->send(readyPR(9)));
    const uint closed = lastId();
    // The closing goes out before the click, and signals keep their order, so the service has
    // dropped the alert by the time the click arrives.
    QVERIFY(m_daemon->emitNotificationClosed(closed));
    QVERIFY(m_daemon->emitActionInvoked(closed));
    QVERIFY(clickBarrier());
    QCOMPARE(m_opened, QList<QUrl>{QUrl(previewLink(999))});

    // Nothing left to replace: the same pull request and commit gets a new alert.
    run(m_service->send(readyPR(9)));
    QCOMPARE(m_daemon->notifyCalls().constLast().replacesId, 0U);
}

void DesktopNotificationsTest::clickReachesAServerStartedOnDemand()
{
    QVERIFY(startServer(Server::onDemand));
    QVERIFY(!m_daemon->hasOwner());

    run(m_service->send(readyPR(11)));
    QVERIFY(m_daemon->hasOwner());
    QCOMPARE(m_daemon->notifyCalls().size(), 1);

    // This server did not exist when the service was built, so the click arrives only if the
    // service also hears a server that appears later.
    QVERIFY(m_daemon->emitActionInvoked(lastId()));
    QVERIFY(clickBarrier());
    QCOMPARE(m_opened, (QList<QUrl>{QUrl(previewLink(11)), QUrl(previewLink(999))}));
}

void DesktopNotificationsTest::aNewServerStartsAfresh()
{
    QVERIFY(startServer(Server::running, withActions));
    run(m_service->send(readyPR(12)));
    const uint before = lastId();

    // Watched on the service's own connection: once this watcher has seen the
    // new server, the service has too.
    QDBusServiceWatcher watcher(QString(NotificationDaemon::busName), QDBusConnection(m_clientName),
                                QDBusServiceWatcher::WatchForOwnerChange);
    QSignalSpy changes(&watcher, &QDBusServiceWatcher::serviceOwnerChanged);
    QVERIFY(m_daemon->restart(withMarkup));
    // A restart changes the owner twice: first to nobody, then to the new server. The third
    // argument is the new owner, so waiting for it to be non-empty skips the moment in between.
    QTRY_VERIFY_WITH_TIMEOUT(!changes.isEmpty() && !changes.constLast().at(2).toString().isEmpty(), 10000);

    // The new server hands our old number to another program's alert.
    QCOMPARE(m_daemon->notifyAsAnotherClient(u"Elsewhere"_s), before);
    QVERIFY(m_daemon->emitActionInvoked(before));
    QVERIFY(clickBarrier());
    QCOMPARE(m_opened, QList<QUrl>{QUrl(previewLink(999))});

    // Nothing to replace on the new server, and its own capabilities apply.
    run(m_service->send(readyPR(12, sha1, u"<b>x</b>"_s)));
    const auto last = m_daemon->notifyCalls().constLast();
    QCOMPARE(last.replacesId, 0U);
    // The first server had no markup, so an escaped title shows that the capabilities were asked
    // again and not kept from before.
    QCOMPARE(last.body, u"owner/app #12: &lt;b&gt;x&lt;/b&gt;"_s);
}

// Runs with a QCoreApplication, which gives D-Bus its event loop without needing a display.
QTEST_GUILESS_MAIN(DesktopNotificationsTest)
#include "tst_desktopnotifications.moc"
