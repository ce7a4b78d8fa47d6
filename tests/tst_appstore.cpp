/*
 * Runs AppStore from its start to its end over a temporary home and checks what it shows, stores,
 * asks of gh and announces. A typical test gives the fake gh its rules, builds a store, drives a
 * pass to its end with runTask() and then compares cards, notices, recorded alerts and the files
 * left behind. Some tests keep the unfinished task of a pass and act while it is held up by a slow
 * gh or a closed gate, to see what happens midway. A restart is made by destroying one store and
 * building another over the same home. Stored preferences and an earlier ledger have to be in
 * place before the store is built, gh's rules before the pass that uses them.
 */
#include "AppStore.h"
#include "ClientError.h"
#include "DemoSamples.h"
#include "FixedValues.h"
#include "support/FakeGh.h"
#include "support/StoreFixture.h"
#include "support/TaskRunner.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroSignal>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::runTask;
using namespace StoreFixture;

namespace {

// Keeps the store's order, so comparing with a list checks the sorting as well as which cards are
// there.
QList<qint64> numbers(const AppStore &store)
{
    QList<qint64> result;
    for (const WatchedPR &record : store.pullRequests())
        result.append(record.number);
    return result;
}

// Runs the task to its end and gives back the message it threw, or a null string when it threw
// nothing. An exception not derived from std::exception passes through to the caller.
QString thrownBy(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// The mask keeps the set-user, set-group and sticky bits along with the permissions, so comparing
// with 0600 rules those out too. A path that cannot be examined gives -1, which equals no mode.
int fileMode(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

const QString alertFailed = u"A ready alert couldn’t be saved or scheduled. The preview is still available here."_s;
// While alerts are paused, other notices follow this warning after a space; the tests build the
// expected text the same way.
const QString historyUnreadable = u"Notification history couldn’t be read. Alerts are paused to avoid duplicates."_s;
const QString preferencesUnsaved =
    u"Tovrin couldn’t save your changes, so they’ll be lost when Tovrin quits. Check that your settings folder can be written."_s;

// Adds to `rules` the fake gh's answers for pull request 1 at `url`, its
// preview verified.
void addReadyPull(QJsonArray &rules, const QString &url)
{
    const QString sha = shaFor(1);
    const QJsonObject view = GhReplies::prView({.title = u"Pull 1"_s, .url = url, .number = 1, .headRefOid = sha});
    const QJsonObject run =
        GhReplies::checkRun({.name = checkName,
                             .headSha = sha,
                             .conclusion = u"success"_s,
                             .output = GhReplies::Output{.text = u"[Preview](%1)"_s.arg(previewFor(sha))}});
    // Any view gets this answer, whatever link it asks for. That lets a test ask for an old
    // address and be answered under the one passed in.
    rules.append(QJsonObject{{u"args_prefix"_s, QJsonArray{u"pr"_s, u"view"_s}}, {u"stdout"_s, GhReplies::text(view)}});
    rules.append(QJsonObject{{u"args_contains"_s, u"/commits/"_s + sha + u"/"_s},
                             {u"stdout"_s, GhReplies::text(GhReplies::checkPage({run}))}});
}

} // namespace

// Qt Test runs each private slot as a test, in this order; a slot ending in _data gives the rows
// for the one without that ending. The object itself holds no state, so the tests do not depend on
// their order.
class TestAppStore : public QObject
{
    Q_OBJECT

private slots:
    void startsFromEmptyPreferences();
    void startsFromOddPreferences_data();
    void startsFromOddPreferences();
    void demoModeShowsSamples();
    void samplesAreDatedFromNow();
    void toggleSortOrderTwiceRestores();
    void publishesWithNotices_data();
    void publishesWithNotices();
    void inspectsThreeAtATime();
    void takesOneSearchPage_data();
    void takesOneSearchPage();
    void discardsWhenSettingsChangeMidPass();
    void discoveryFailureWithoutManualLinks();
    void discoveryFailureWithManualLinks();
    void handAddedCardKeepsItsTitleWhenItsCheckFails();
    void refreshWhileRefreshingOnlyUpdatesPermission();
    void ghThatVanishes();
    void pollingWaitsAtLeastAMinute();
    void addsAndRemovesManualLinks();
    void addManualRefusals();
    void unsavedPreferencesAreReported_data();
    void unsavedPreferencesAreReported();
    void announcesOncePerCommitAcrossRestarts();
    void longTitlesAreCapped_data();
    void longTitlesAreCapped();
    void longRepositoryIsCapped_data();
    void longRepositoryIsCapped();
    void endingBeforeTheDesktopIsReadyRecordsNothing();
    void handAddedLinkFollowsAMovedRepository_data();
    void handAddedLinkFollowsAMovedRepository();
    void rollsBackWhenPostingFails();
    void readyDuringAnAnnouncementIsAnnounced();
    void noAlertStartsOnceTheProgramEnds();
    void ledgerIsReplacedWholeAndPrivate_data();
    void ledgerIsReplacedWholeAndPrivate();
    void removesLeftoverLedgerCopies_data();
    void removesLeftoverLedgerCopies();
    void unreadableLedgerPausesAlerts_data();
    void unreadableLedgerPausesAlerts();
    void noDataFolderPausesAlerts();
    void noAlertsInDemoOrBeforePermission();
    void permissionRequests_data();
    void permissionRequests();
    void userActions();
    void modelKeepsRowsAcrossRefreshes();
};

// Building a store reads the preferences but must not run gh yet, hence no start event at the end.
// The other checks are the defaults of a home without stored preferences.
void TestAppStore::startsFromEmptyPreferences()
{
    Home home;
    const auto store = home.store();
    QCOMPARE(store->settings(), WatcherSettings());
    QVERIFY(!store->oldestFirst());
    QVERIFY(!store->demo());
    QVERIFY(store->notice().isNull());
    QVERIFY(store->manualURLs().isEmpty());
    QVERIFY(store->pullRequests().isEmpty());
    QVERIFY(home.gh().events(u"start"_s).isEmpty());
}

// Each row puts raw values into the preference file and names what the store should make of them.
// The scope column shows whether a stored settings entry was accepted: org:x if so, the default
// author:@me if not.
void TestAppStore::startsFromOddPreferences_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<bool>("oldestFirst");
    QTest::addColumn<QStringList>("manual");
    QTest::addColumn<QString>("theme");

    const QString a = prURL(5);
    // One missing field discards the whole entry: even the scope, which is there, is not taken
    // over.
    QTest::newRow("settings without interval")
        << QVariantMap{{u"settings"_s, QByteArray(R"({"scope":"org:x","botLogin":"b","completionCheck":"c"})")}}
        << u"author:@me"_s << false << QStringList() << QString();
    // Complete and well formed, but held as text; the same content is accepted as a byte array in
    // the next row.
    QTest::newRow("settings as text")
        << QVariantMap{{u"settings"_s, uR"({"scope":"org:x","botLogin":"b","completionCheck":"c","interval":60})"_s}}
        << u"author:@me"_s << false << QStringList() << QString();
    QTest::newRow("good settings")
        << QVariantMap{{u"settings"_s,
                        QByteArray(R"({"scope":"org:x","botLogin":"b","completionCheck":"c","interval":60})")}}
        << u"org:x"_s << false << QStringList() << QString();
    // Text has to be accepted here, because an INI file hands a stored boolean back as text.
    QTest::newRow("sort order as text") << QVariantMap{{u"sort-oldest-first"_s, u"true"_s}} << u"author:@me"_s << true
                                        << QStringList() << QString();
    // A number is not read as a choice, although a QVariant would convert 7 to true.
    QTest::newRow("sort order of another type")
        << QVariantMap{{u"sort-oldest-first"_s, 7}} << u"author:@me"_s << false << QStringList() << QString();
    // How an INI file hands back a list of one.
    QTest::newRow("one hand-added link as text")
        << QVariantMap{{u"manual-pr-urls"_s, a}} << u"author:@me"_s << false << QStringList{a} << QString();
    QTest::newRow("links of another type")
        << QVariantMap{{u"manual-pr-urls"_s, 12}} << u"author:@me"_s << false << QStringList() << QString();
    // The second entry becomes pull request 5: the space goes, capitals become small letters, 05
    // becomes 5, and query and fragment are dropped. It then equals the last entry, so four
    // entries leave two links, 5 before 9.
    QTest::newRow("links canonical, once, sorted")
        << QVariantMap{{u"manual-pr-urls"_s,
                        QStringList{prURL(9), u" HTTPS://"_s + FixedValues::gitHubWebHost + u"/Octo/App/pull/05?x#y"_s,
                                    u"not a link"_s, a}}}
        << u"author:@me"_s << false << QStringList{a, prURL(9)} << QString();
    // The replacement must be written back: the theme column is compared with the preferences, not
    // with something the store holds.
    QTest::newRow("yellow theme becomes pink")
        << QVariantMap{{u"color-theme"_s, u"yellow"_s}} << u"author:@me"_s << false << QStringList() << u"pink"_s;
    QTest::newRow("green theme stays") << QVariantMap{{u"color-theme"_s, u"green"_s}} << u"author:@me"_s << false
                                       << QStringList() << u"green"_s;
}

void TestAppStore::startsFromOddPreferences()
{
    QFETCH(QVariantMap, stored);
    Home home;
    {
        // This object has to be gone before the store is built, so that its values are in the file
        // by then; hence the block.
        QSettings preferences(home.preferencesPath(), QSettings::IniFormat);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            preferences.setValue(it.key(), it.value());
    }
    const auto store = home.store();
    QTEST(store->settings().scope, "scope");
    QTEST(store->oldestFirst(), "oldestFirst");
    QTEST(store->manualURLs(), "manual");
    QTEST(home.preferences().value(u"color-theme"_s).toString(), "theme");
    // The stored list is left as the user had it.
    QCOMPARE(home.preferences().value(u"manual-pr-urls"_s), stored.value(u"manual-pr-urls"_s));
}

// A refresh in demo mode leaves the samples alone and runs no gh. Leaving demo mode clears the
// cards at once and starts a real pass, seen here by gh starting.
void TestAppStore::demoModeShowsSamples()
{
    Home home;
    const auto store = home.store({u"--demo"_s});
    QVERIFY(store->demo());
    QCOMPARE(numbers(*store), (QList<qint64>{131, 128, 126}));
    QCOMPARE(store->readyCount(), 1);
    // The same address twice: the samples are kept and shared, not built anew for each call.
    QCOMPARE(&AppStore::samples(), &AppStore::samples());

    runTask(store->refresh());
    QVERIFY(home.gh().events(u"start"_s).isEmpty());
    QCOMPARE(numbers(*store), (QList<qint64>{131, 128, 126}));

    store->setDemo(false);
    QVERIFY(store->pullRequests().isEmpty());
    // No rules were applied, so gh can only fail here; that it was started at all is what counts.
    QTRY_VERIFY_WITH_TIMEOUT(!home.gh().events(u"start"_s).isEmpty(), 10'000);
}

// A fixed time makes the samples comparable: the same time gives equal lists. Each sample must
// have been created before it was updated, and updated before that time.
void TestAppStore::samplesAreDatedFromNow()
{
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    const QList<WatchedPR> samples = DemoSamples::at(now);
    QCOMPARE(samples, DemoSamples::at(now));
    QStringList states;
    for (const WatchedPR &sample : samples) {
        states.append(sample.state.rawValue());
        QCOMPARE(sample.checkedAt, now);
        QVERIFY(sample.createdAt && sample.updatedAt);
        QVERIFY(*sample.createdAt < *sample.updatedAt);
        QVERIFY(sample.updatedAt < now);
        // A preview link goes with the ready state and with no other.
        QCOMPARE(sample.previewURL.has_value(), sample.state == PreviewState::ready);
    }
    QCOMPARE(states, (QStringList{u"ready"_s, u"building"_s, u"failed"_s}));
    // Asked for one day later, the first sample's update time moves by exactly one day, so it is
    // reckoned from the time given.
    QCOMPARE(*DemoSamples::at(now.addDays(1)).front().updatedAt, samples.front().updatedAt->addDays(1));
}

// Samples are enough here, since the cards are reordered without a pass. Each toggle is stored at
// once, and toString() gives the same word whether the value comes back as a boolean or as text.
void TestAppStore::toggleSortOrderTwiceRestores()
{
    Home home;
    const auto store = home.store({u"--demo"_s});
    store->toggleSortOrder();
    QCOMPARE(numbers(*store), (QList<qint64>{126, 128, 131}));
    QCOMPARE(home.preferences().value(u"sort-oldest-first"_s).toString(), u"true"_s);
    store->toggleSortOrder();
    QCOMPARE(numbers(*store), (QList<qint64>{131, 128, 126}));
    QCOMPARE(home.preferences().value(u"sort-oldest-first"_s).toString(), u"false"_s);
}

// The limit is 25 automatic matches, so a total of 25 says nothing and 26 is the first to bring
// the notice. Only three pull requests are in the reply in each row: the total that GitHub reports
// decides, not the length of the list.
void TestAppStore::publishesWithNotices_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("incomplete");
    QTest::addColumn<int>("broken");
    QTest::addColumn<QString>("notice");

    const QString partial = u"GitHub returned a partial search result. Some PRs may be missing."_s;
    QTest::newRow("all fine") << qint64(3) << false << 0 << QString();
    QTest::newRow("total of 25") << qint64(25) << false << 0 << QString();
    QTest::newRow("total of 26")
        << qint64(26) << false << 0
        << u"Showing the 25 newest automatic matches out of 26, plus any manually added PRs. Narrow the scope in Settings to watch fewer PRs."_s;
    // Two notices at once are joined by a space, the one about the search first.
    QTest::newRow("partial and two failures")
        << qint64(3) << true << 2 << partial + u" 2 PR(s) couldn’t be checked. Their preview actions are paused."_s;
}

void TestAppStore::publishesWithNotices()
{
    QFETCH(qint64, total);
    QFETCH(bool, incomplete);
    QFETCH(int, broken);
    Home home;
    // The creation dates are out of step with the numbers, so the expected order 2, 3, 1 proves
    // sorting by date, newest first, and not by number.
    QList<Pull> pulls{{.number = 1, .createdAt = u"2024-05-01T12:00:00Z"_s},
                      {.number = 2, .outcome = u"building"_s, .createdAt = u"2024-05-03T12:00:00Z"_s},
                      {.number = 3, .createdAt = u"2024-05-02T12:00:00Z"_s}};
    // Breaks the first entries: with 2, pull requests 1 and 2 fail. The loop over the records
    // below relies on this when it compares the number with broken.
    for (int i = 0; i < broken; ++i)
        pulls[i].outcome = u"broken"_s;
    home.github().search(pulls, total, incomplete).apply();
    const auto store = home.store();

    runTask(store->refresh());
    QTEST(store->notice(), "notice");
    // Failed inspections are told in the notice; error stays null because the search itself
    // worked.
    QVERIFY(store->error().isNull());
    QVERIFY(store->lastUpdated().isValid());
    QVERIFY(!store->refreshing());
    QCOMPARE(numbers(*store), (QList<qint64>{2, 3, 1}));
    const auto &records = store->pullRequests();
    // A pull request whose inspection failed keeps its card and the creation date known from the
    // search, but its action leads to the pull request and no longer to a preview.
    for (const WatchedPR &record : records) {
        if (record.number <= broken) {
            QCOMPARE(record.state.rawValue(), u"unavailable"_s);
            QCOMPARE(
                record.explanation,
                u"GitHub couldn’t complete this request. Check your connection, search scope, and repository permissions."_s);
            QCOMPARE(record.actionTitle, u"View pull request"_s);
            QVERIFY(record.createdAt.has_value());
        }
    }
    QVERIFY(home.gh().leftovers().isEmpty());
}

// The delay makes views overlap long enough to be counted. Seven pull requests are more than two
// rounds of three, so the limit is reached and a higher one would show.
void TestAppStore::inspectsThreeAtATime()
{
    Home home;
    QList<Pull> pulls;
    for (int number = 1; number <= 7; ++number)
        pulls.append(Pull{.number = number});
    home.github().search(pulls).delay(0.4).apply();
    const auto store = home.store();
    runTask(store->refresh());
    QCOMPARE(store->pullRequests().size(), 7);
    QCOMPARE(home.gh().maxRunning(), 3);
}

void TestAppStore::takesOneSearchPage_data()
{
    // The search asks for 25; a reply with more is cut to its first 25, and
    // a hand-added link among the rest is still checked as added by hand.
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("manual"); // a hand-added pull request; 0: none
    QTest::addColumn<QList<qint64>>("watched");

    QList<qint64> page;
    for (qint64 number = 1; number <= 25; ++number)
        page.append(number);
    QTest::newRow("a full page") << 25 << 0 << page;
    QTest::newRow("one more") << 26 << 0 << page;
    QTest::newRow("sixty") << 60 << 0 << page;
    // Pull request 28 is among the 30 found but past the cut at 25, so it is watched because of
    // the stored link alone. That makes 26 in all.
    QTest::newRow("hand-added link past the page") << 30 << 28 << page + QList<qint64>{28};
}

void TestAppStore::takesOneSearchPage()
{
    QFETCH(int, found);
    QFETCH(int, manual);
    QFETCH(QList<qint64>, watched);
    Home home;
    if (manual > 0)
        home.preferences().setValue(u"manual-pr-urls"_s, QStringList{prURL(manual)});
    QList<Pull> pulls;
    for (int number = 1; number <= found; ++number)
        pulls.append(Pull{.number = number});
    home.github().search(pulls).apply();
    const auto store = home.store();
    runTask(store->refresh());

    QList<qint64> shown = numbers(*store);
    // The pull requests share one creation date here, so the numbers are sorted before they are
    // compared.
    std::sort(shown.begin(), shown.end());
    QCOMPARE(shown, watched);
    QList<qint64> viewed;
    for (const QStringList &arguments : home.gh().argumentLists()) {
        // Picks out the views, whose third argument is the link with the number as its last part.
        // Comparing the whole list with the expected one also shows that no pull request was
        // viewed twice.
        if (arguments.startsWith(u"pr"_s))
            viewed.append(arguments.at(2).section(u'/', -1).toLongLong());
    }
    std::sort(viewed.begin(), viewed.end());
    QCOMPARE(viewed, watched);
    // The pull requests are all ready, so each one watched brings one alert and those cut off
    // bring none.
    QCOMPARE(home.notifications->sent.size(), watched.size());
}

// A pass works for the settings it began with. When they change midway its results are dropped: no
// cards appear and no time of update is set, although part of the work was done.
void TestAppStore::discardsWhenSettingsChangeMidPass()
{
    Home home;
    QList<Pull> pulls;
    for (int number = 1; number <= 5; ++number)
        pulls.append(Pull{.number = number});
    home.github().search(pulls).delay(0.3).apply();
    // Going through demo mode gets a pass started by the store itself, with no task for the test
    // to hold.
    const auto store = home.store({u"--demo"_s});
    store->setDemo(false); // starts a pass
    QTRY_VERIFY_WITH_TIMEOUT(store->refreshing(), 10'000);
    // Two starts show that the pass has gone beyond its first gh run, so the change below falls in
    // the middle of it.
    QTRY_VERIFY_WITH_TIMEOUT(home.gh().events(u"start"_s).size() >= 2, 10'000);

    WatcherSettings changed;
    changed.scope = u"org:other"_s;
    store->setSettingsVisible(true);
    store->saveSettings(changed);
    QVERIFY(!store->settingsVisible());
    // Saved at once, even though the pass for the old settings is still running.
    QCOMPARE(home.preferences().value(u"settings"_s).toByteArray(), *changed.toJson());

    QTRY_VERIFY_WITH_TIMEOUT(!store->refreshing(), 20'000);
    QVERIFY(store->pullRequests().isEmpty());
    QVERIFY(!store->lastUpdated().isValid());
    // The first chunk finished; the rest never started, and no second pass ran.
    int searches = 0;
    for (const QStringList &arguments : home.gh().argumentLists())
        searches += arguments.contains(u"search/issues"_s) ? 1 : 0;
    // The one search belongs to the dropped pass; saving during a pass did not add another.
    QCOMPARE(searches, 1);
}

// With no hand-added link there is nothing left to check, so a failed search clears the cards and
// sets the error. The next pass that succeeds clears the error again.
void TestAppStore::discoveryFailureWithoutManualLinks()
{
    Home home;
    home.github().search({{.number = 1}}).apply();
    const auto store = home.store();
    runTask(store->refresh());
    QCOMPARE(store->pullRequests().size(), 1);
    store->copySignIn(); // leaves a notice behind
    const QString notice = store->notice();

    home.github().failSearch(u"HTTP 401: Bad credentials"_s).apply();
    runTask(store->refresh());
    QCOMPARE(
        store->error(),
        u"GitHub sign-in or repository access needs attention. Sign in again; your organization may also require SSO approval."_s);
    QVERIFY(store->pullRequests().isEmpty());
    // The failed pass reports through the error alone and leaves the older notice standing.
    QCOMPARE(store->notice(), notice);

    home.github().search({{.number = 1}}).apply();
    runTask(store->refresh());
    QVERIFY(store->error().isNull());
}

// With a hand-added link the pass goes on after a failed search. Both problems are then told in
// the notice, and error stays null.
void TestAppStore::discoveryFailureWithManualLinks()
{
    Home home;
    {
        QSettings preferences(home.preferencesPath(), QSettings::IniFormat);
        preferences.setValue(u"manual-pr-urls"_s, QStringList{prURL(8)});
    }
    home.github().failSearch().know({.number = 8, .outcome = u"broken"_s}).apply();
    const auto store = home.store();
    runTask(store->refresh());
    QVERIFY(store->error().isNull());
    QCOMPARE(
        store->notice(),
        u"Automatic discovery couldn’t refresh. Your manually added PRs are still being checked. 1 PR(s) couldn’t be checked. Their preview actions are paused."_s);
    QCOMPARE(store->pullRequests().size(), 1);
    const WatchedPR &record = store->pullRequests().front();
    // Neither the search nor a view gave any details, so the card gets a stock title. Number and
    // repository can still be read from the link; a creation date cannot.
    QCOMPARE(record.title, u"Manually added pull request"_s);
    QCOMPARE(record.number, 8);
    QVERIFY(!record.createdAt);
    QCOMPARE(record.repository, u"octo/app"_s);
}

// The search finds neither pull request, so in the second pass the title of 8 can only come from
// the card of the first pass. Without it the card would fall back to the stock title for
// hand-added links.
void TestAppStore::handAddedCardKeepsItsTitleWhenItsCheckFails()
{
    Home home;
    {
        QSettings preferences(home.preferencesPath(), QSettings::IniFormat);
        preferences.setValue(u"manual-pr-urls"_s, QStringList{prURL(9), prURL(8)});
    }
    home.github().search({}).know({.number = 8}).know({.number = 9}).apply();
    const auto store = home.store();
    runTask(store->refresh());
    QCOMPARE(store->pullRequests().size(), 2);

    home.github().search({}).know({.number = 8, .outcome = u"broken"_s}).know({.number = 9}).apply();
    runTask(store->refresh());
    QCOMPARE(store->pullRequests().size(), 2);
    for (const WatchedPR &record : store->pullRequests())
        QCOMPARE(record.title, u"Pull %1"_s.arg(record.number));
}

// A second refresh during a pass asks about the permission again and returns, without a second
// round of inspections. The delay keeps the first pass busy meanwhile.
void TestAppStore::refreshWhileRefreshingOnlyUpdatesPermission()
{
    Home home;
    home.github().search({{.number = 1}}).delay(0.5).apply();
    home.notifications->authorized = false;
    const auto store = home.store();
    // A QCoro task starts running when it is called, so the pass is under way while the test holds
    // its task.
    auto first = store->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(store->refreshing(), 10'000);
    home.notifications->authorized = true;
    runTask(store->refresh());
    QVERIFY(store->notificationsEnabled());
    // The second call has ended while the pass goes on, so it did not wait for it.
    QVERIFY(store->refreshing());
    runTask(std::move(first));
    int views = 0;
    for (const QStringList &arguments : home.gh().argumentLists())
        views += arguments.startsWith(u"pr"_s) ? 1 : 0;
    QCOMPARE(views, 1);
}

// Works with a copy of the fake gh, which can be deleted between two passes. The second pass has
// to end with an error and no cards, and must not stay marked as refreshing.
void TestAppStore::ghThatVanishes()
{
    Home home;
    QTemporaryDir tools;
    const QString gh = tools.filePath(u"gh"_s);
    QVERIFY(QFile::copy(FakeGh::program(), gh));
    home.github().search({{.number = 1}}).apply();
    const auto store = home.store({}, true, GitHubClient({gh}));
    runTask(store->refresh());
    QCOMPARE(store->pullRequests().size(), 1);

    QVERIFY(QFile::remove(gh));
    runTask(store->refresh());
    QCOMPARE(store->error(),
             u"GitHub CLI is missing. Install it from "_s + FixedValues::cliDownloadSite + u", then sign in."_s);
    QVERIFY(store->pullRequests().isEmpty());
    QVERIFY(!store->refreshing());
}

// The interval is in seconds, the sleep in milliseconds: 0 is raised to 60,000 ms, 120 gives
// 120,000 ms, and a value that is not a number falls back to 60,000 ms.
void TestAppStore::pollingWaitsAtLeastAMinute()
{
    Home home;
    home.github().search({}).apply();
    const auto store = home.store();
    WatcherSettings settings;
    settings.interval = 0;
    store->saveSettings(settings);
    QTRY_VERIFY_WITH_TIMEOUT(!store->refreshing(), 10'000);

    // Starting twice must leave one loop. Two loops would ask for two sleeps, and one tick would
    // end both, so the counts below would run ahead.
    store->start();
    store->start();
    QTRY_COMPARE_WITH_TIMEOUT(home.sleeps->requested.size(), 1, 10'000);
    QCOMPARE(home.sleeps->requested.front(), 60'000ms);

    settings.interval = 120;
    store->saveSettings(settings);
    // Lets a pass that saving started finish before the tick wakes the loop.
    QTRY_VERIFY_WITH_TIMEOUT(!store->refreshing(), 10'000);
    emit home.sleeps->ticker.tick();
    QTRY_COMPARE_WITH_TIMEOUT(home.sleeps->requested.size(), 2, 10'000);
    QCOMPARE(home.sleeps->requested.back(), 120'000ms);

    settings.interval = std::numeric_limits<double>::quiet_NaN();
    store->saveSettings(settings);
    // Such settings are not stored, and the entry saved before with 120 is gone too, not left
    // behind as if it were current.
    QVERIFY(!home.preferences().contains(u"settings"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!store->refreshing(), 10'000);
    emit home.sleeps->ticker.tick();
    QTRY_COMPARE_WITH_TIMEOUT(home.sleeps->requested.size(), 3, 10'000);
    QCOMPARE(home.sleeps->requested.back(), 60'000ms);
}

// Pull request 4 is inspectable but not in the search result, so its card can only come from the
// hand-added link. Nothing here is ready, which keeps alerts out of the test.
void TestAppStore::addsAndRemovesManualLinks()
{
    Home home;
    home.github()
        .search({{.number = 1, .outcome = u"building"_s}})
        .know({.number = 4, .outcome = u"building"_s})
        .apply();
    const auto store = home.store();
    runTask(store->refresh());
    store->setAddPRVisible(true);

    // The link is kept in its canonical form: the spaces, the capitals and the last slash are
    // gone.
    runTask(store->addManualPR(u" https://"_s + FixedValues::gitHubWebHost + u"/Octo/App/pull/4/ "_s));
    QCOMPARE(store->manualURLs(), QStringList{prURL(4)});
    // A QVariant holding a list of one string converts to that string, so toString() works whether
    // the preferences hand back a list or plain text.
    QCOMPARE(home.preferences().value(u"manual-pr-urls"_s).toString(), prURL(4));
    QCOMPARE(store->notice(), u"Now watching #4. Manually added PRs don’t need the preview changes label."_s);
    QVERIFY(!store->addPRVisible());
    QVERIFY(!store->addingPR());
    QCOMPARE(store->pullRequests().size(), 2);
    // Both cards have the same creation date, so the test does not say which comes first.
    QVERIFY(store->isManual(store->pullRequests().back()) || store->isManual(store->pullRequests().front()));

    // The same pull request in another spelling: still one link, one card.
    runTask(store->addManualPR(prURL(4) + u"?tab=checks"_s));
    QCOMPARE(store->manualURLs(), QStringList{prURL(4)});
    QCOMPARE(store->pullRequests().size(), 2);

    // A discovered pull request added by hand: kept once.
    runTask(store->addManualPR(prURL(1)));
    // A new link goes to the end, so 4 stays before 1. Sorting is seen only when a store loads its
    // stored list, as in startsFromOddPreferences().
    QCOMPARE(store->manualURLs(), (QStringList{prURL(4), prURL(1)}));
    runTask(store->refresh());
    QCOMPARE(store->pullRequests().size(), 2);
    int views = 0;
    for (const QStringList &arguments : home.gh().argumentLists())
        views += arguments.contains(prURL(1)) ? 1 : 0;
    QCOMPARE(views, 3); // two passes and the addition, never twice in one pass

    // A copy, because the removal changes the list that a reference would point into.
    const WatchedPR four = *std::find_if(store->pullRequests().begin(), store->pullRequests().end(),
                                         [](const WatchedPR &pr) { return pr.number == 4; });
    store->removeManualPR(four);
    QCOMPARE(store->manualURLs(), QStringList{prURL(1)});
    QCOMPARE(store->notice(),
             u"Manual tracking removed. This PR can still appear if it matches automatic discovery."_s);
    // The card goes at once, and it must still be gone when the store is no longer refreshing.
    // Pull request 1 stays, being both found and added by hand.
    QCOMPARE(numbers(*store), QList<qint64>{1});
    QTRY_VERIFY_WITH_TIMEOUT(!store->refreshing(), 10'000);
    QCOMPARE(numbers(*store), QList<qint64>{1});
    QVERIFY(!store->isManual(u"not a link"_s));
}

// Goes through the refusals in turn: text that is no link, a pass under way, a failed inspection,
// and demo mode. The delayed view keeps the pass running long enough for the second.
void TestAppStore::addManualRefusals()
{
    Home home;
    home.github().search({{.number = 1}}).delay(0.5).know({.number = 6, .outcome = u"broken"_s}).apply();
    const auto store = home.store();

    QSignalSpy adding(store.get(), &AppStore::addingPRChanged);
    QCOMPARE(thrownBy(store->addManualPR(u"octo/app#6"_s)), u"Paste a full GitHub PR link, such as https://"_s
                                                                + FixedValues::gitHubWebHost
                                                                + u"/owner/repo/pull/123."_s);
    // Text that is no link is refused before adding begins, so the busy state does not even
    // flicker.
    QCOMPARE(adding.count(), 0);

    auto pass = store->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(store->refreshing(), 10'000);
    QCOMPARE(thrownBy(store->addManualPR(prURL(6))), u"Wait for the current check to finish, then try again."_s);
    runTask(std::move(pass));

    QCOMPARE(
        thrownBy(store->addManualPR(prURL(6))),
        u"GitHub couldn’t complete this request. Check your connection, search scope, and repository permissions."_s);
    QVERIFY(!store->addingPR());
    QVERIFY(store->manualURLs().isEmpty());
    // A link is stored only once its inspection has succeeded, so after these refusals the key was
    // never written.
    QVERIFY(!home.preferences().contains(u"manual-pr-urls"_s));

    // Views learn the outcome through a signal.
    QSignalSpy finished(store.get(), &AppStore::addManualPRFinished);
    // Called without a task to wait for, so the test waits for the signal, whose first argument is
    // the message.
    store->requestAddManualPR(u"nonsense"_s);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10'000);
    QCOMPARE(finished.front().front().toString(), u"Paste a full GitHub PR link, such as https://"_s
                                                      + FixedValues::gitHubWebHost + u"/owner/repo/pull/123."_s);

    store->setDemo(true);
    // Demo mode refuses in the same words as a running pass.
    QCOMPARE(thrownBy(store->addManualPR(prURL(6))), u"Wait for the current check to finish, then try again."_s);
}

// The notice column holds what the change itself reports. A null string means that it reports
// nothing, so the warning about unsaved preferences stands alone.
void TestAppStore::unsavedPreferencesAreReported_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("notice");

    QTest::newRow("link added") << u"add"_s
                                << u"Now watching #7. Manually added PRs don’t need the preview changes label."_s;
    QTest::newRow("link removed")
        << u"remove"_s << u"Manual tracking removed. This PR can still appear if it matches automatic discovery."_s;
    QTest::newRow("sort order") << u"sort"_s << QString();
    QTest::newRow("settings") << u"settings"_s << QString();
}

// A change that cannot be written still takes effect in the running store, and is gone after a
// restart. The inner block destroys the first store before the second one is built.
void TestAppStore::unsavedPreferencesAreReported()
{
    QFETCH(QString, change);
    QFETCH(QString, notice);
    Home home;
    // Has to come before the store is built, which takes its preferences path from the home at
    // that moment.
    home.blockPreferences();
    home.github()
        .search({{.number = 1, .outcome = u"building"_s}})
        .know({.number = 7, .outcome = u"building"_s})
        .apply();
    WatcherSettings changed;
    changed.scope = u"org:octo"_s;
    {
        const auto store = home.store();
        runTask(store->refresh());
        QVERIFY(store->notice().isNull());

        if (change == "add"_L1) {
            runTask(store->addManualPR(prURL(7)));
            QCOMPARE(store->manualURLs(), QStringList{prURL(7)});
        } else if (change == "remove"_L1) {
            store->removeManualPR(store->pullRequests().front());
        } else if (change == "sort"_L1) {
            store->toggleSortOrder();
        } else {
            store->saveSettings(changed);
        }
        // The warning comes first, then a space and the change's own notice.
        QCOMPARE(store->notice(), notice.isNull() ? preferencesUnsaved : preferencesUnsaved + u' ' + notice);

        // The next pass keeps the warning: the change is still unsaved.
        QTRY_VERIFY_WITH_TIMEOUT(!store->refreshing(), 10'000);
        runTask(store->refresh());
        QCOMPARE(store->notice(), preferencesUnsaved);
    }
    // Lost, as the warning said.
    const auto restarted = home.store();
    QVERIFY(restarted->manualURLs().isEmpty());
    QVERIFY(!restarted->oldestFirst());
    QCOMPARE(restarted->settings(), WatcherSettings());
    QVERIFY(restarted->notice().isNull());
}

// The ledger keeps an entry per pull request and commit: the link, a bar and the sha. Neither
// another pass nor a new store announces the same entry again. A new commit changes the end of the
// sha from 1000 to 1001, which makes a new entry and a second alert. Pull request 2 is building
// throughout and brings none.
void TestAppStore::announcesOncePerCommitAcrossRestarts()
{
    Home home;
    home.github().search({{.number = 1}, {.number = 2, .outcome = u"building"_s}}).apply();
    {
        const auto store = home.store();
        runTask(store->refresh());
        QCOMPARE(home.notifications->sent.size(), 1);
        const Notifications::Alert &alert = home.notifications->sent.front();
        QCOMPARE(alert.title, u"Preview ready to review"_s);
        QCOMPARE(alert.body, u"octo/app #1: Pull 1"_s);
        QCOMPARE(alert.identifier, prURL(1) + u"|"_s + shaFor(1));
        QCOMPARE(alert.link, previewFor(shaFor(1)));
        QCOMPARE(home.ledger(), NotificationLedger{{prURL(1) + u"|"_s + shaFor(1)}}.toJson());
        runTask(store->refresh());
        QCOMPARE(home.notifications->sent.size(), 1);
    }
    {
        // The alert log belongs to the home and outlives the first store, so a count of 1 below
        // means that this store sent nothing.
        const auto store = home.store();
        runTask(store->refresh());
        QCOMPARE(home.notifications->sent.size(), 1);
    }
    home.github().search({{.number = 1, .commit = 1}, {.number = 2, .outcome = u"building"_s}}).apply();
    {
        const auto store = home.store();
        runTask(store->refresh());
        QCOMPARE(home.notifications->sent.size(), 2);
        QCOMPARE(home.notifications->sent.back().identifier, prURL(1) + u"|"_s + shaFor(1, 1));
    }
}

void TestAppStore::longTitlesAreCapped_data()
{
    QTest::addColumn<QString>("outcome");

    QTest::newRow("inspected") << u"ready"_s;
    QTest::newRow("inspection failed") << u"broken"_s;
}

// The title has 1,048,576 characters and is cut to 255 and an ellipsis, 256 in all. When the view
// fails the title comes from the search result, so the two rows cover both ways into a card.
void TestAppStore::longTitlesAreCapped()
{
    QFETCH(QString, outcome);
    Home home;
    home.github().search({{.number = 1, .outcome = outcome, .title = QString(1 << 20, u'x')}}).apply();
    const auto store = home.store();
    runTask(store->refresh());

    const QString capped = QString(255, u'x') + u'…';
    QCOMPARE(store->pullRequests().size(), 1);
    QCOMPARE(store->pullRequests().front().title, capped);
    if (outcome == "ready"_L1) {
        QCOMPARE(home.notifications->sent.size(), 1);
        QCOMPARE(home.notifications->sent.front().body, u"octo/app #1: "_s + capped);
    }
}

void TestAppStore::longRepositoryIsCapped_data()
{
    QTest::addColumn<bool>("inspected"); // or the inspection failed

    QTest::newRow("inspected") << true;
    QTest::newRow("inspection failed") << false;
}

// The owner alone has 4,000 letters. Cut to 255 and an ellipsis, the repository's name ends inside
// the owner, so the part after the slash no longer shows on the card or in the alert.
void TestAppStore::longRepositoryIsCapped()
{
    QFETCH(bool, inspected);
    Home home;
    const QString owner(4000, u'o'); // GitHub's owners have 39 characters at most
    const QString url = u"https://"_s + FixedValues::gitHubWebHost + u"/"_s + owner + u"/app/pull/1"_s;
    const QJsonObject page =
        GhReplies::searchPage({GhReplies::searchItem({.title = u"Pull 1"_s, .url = url, .number = 1})});
    QJsonArray rules{QJsonObject{{u"args_contains"_s, u"search/issues"_s}, {u"stdout"_s, GhReplies::text(page)}}};
    // Without these rules nothing answers the view, so the inspection fails and the card rests on
    // the search result.
    if (inspected)
        addReadyPull(rules, url);
    home.gh().setRules(rules);
    const auto store = home.store();
    runTask(store->refresh());

    const QString capped = QString(255, u'o') + u'…';
    QCOMPARE(store->pullRequests().size(), 1);
    const WatchedPR &record = store->pullRequests().front();
    QCOMPARE(record.state.rawValue(), inspected ? u"ready"_s : u"unavailable"_s);
    QCOMPARE(record.repository, capped);
    QCOMPARE(home.notifications->sent.size(), inspected ? 1 : 0);
    if (inspected)
        QCOMPARE(home.notifications->sent.front().body, capped + u" #1: Pull 1"_s);
}

void TestAppStore::handAddedLinkFollowsAMovedRepository_data()
{
    QTest::addColumn<bool>("addedNow"); // or in the preferences from before

    QTest::newRow("added by hand now") << true;
    QTest::newRow("added before the move") << false;
}

// GitHub answers for a pull request of a renamed or moved repository under
// its new address; the hand-added link follows, so that the card, which
// shows the new address, can still be removed.
void TestAppStore::handAddedLinkFollowsAMovedRepository()
{
    QFETCH(bool, addedNow);
    Home home;
    const QString old = u"https://"_s + FixedValues::gitHubWebHost + u"/old-owner/app/pull/1"_s;
    const QString moved = prURL(1);
    // The search finds nothing, so the card can only come from the hand-added link.
    QJsonArray rules{QJsonObject{{u"args_contains"_s, u"search/issues"_s},
                                 {u"stdout"_s, GhReplies::text(GhReplies::searchPage({}))}}};
    addReadyPull(rules, moved);
    home.gh().setRules(rules);
    if (!addedNow)
        home.preferences().setValue(u"manual-pr-urls"_s, QStringList{old});
    const auto store = home.store();
    // Both ways must end alike: adding inspects the link right away, while a refresh meets the old
    // address in the stored list.
    if (addedNow)
        runTask(store->addManualPR(old));
    else
        runTask(store->refresh());

    QCOMPARE(store->pullRequests().size(), 1);
    // A copy, since removeManualPR() below takes this card out of the list.
    const WatchedPR record = store->pullRequests().front();
    QCOMPARE(record.url, moved);
    QVERIFY(store->isManual(record));
    // The new address replaces the old one. Were the old one kept, no card would show it and it
    // could not be removed through one.
    QCOMPARE(home.preferences().value(u"manual-pr-urls"_s).toStringList(), QStringList{moved});

    store->removeManualPR(record);
    QVERIFY(store->pullRequests().isEmpty());
    QCOMPARE(home.preferences().value(u"manual-pr-urls"_s).toStringList(), QStringList());
}

// An alert must not be recorded as delivered while prepare() is still waiting. Otherwise the next
// start would take it for sent and stay silent.
void TestAppStore::endingBeforeTheDesktopIsReadyRecordsNothing()
{
    Home home;
    home.github().search({{.number = 1}}).apply();
    home.notifications->holdPrepare = true;
    {
        const auto store = home.store();
        store->start();
        // The desktop's notification service is still starting when the
        // program ends.
        QTRY_COMPARE(home.notifications->prepareCalls, 1);
        QVERIFY(home.ledger().isEmpty());
    }

    // The next store's notification service shares this log, so its prepare() would wait at the
    // gate as well.
    home.notifications->holdPrepare = false;
    const auto store = home.store();
    runTask(store->refresh());
    QCOMPARE(home.notifications->sent.size(), 1);
    QCOMPARE(home.ledger(), NotificationLedger{{prURL(1) + u"|"_s + shaFor(1)}}.toJson());
}

// Alerts go out in the order of the cards, newest first: 1 is sent, 2 throws, and 3 is not tried.
// The ledger is left with 1 alone, so the other two are still due.
void TestAppStore::rollsBackWhenPostingFails()
{
    Home home;
    home.github()
        .search({{.number = 1, .createdAt = u"2024-05-03T00:00:00Z"_s},
                 {.number = 2, .createdAt = u"2024-05-02T00:00:00Z"_s},
                 {.number = 3, .createdAt = u"2024-05-01T00:00:00Z"_s}})
        .apply();
    // Counted from 0, so the second attempt is the one that fails.
    home.notifications->failSendAttempt = 1;
    const auto store = home.store();
    runTask(store->refresh());
    QCOMPARE(home.notifications->sent.size(), 1);
    QCOMPARE(home.notifications->sendAttempts, 2);
    QCOMPARE(store->notice(), alertFailed);
    QCOMPARE(home.ledger(), NotificationLedger{{prURL(1) + u"|"_s + shaFor(1)}}.toJson());

    // The next run picks up where this one stopped.
    runTask(store->refresh());
    // The attempt count went on from 2, so the setting above no longer matches and the alerts for
    // 2 and 3 are sent.
    QCOMPARE(home.notifications->sent.size(), 3);
    QCOMPARE(NotificationLedger::fromJson(home.ledger()).delivered.size(), 3);
}

// A pull request that becomes ready while an announcement waits must not be lost. No pass follows
// here, so the announcement under way has to take in the second one once the gate opens.
void TestAppStore::readyDuringAnAnnouncementIsAnnounced()
{
    Home home;
    home.notifications->authorized = false;
    home.github().search({{.number = 1}}).apply();
    const auto store = home.store();
    runTask(store->refresh());
    QVERIFY(home.notifications->sent.isEmpty());

    // Allowed now: the window's check begins announcing the first pull
    // request, and waits for the desktop's notification service.
    home.notifications->authorized = true;
    home.notifications->holdPrepare = true;
    auto check = store->updateNotificationStatus();
    QTRY_COMPARE(home.notifications->prepareCalls, 1);

    // Meanwhile a pass finds a second one ready.
    home.github().search({{.number = 1}, {.number = 2}}).apply();
    runTask(store->refresh());
    QCOMPARE(store->readyCount(), 2);

    // Turned off before the gate opens: a further prepare() would otherwise wait for a signal that
    // is emitted just once.
    home.notifications->holdPrepare = false;
    emit home.notifications->gate.opened();
    runTask(std::move(check));
    QCOMPARE(home.notifications->sent.size(), 2);
    QCOMPARE(NotificationLedger::fromJson(home.ledger()).delivered,
             (QSet<QString>{prURL(1) + u"|"_s + shaFor(1), prURL(2) + u"|"_s + shaFor(2)}));
}

// After end(), neither the pass that resumes from its wait nor a later permission check may send
// an alert or write to the ledger. The pass must still run to its end, or runTask() would abort
// the run.
void TestAppStore::noAlertStartsOnceTheProgramEnds()
{
    Home home;
    home.github().search({{.number = 1}, {.number = 2}}).apply();
    home.notifications->holdPrepare = true;
    const auto store = home.store();
    auto pass = store->refresh();
    QTRY_COMPARE(home.notifications->prepareCalls, 1);

    // Quit while the notification service gets ready: the program leaves
    // as soon as its gh runs have stopped, perhaps before an alert it began
    // now would reach the desktop.
    store->end();
    home.notifications->holdPrepare = false;
    emit home.notifications->gate.opened();
    runTask(std::move(pass));
    runTask(store->updateNotificationStatus());
    QVERIFY(home.notifications->sent.isEmpty());
    QVERIFY(home.ledger().isEmpty());
}

void TestAppStore::ledgerIsReplacedWholeAndPrivate_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("readOnly");

    // An entry for a pull request that the test does not use otherwise, to show that saving keeps
    // what was there.
    const QByteArray earlier = NotificationLedger{{prURL(9) + u"|"_s + shaFor(9)}}.toJson();
    // A null array means that no ledger is written beforehand; the test asks isNull(), which an
    // empty but non-null array would not satisfy.
    QTest::newRow("first alert") << QByteArray() << false;
    QTest::newRow("writable ledger") << earlier << false;
    // Permission bits do not stop root, so run as root this row proves only
    // that the replaced file ends up private.
    QTest::newRow("read-only ledger") << earlier << true;
}

// Replacing a file needs write permission on its folder, not on the file itself, so a read-only
// ledger must not stop the alert from being recorded.
void TestAppStore::ledgerIsReplacedWholeAndPrivate()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, readOnly);
    Home home;
    if (!before.isNull()) {
        home.writeLedger(before);
        if (readOnly)
            QVERIFY(QFile::setPermissions(home.ledgerPath(),
                                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    home.github().search({{.number = 1}}).apply();
    const auto store = home.store();
    runTask(store->refresh());

    QCOMPARE(home.notifications->sent.size(), 1);
    QVERIFY(store->notice().isNull());
    NotificationLedger expected = before.isNull() ? NotificationLedger() : NotificationLedger::fromJson(before);
    expected.delivered.insert(prURL(1) + u"|"_s + shaFor(1));
    QCOMPARE(home.ledger(), expected.toJson());
    // Readable by its owner alone, even where the earlier file was open to others.
    QCOMPARE(fileMode(home.ledgerPath()), 0600);
    // The ledger has to be alone in its folder, hidden files included, so a working copy made
    // while saving may not stay behind.
    QCOMPARE(QDir(QFileInfo(home.ledgerPath()).absolutePath())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"notification-history.json"_s});
}

void TestAppStore::removesLeftoverLedgerCopies_data()
{
    QTest::addColumn<QByteArray>("ledger");

    QTest::newRow("beside a ledger") << NotificationLedger{{prURL(9) + u"|"_s + shaFor(9)}}.toJson();
    QTest::newRow("killed during the first write") << QByteArray();
}

// A leftover is a plain file in the ledger's folder, named like the ledger with a dot and six
// letters or digits added. Leftovers go while the store is being built; no pass is run here.
void TestAppStore::removesLeftoverLedgerCopies()
{
    QFETCH(QByteArray, ledger);
    Home home;
    if (!ledger.isNull())
        home.writeLedger(ledger);
    const QDir folder = QFileInfo(home.ledgerPath()).absoluteDir();
    // Needed in the row without a ledger, where nothing has created the folder yet.
    QVERIFY(folder.mkpath(u"."_s));
    const QStringList leftovers{u"notification-history.json.nuCKno"_s, u"notification-history.json.A1b2C3"_s};
    // Near misses that must stay: an ending of three characters, one of seven, one of six with a
    // dash in it, and another file's name with a fitting ending.
    const QStringList others{u"notification-history.json.bak"_s, u"notification-history.json.abcdefg"_s,
                             u"notification-history.json.ab-def"_s, u"settings.json.abcdef"_s};
    for (const QString &name : leftovers + others) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"delivered":["partial)");
    }
    // Named like a copy, but not a plain file: not ours.
    QVERIFY(folder.mkdir(u"notification-history.json.folder"_s));
    QVERIFY(QFile::link(folder.filePath(u"settings.json.abcdef"_s),
                        folder.filePath(u"notification-history.json.linked"_s)));
    // A fitting name one folder higher, to show that the clean-up keeps to the ledger's own
    // folder.
    const QString elsewhere = QFileInfo(folder.absolutePath()).absolutePath() + u"/notification-history.json.zzzzzz"_s;
    QFile outside(elsewhere);
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.close();

    const auto store = home.store();
    QStringList expected =
        others + QStringList{u"notification-history.json.folder"_s, u"notification-history.json.linked"_s};
    if (!ledger.isNull())
        expected.append(u"notification-history.json"_s);
    // Both lists are sorted the same way, so the order in which the folder is listed does not
    // matter.
    expected.sort();
    QStringList remaining = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    remaining.sort();
    QCOMPARE(remaining, expected);
    QVERIFY(QFile::exists(elsewhere));
    // The ledger itself is untouched, or still missing in the row that began without one.
    QCOMPARE(home.ledger(), ledger);
    QVERIFY(store->notice().isNull());
}

// The shape says what lies at the ledger's path. The bytes matter where a file is written; for a
// folder, a pipe or a device they are left empty.
void TestAppStore::unreadableLedgerPausesAlerts_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QByteArray>("ledger");

    // One wrong element spoils the whole ledger; it is not read in part.
    QTest::newRow("element not a string") << u"file"_s << QByteArray("{\"delivered\": [1]}");
    QTest::newRow("garbage") << u"file"_s << QByteArray("\x89PNG\r\n not json at all");
    // A file that exists but is empty counts as unreadable, unlike a missing one, which is an
    // ordinary first start without a warning.
    QTest::newRow("empty file") << u"file"_s << QByteArray();
    QTest::newRow("empty object") << u"file"_s << QByteArray("{}");
    QTest::newRow("array") << u"file"_s << QByteArray(R"(["delivered"])");
    QTest::newRow("folder in its place") << u"folder"_s << QByteArray();
    QTest::newRow("unreadable file") << u"unreadable"_s << QByteArray(R"({"delivered":[]})");
    // Read whole, these would hold the start for good or until memory ran out.
    QTest::newRow("named pipe in its place") << u"pipe"_s << QByteArray();
    QTest::newRow("device in its place") << u"device"_s << QByteArray();
    // Spaces after the object are valid JSON, so it is the size alone, 67,108,864 spaces, that
    // makes this ledger unacceptable.
    QTest::newRow("larger than any ledger")
        << u"file"_s << QByteArray(R"({"delivered":[]})") + QByteArray(qsizetype{64} * 1024 * 1024, ' ');
}

// The warning is there as soon as the store is built and has to last through passes, an addition
// by hand and the change to demo mode.
void TestAppStore::unreadableLedgerPausesAlerts()
{
    QFETCH(QString, shape);
    QFETCH(QByteArray, ledger);
    Home home;
    if (shape == "folder"_L1) {
        QVERIFY(QDir().mkpath(home.ledgerPath()));
    } else if (shape == "pipe"_L1 || shape == "device"_L1) {
        // Neither mkfifo() nor a link creates missing parent folders.
        QVERIFY(QDir().mkpath(QFileInfo(home.ledgerPath()).absolutePath()));
        QVERIFY(shape == "pipe"_L1 ? ::mkfifo(QFile::encodeName(home.ledgerPath()).constData(), 0600) == 0
                                   : QFile::link(u"/dev/zero"_s, home.ledgerPath()));
    } else {
        home.writeLedger(ledger);
        if (shape == "unreadable"_L1) {
            if (::geteuid() == 0)
                QSKIP("Permission bits do not keep root from reading a file.");
            QVERIFY(QFile::setPermissions(home.ledgerPath(), QFileDevice::Permissions()));
        }
    }
    home.github().search({{.number = 1}, {.number = 2, .outcome = u"broken"_s}}).know({.number = 3}).apply();
    const auto store = home.store();
    QCOMPARE(store->notice(), historyUnreadable);
    // Alerts are allowed, so that their absence below comes from the ledger and not from a missing
    // permission.
    runTask(store->enableNotifications());

    // Every later notice keeps the warning in front, for as long as alerts
    // stay paused.
    runTask(store->refresh());
    QCOMPARE(store->notice(), historyUnreadable + u" 1 PR(s) couldn’t be checked. Their preview actions are paused."_s);
    // Pull request 2 is no longer found, so its failure leaves the notice and the warning stands
    // alone. Pull request 3 stays inspectable for the addition that follows.
    home.github().search({{.number = 1}}).know({.number = 3}).apply();
    runTask(store->refresh());
    QCOMPARE(store->notice(), historyUnreadable);
    runTask(store->addManualPR(prURL(3)));
    QCOMPARE(store->notice(),
             historyUnreadable + u" Now watching #3. Manually added PRs don’t need the preview changes label."_s);
    // 1 and 3 are ready, so two alerts would be due if the ledger could be read.
    QCOMPARE(store->readyCount(), 2);
    QVERIFY(home.notifications->sent.isEmpty());
    store->setDemo(true);
    QCOMPARE(store->notice(), historyUnreadable);

    // Left as it was found.
    const QFileInfo left(home.ledgerPath());
    // Pipe and device are told by their kind, not by content: opening a pipe without a writer
    // would wait, and reading the device would never end.
    if (shape == "folder"_L1)
        QVERIFY(left.isDir());
    else if (shape == "pipe"_L1)
        QVERIFY(!left.isFile() && left.exists() && !left.isSymLink());
    else if (shape == "device"_L1)
        QCOMPARE(left.symLinkTarget(), u"/dev/zero"_s);
    else
        QCOMPARE(home.ledger(), ledger);
}

// Having no place for a ledger is treated like having one that cannot be read: the warning is
// there from the start and no alert goes out.
void TestAppStore::noDataFolderPausesAlerts()
{
    Home home;
    home.github().search({{.number = 1}}).apply();
    const auto store = home.store({}, false);
    QCOMPARE(store->notice(), historyUnreadable);
    runTask(store->refresh());
    QCOMPARE(store->notice(), historyUnreadable);
    QVERIFY(home.notifications->sent.isEmpty());
}

void TestAppStore::noAlertsInDemoOrBeforePermission()
{
    Home home;
    home.notifications->authorized = false;
    home.github().search({{.number = 1}}).apply();
    {
        const auto demo = home.store({u"--demo"_s});
        runTask(demo->updateNotificationStatus());
        runTask(demo->refresh());
        QVERIFY(home.notifications->sent.isEmpty());
    }
    const auto store = home.store();
    runTask(store->refresh());
    QCOMPARE(store->readyCount(), 1);
    QVERIFY(home.notifications->sent.isEmpty());
    // No entry may be written for an alert that was held back, or it would be taken for sent once
    // alerts are allowed.
    QVERIFY(home.ledger().isEmpty());

    // Allowed at last: the pending alert goes out right away.
    runTask(store->enableNotifications());
    QCOMPARE(home.notifications->sent.size(), 1);
}

void TestAppStore::permissionRequests_data()
{
    QTest::addColumn<std::optional<bool>>("answer");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<QString>("message");

    QTest::newRow("granted") << std::optional(true) << true << false << QString();
    QTest::newRow("refused")
        << std::optional(false) << false << true
        << u"Your desktop hasn’t allowed notifications for this app. Start a notification service or allow notifications for Tovrin in your desktop’s settings, then try again. You’ll get one alert when each new commit’s preview is ready."_s;
    // The empty answer makes enable() throw. That is not a refusal by the desktop, so blocked
    // stays false and the message is another one.
    QTest::newRow("failed")
        << std::optional<bool>() << false << false
        << u"Your desktop couldn’t enable alerts for this app. Open Notification Settings and look for Tovrin. If it isn’t listed, make sure a notification service is running, reopen the app, and try again."_s;
}

// Asking for a test alert without permission asks for the permission first. The settings stay open
// when it is granted and are closed otherwise.
void TestAppStore::permissionRequests()
{
    QFETCH(std::optional<bool>, answer);
    Home home;
    home.notifications->authorized = false;
    home.notifications->enableAnswer = answer;
    const auto store = home.store();
    store->setSettingsVisible(true);

    runTask(store->testNotification());
    QTEST(store->notificationsEnabled(), "enabled");
    QTEST(store->notificationsBlocked(), "blocked");
    QTEST(store->notificationMessage(), "message");
    // An empty optional compared with true gives false, so the failed row counts as not granted
    // without reading a value that is not there.
    QCOMPARE(store->settingsVisible(), answer == true);
    QCOMPARE(home.desktop->broughtToFront, 1);
    QVERIFY(!store->requestingNotifications());
    // The test alert goes out only once alerts are allowed.
    QCOMPARE(home.notifications->sent.size(), answer == true ? 1 : 0);
    if (answer == true)
        QCOMPARE(home.notifications->sent.front(), Notifications::testAlert());
}

void TestAppStore::userActions()
{
    Home home;
    const auto store = home.store();
    store->copySignIn();
    QCOMPARE(home.desktop->copied,
             QStringList{u"gh auth login --hostname "_s + FixedValues::gitHubWebHost + u" --web"_s});
    QCOMPARE(store->notice(),
             u"Sign-in command copied. Paste it into Terminal and follow GitHub’s sign-in steps, then refresh."_s);
    // Copying the command opens the terminal as well, so that it can be pasted there.
    QCOMPARE(home.desktop->terminals, 1);

    store->openNotificationSettings();
    QCOMPARE(home.desktop->settings, 1);

    // Of these four only the last is opened. The others have a script or plain http scheme, or a
    // user name before the host. Query and fragment of the accepted link are kept.
    store->open(u"javascript:alert(1)"_s);
    store->open(u"http://example.com/"_s);
    store->open(u"https://user@example.com/"_s);
    store->open(u"https://example.com/a?b=1#c"_s);
    QCOMPARE(home.desktop->opened, QList<QUrl>{QUrl(u"https://example.com/a?b=1#c"_s)});

    home.notifications->testFails = true;
    // Alerts are allowed by default in the log, so this goes on to sending the test alert, which
    // throws.
    runTask(store->testNotification());
    QCOMPARE(store->notice(), u"The test notification couldn’t be sent."_s);
}

// Between the passes the list goes from 3, 2, 1 to 4, 3, 2. The model has to remove, insert and
// update rows; a reset would throw away what a view remembers about them, such as its selection.
void TestAppStore::modelKeepsRowsAcrossRefreshes()
{
    Home home;
    home.github()
        .search({{.number = 1, .outcome = u"building"_s, .createdAt = u"2024-05-01T00:00:00Z"_s},
                 {.number = 2, .outcome = u"building"_s, .createdAt = u"2024-05-02T00:00:00Z"_s},
                 {.number = 3, .outcome = u"building"_s, .createdAt = u"2024-05-03T00:00:00Z"_s}})
        .apply();
    const auto store = home.store();
    // Attached while the model is still empty, so it checks each change the two passes make and
    // fails the test when one breaks the rules for item models.
    QAbstractItemModelTester tester(store->pullRequestModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    runTask(store->refresh());
    PullRequestModel *model = store->pullRequestModel();
    QCOMPARE(model->rowCount(), 3);
    // A persistent index follows its row. 4 comes in at the top, so pull request 2 moves from row
    // 1 to row 2, and the index has to move with it.
    const QPersistentModelIndex two = model->index(1);
    QCOMPARE(two.data(PullRequestModel::NumberRole).toLongLong(), 2);

    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    home.github()
        .search({{.number = 2, .createdAt = u"2024-05-02T00:00:00Z"_s},
                 {.number = 3, .outcome = u"building"_s, .createdAt = u"2024-05-03T00:00:00Z"_s},
                 {.number = 4, .outcome = u"building"_s, .createdAt = u"2024-05-04T00:00:00Z"_s}})
        .apply();
    runTask(store->refresh());
    QCOMPARE(numbers(*store), (QList<qint64>{4, 3, 2}));
    QCOMPARE(resets.count(), 0);
    QVERIFY(two.isValid());
    QCOMPARE(two.row(), 2);
    QCOMPARE(two.data(PullRequestModel::StateRole).toString(), u"ready"_s);
    // Pull request 2 went from building to ready, and a row that stays in the model has to report
    // this as changed data.
    QVERIFY(changes.count() >= 1);
    QCOMPARE(store->readyCount(), 1);
}

// Sets up a QCoreApplication, which the event loops and timers of these tests need, without asking
// for a display.
QTEST_GUILESS_MAIN(TestAppStore)
#include "tst_appstore.moc"
