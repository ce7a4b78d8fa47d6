/*
 * Drives the watching of pull requests and turns the outcome into fields and change signals. A
 * pass in refresh() asks for permission state, searches, adds the hand-added links, inspects
 * everything in small groups, then publishes one sorted list and hands it to the announcer.
 * refresh() and addManualPR() exclude each other through m_refreshing and m_addingPR, which works
 * without locks because everything runs on one thread and the flags are tested and set with no
 * wait between. Coroutines that touch the store after a wait hold a QPointer to it and test it
 * first. State changes go through setters that emit only on a real change, and notices pass
 * through publishNotice().
 */
#include "AppStore.h"

#include "ClientError.h"
#include "DemoSamples.h"
#include "FixedValues.h"
#include "GitHubDate.h"
#include "SafeLink.h"

#include <QHash>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

namespace Text {
const QString discoveryFailed =
    u"Automatic discovery couldn’t refresh. Your manually added PRs are still being checked."_s;
const QString partialResult = u"GitHub returned a partial search result. Some PRs may be missing."_s;
const QString manualTitle = u"Manually added pull request"_s;
const QString viewPullRequest = u"View pull request"_s;
const QString historyUnreadable = u"Notification history couldn’t be read. Alerts are paused to avoid duplicates."_s;
const QString preferencesUnsaved =
    u"Tovrin couldn’t save your changes, so they’ll be lost when Tovrin quits. Check that your settings folder can be written."_s;
const QString alertFailed = u"A ready alert couldn’t be saved or scheduled. The preview is still available here."_s;
const QString manualRemoved = u"Manual tracking removed. This PR can still appear if it matches automatic discovery."_s;
// Shown when the request to the desktop throws; enableRefused below is for a request that was
// answered with no.
const QString enableFailed =
    u"Your desktop couldn’t enable alerts for this app. Open Notification Settings and look for Tovrin. If it isn’t listed, make sure a notification service is running, reopen the app, and try again."_s;
const QString enableRefused =
    u"Your desktop hasn’t allowed notifications for this app. Start a notification service or allow notifications for Tovrin in your desktop’s settings, then try again. You’ll get one alert when each new commit’s preview is ready."_s;
const QString testFailed = u"The test notification couldn’t be sent."_s;
const QString signInCopied =
    u"Sign-in command copied. Paste it into Terminal and follow GitHub’s sign-in steps, then refresh."_s;
// Used for exceptions not derived from std::exception, which carry no what() to show.
const QString genericFailure = u"The operation couldn’t be completed."_s;

// The 25 is part of the wording, so it has to agree with the threshold of 26 in refresh(): a total
// of 26 is the first for which this text is shown.
QString capped(qint64 total)
{
    return u"Showing the 25 newest automatic matches out of %1, plus any manually added PRs. Narrow the scope in Settings to watch fewer PRs."_s
        .arg(total);
}

QString inspectionsFailed(qsizetype count)
{
    return u"%1 PR(s) couldn’t be checked. Their preview actions are paused."_s.arg(count);
}

QString nowWatching(qint64 number)
{
    return u"Now watching #%1. Manually added PRs don’t need the preview changes label."_s.arg(number);
}
} // namespace Text

QString describe(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// A failed inspection still gets a card, so the user sees why.
WatchedPR failedRecord(const SearchPage::Item &item, const QString &explanation)
{
    // The state is what refresh() counts for its notice about failed checks. The URL is the item's
    // own, so followMovedLinks() sees no move after a failure and leaves a hand-added link as it
    // was. With no preview to offer, the action leads to the pull request itself.
    return {
        .title = WatchedPR::capped(item.title),
        .url = item.html_url,
        .number = item.number,
        .repository = WatchedPR::capped(SafeLink::repository(item.html_url).value_or(u"GitHub"_s)),
        .headSHA = QString(),
        .state = PreviewState::unavailable,
        .explanation = explanation,
        .actionTitle = Text::viewPullRequest,
        .actionURL = item.html_url,
        .previewURL = std::nullopt,
        .checkedAt = QDateTime::currentDateTimeUtc(),
        .createdAt = GitHubDate::parse(item.created_at),
        .updatedAt = GitHubDate::parse(item.updated_at),
    };
}

// Never throws: a failure becomes the record of a failed inspection.
QCoro::Task<WatchedPR> inspectOrDescribe(GitHubClient client, SearchPage::Item item, WatcherSettings settings)
{
    // The parameters are taken by value, so the coroutine's frame owns them; references could
    // dangle while the inspection is suspended.
    QString failure;
    try {
        co_return co_await client.inspect(item.html_url, settings);
    } catch (const std::exception &error) {
        failure = describe(error);
    } catch (...) {
        failure = Text::genericFailure;
    }
    co_return failedRecord(item, failure);
}

// The pass's wait between two passes: the interval, never under a minute,
// and never beyond what a timer can hold.
std::chrono::milliseconds pollDelay(double intervalSeconds)
{
    constexpr double week = 7 * 24 * 3600;
    const double minimum = double(AppStore::minimumInterval.count());
    // Written so that NaN, for which every comparison is false, falls to the minimum too. An
    // interval of 30 becomes 60 s, or 60000 ms; 90.5 stays and gives 90500 ms; a million seconds
    // is cut to the week's 604800 s, or 604800000 ms, which still fits a 32-bit int.
    const double seconds = intervalSeconds >= minimum ? std::min(intervalSeconds, week) : minimum;
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

// What a pass inspects for a hand-added link, under `title` until the
// inspection tells its own.
SearchPage::Item manualItem(const QString &link, const QString &title)
{
    // Relies on the canonical form, where the number is the last path segment: a link ending in
    // "/pull/42" gives 42. A tail that is no number would give 0.
    const qint64 number = link.sliced(link.lastIndexOf(u'/') + 1).toLongLong();
    return {.title = title, .html_url = link, .number = number, .created_at = std::nullopt, .updated_at = std::nullopt};
}

} // namespace

const QList<WatchedPR> &AppStore::samples()
{
    // Fixed at the first use, so that switching demo mode off and on again
    // shows the same cards with the same ages.
    static const QList<WatchedPR> records = DemoSamples::at(QDateTime::currentDateTimeUtc());
    return records;
}

// Members are initialised in the order the class declares them, not the order of this list: the
// preferences leave `services` before the rest of it is moved. The announcer is declared last, so
// it is also destroyed before the notifications it refers to.
AppStore::AppStore(const QStringList &arguments, Services services, QObject *parent)
    : QObject(parent)
    , m_preferences(std::move(services.preferences))
    , m_services(std::move(services))
    , m_announcer(m_services.ledgerPath, *m_services.notifications)
{
    // The ready count is not stored but counted from the list, so its signal follows each change
    // of the list, even one that leaves the number the same.
    connect(this, &AppStore::pullRequestsChanged, this, &AppStore::readyCountChanged);
    // Comes before the samples are sorted below, since it reads the sort order that ordered()
    // uses.
    loadPreferences();
    readStartAtLogin();
    // Shows the standing warnings from the start, before an operation has a notice of its own.
    publishNotice();
    if (arguments.contains(u"--demo"_s)) {
        m_demo = true;
        setPullRequests(ordered(samples()));
    }
}

AppStore::~AppStore() = default;

// Writes the members and the model directly instead of through the setters: it runs inside the
// constructor, when no listener can be connected yet.
void AppStore::loadPreferences()
{
    m_settings = m_preferences.settings();
    m_oldestFirst = m_preferences.sortOldestFirst();

    // Hand-added links: canonical, once each, sorted. The stored list is left
    // as it is until the user adds or removes one.
    QStringList links;
    for (const QString &text : m_preferences.manualURLs()) {
        if (const auto link = SafeLink::canonicalPR(text))
            links.append(*link);
    }
    // Done on the canonical links, so two stored spellings that lead to the same link become one
    // entry.
    links.removeDuplicates();
    links.sort();
    m_model.setManualURLs(links);
}

int AppStore::readyCount() const
{
    const auto &records = pullRequests();
    return int(std::count_if(records.begin(), records.end(),
                             [](const WatchedPR &pr) { return pr.state == PreviewState::ready; }));
}

QList<WatchedPR> AppStore::ordered(QList<WatchedPR> records) const
{
    // Stable, so records that compare equal keep the relative order they came in and cards don't
    // trade places between two passes without cause.
    std::stable_sort(records.begin(), records.end(), m_oldestFirst ? &WatchedPR::oldestFirst : &WatchedPR::newestFirst);
    return records;
}

// The settings change in memory first. A pass under way compares them with its snapshot and drops
// its results once they differ, so no list made with the old scope appears after the save. The
// write comes before publishNotice(), which can then warn if it failed.
void AppStore::saveSettings(const WatcherSettings &settings)
{
    setSettings(settings);
    m_preferences.setSettings(settings);
    publishNotice();
    setSettingsVisible(false);
    // With a pass under way refresh() would return without doing a thing, so it isn't called; the
    // new settings are used by the next pass.
    if (!m_refreshing)
        refreshSoon();
}

// Both directions clear what the previous mode left behind. The time of the last update goes as
// well, since neither the samples nor the emptied list come from a pass. Standing warnings survive
// setNotice({}), because publishNotice() adds them again.
void AppStore::setDemo(bool on)
{
    if (m_demo != on) {
        m_demo = on;
        emit demoChanged();
    }
    setError({});
    setNotice({});
    setLastUpdated({});
    if (on) {
        setPullRequests(ordered(samples()));
        return;
    }
    setPullRequests({});
    if (!m_refreshing)
        refreshSoon();
}

void AppStore::toggleSortOrder()
{
    m_oldestFirst = !m_oldestFirst;
    emit oldestFirstChanged();
    m_preferences.setSortOldestFirst(m_oldestFirst);
    publishNotice();
    // Sorts the records already shown, so a change of order needs no new pass.
    setPullRequests(ordered(pullRequests()));
}

void AppStore::start()
{
    if (m_polling)
        return;
    // Never reset, so there is one loop for the life of the store. The loop's task is dropped on
    // the next line: QCoro starts a coroutine at the call and lets it run on without its Task.
    m_polling = true;
    pollingLoop();
}

QCoro::Task<> AppStore::pollingLoop()
{
    const QPointer<AppStore> alive(this);
    // A copy in the coroutine's frame: the store, and its services with it, may be destroyed while
    // the loop sleeps, and the function being awaited must outlive that.
    const Sleep sleep = m_services.sleep;
    while (alive) {
        co_await refresh();
        if (!alive)
            co_return;
        // Read now, so a changed interval applies from this sleep on.
        co_await sleep(pollDelay(m_settings.interval));
    }
}

QCoro::Task<> AppStore::announceReady()
{
    if (!m_notificationsEnabled || m_demo)
        co_return;
    const QPointer<AppStore> alive(this);
    // Gets the whole list, not just what changed since the last call. Only a failed outcome leads
    // to a notice; the others pass silently.
    const auto outcome = co_await m_announcer.announce(pullRequests());
    if (alive && outcome == ReadyAnnouncer::Outcome::failed)
        setNotice(Text::alertFailed);
}

QCoro::Task<> AppStore::refresh()
{
    const QPointer<AppStore> alive(this);
    // Comes before the tests below, so a call that ends there, in demo mode or during another
    // pass, still brings the permission fields up to date.
    co_await updatePermission();
    // Tested after the wait, not before it: two calls may both be waiting for the permission. No
    // suspension lies between this test and setRefreshing(true), so just one of them goes on.
    if (!alive || m_refreshing || m_addingPR || m_demo)
        co_return;
    setRefreshing(true);
    // Resets the flag on each way out, exceptions included. It goes through `alive` because the
    // coroutine's frame can outlast the store.
    const auto finished = qScopeGuard([alive] {
        if (alive)
            alive->setRefreshing(false);
    });
    // The user may save other settings while the pass waits, so the whole pass works from this
    // copy and `discarded` compares against it. The client is copied too, which keeps it usable if
    // the store goes away.
    const WatcherSettings snapshot = m_settings;
    const GitHubClient client = m_services.client;
    // Captures by reference, so each call sees the current state. `alive` has to be tested first:
    // the other two operands read members of the store.
    const auto discarded = [&] { return !alive || m_demo || !(m_settings == snapshot); };

    std::optional<SearchPage> page;
    QString discoveryFailure;
    // The failure is kept, not passed on, because hand-added links can still be checked without
    // the search.
    try {
        page = co_await client.discover(snapshot);
    } catch (const std::exception &error) {
        discoveryFailure = describe(error);
    } catch (...) {
        discoveryFailure = Text::genericFailure;
    }
    if (!alive)
        co_return;

    QList<SearchPage::Item> items;
    QString discoveryNote;
    QSet<QString> discovered;
    if (page) {
        // Only what the search asked for: a reply with more items would have
        // every one of them inspected and alerted on.
        items = page->items.first(std::min(page->items.size(), GitHubClient::searchPageSize));
        // Collects canonical links to compare with the hand-added ones. An item whose link has no
        // canonical form is still inspected; it just can't match one.
        for (const SearchPage::Item &item : items) {
            if (const auto link = SafeLink::canonicalPR(item.html_url))
                discovered.insert(*link);
        }
    } else if (manualURLs().isEmpty()) {
        // Nothing found and nothing hand-added leaves no card to show, so the failure becomes the
        // error and the list is emptied. If demo mode or other settings came in meanwhile, the
        // outcome is dropped and the screen left alone.
        if (!discarded()) {
            setError(discoveryFailure);
            setPullRequests({});
        }
        co_return;
    } else {
        discoveryNote = Text::discoveryFailed;
    }
    // A hand-added pull request keeps the title it had on its card, if it
    // had one. Looked up once for all: a list of thousands would otherwise
    // hold the program up for as long as it takes to compare every pair.
    QHash<QString, QString> shownTitles;
    for (const WatchedPR &record : pullRequests()) {
        if (const auto link = SafeLink::canonicalPR(record.url); link && !shownTitles.contains(*link))
            shownTitles.insert(*link, record.title);
    }
    // Links the search already returned are skipped, so they aren't inspected twice. With 5 found
    // and 3 hand-added, one of them among the found, 7 items remain, inspected in groups of 3, 3
    // and 1.
    for (const QString &link : manualURLs()) {
        if (!discovered.contains(link))
            items.append(manualItem(link, shownTitles.value(link, Text::manualTitle)));
    }

    // Three at a time: each inspection runs its own gh processes.
    constexpr qsizetype chunkSize = 3;
    QList<WatchedPR> results;
    for (qsizetype first = 0; first < items.size(); first += chunkSize) {
        std::vector<QCoro::Task<WatchedPR>> chunk;
        for (qsizetype i = first; i < std::min(first + chunkSize, items.size()); ++i)
            chunk.push_back(inspectOrDescribe(client, items[i], snapshot));
        // The inspections already run: QCoro starts each task when it is created. Awaiting them in
        // order keeps results[i] paired with items[i] whichever finishes first, and the next group
        // starts once all of this one are done. A failed inspection arrives as a record, so it
        // doesn't end the pass.
        for (auto &inspection : chunk)
            results.append(co_await inspection);
        // Tested after each group, so a pass made obsolete stops there instead of inspecting the
        // remaining items.
        if (discarded())
            co_return;
    }
    // With no items the loop and its test never ran, so a change made during the search is caught
    // here.
    if (discarded())
        co_return;
    // Has to come before the removal of repeated cards, which breaks the pairing of items and
    // records by position.
    followMovedLinks(items, results);

    // One card per pull request: a hand-added link the search also returned
    // in another spelling keeps the discovered record.
    QSet<QString> seen;
    // The first record with a URL stays. Found items were placed ahead of the hand-added ones,
    // which is why the discovered record wins.
    results.removeIf([&seen](const WatchedPR &record) {
        const bool repeated = seen.contains(record.url);
        seen.insert(record.url);
        return repeated;
    });
    // Counted after the repeats are gone, so the number in the notice matches the cards shown.
    const qsizetype failed = std::count_if(results.begin(), results.end(), [](const WatchedPR &record) {
        return record.state == PreviewState::unavailable;
    });
    setPullRequests(ordered(results));
    setLastUpdated(QDateTime::currentDateTimeUtc());
    setError({});
    QStringList notices;
    if (!discoveryNote.isNull())
        notices.append(discoveryNote);
    // A total of 25 fits on the page and needs no notice; 26 is the first that leaves one out.
    if (page && page->total_count >= 26)
        notices.append(Text::capped(page->total_count));
    if (page && page->incomplete_results)
        notices.append(Text::partialResult);
    if (failed > 0)
        notices.append(Text::inspectionsFailed(failed));
    setNotice(notices.isEmpty() ? QString() : notices.join(u' '));
    // Still part of the pass: m_refreshing stays set until the announcement ends, so an addition
    // attempted meanwhile is told to wait.
    co_await announceReady();
}

void AppStore::followMovedLinks(const QList<SearchPage::Item> &items, const QList<WatchedPR> &records)
{
    QStringList links = manualURLs();
    for (qsizetype i = 0; i < items.size() && i < records.size(); ++i) {
        // Looked up anew for each item, because an earlier step may have removed an entry and
        // shifted the others. Found items that aren't hand-added give -1 and are skipped.
        const qsizetype at = links.indexOf(items.at(i).html_url);
        const auto now = SafeLink::canonicalPR(records.at(i).url);
        if (at < 0 || !now || *now == links.at(at))
            continue;
        // If A now answers as B, A is replaced by B in its place. If B is on the list already, A
        // is just removed, so the list keeps each link once.
        if (links.contains(*now))
            links.removeAt(at);
        else
            links[at] = *now;
    }
    // Without a move neither the signal nor a write to the preferences is needed, which is the
    // usual end of a pass.
    if (links == manualURLs())
        return;
    setManualURLs(links);
    storeManualURLs();
}

void AppStore::refreshSoon()
{
    refresh();
}

QCoro::Task<> AppStore::updatePermission()
{
    // A service that cannot answer counts as not allowing alerts.
    const QPointer<AppStore> alive(this);
    bool enabled = false;
    try {
        enabled = co_await m_services.notifications->authorized();
    } catch (...) {
    }
    if (!alive)
        co_return;
    setNotificationsEnabled(enabled);
    // If the query fails this stays false: a service that can't answer is shown as not enabled,
    // but not as blocked by the desktop.
    bool blocked = false;
    try {
        blocked = co_await m_services.notifications->denied();
    } catch (...) {
    }
    if (alive)
        setNotificationsBlocked(blocked);
}

bool AppStore::isManual(const WatchedPR &pullRequest) const
{
    return isManual(pullRequest.url);
}

bool AppStore::isManual(const QString &url) const
{
    return m_model.isManual(url);
}

QCoro::Task<> AppStore::addManualPR(QString text)
{
    // The text is judged before the busy test, so a bad link is reported as such even during a
    // pass. Both errors, being thrown in a coroutine, reach the caller when it awaits the task.
    const auto link = SafeLink::canonicalPR(text);
    if (!link)
        throw ClientError::pasteFullLink();
    if (m_demo || m_refreshing || m_addingPR)
        throw ClientError::waitForCurrentCheck();

    const QPointer<AppStore> alive(this);
    setAddingPR(true);
    const auto finished = qScopeGuard([alive] {
        if (alive)
            alive->setAddingPR(false);
    });
    const GitHubClient client = m_services.client;
    // An error from the inspection leaves through here to the caller, with nothing kept or stored;
    // the guard above still clears m_addingPR.
    const WatchedPR record = co_await client.inspect(*link, m_settings);
    if (!alive)
        co_return;

    // Kept under the address GitHub answered with, which differs from the
    // one pasted when the repository was renamed or moved.
    const QString kept = SafeLink::canonicalPR(record.url).value_or(*link);
    // Adding a link that is already kept isn't an error: the list stays as it is and the card is
    // refreshed. A new link goes to the end; the list is sorted again when it is next loaded.
    if (!manualURLs().contains(kept)) {
        setManualURLs(manualURLs() + QStringList{kept});
        storeManualURLs();
    }
    setNotice(Text::nowWatching(record.number));
    setAddPRVisible(false);
    // Demo mode began while the check ran: the link is kept for later, but
    // the samples stay on screen and nothing is announced.
    if (m_demo)
        co_return;
    QList<WatchedPR> records = pullRequests();
    // Drops the older card under both the pasted and the current address, or a moved pull request
    // would show twice. A URL with no canonical form yields an empty optional, which equals
    // neither, so its card stays.
    records.removeIf([&](const WatchedPR &pr) {
        const auto shown = SafeLink::canonicalPR(pr.url);
        return shown == link || shown == kept;
    });
    records.append(record);
    setPullRequests(ordered(records));
    setError({});
    co_await announceReady();
}

void AppStore::removeManualPR(const WatchedPR &pullRequest)
{
    // Taken before anything changes: requestRemoveManualPR() passes a reference into the shown
    // list, which setPullRequests() replaces further down. Don't read `pullRequest` after that
    // call.
    const auto link = SafeLink::canonicalPR(pullRequest.url);
    if (!link || m_refreshing || m_addingPR)
        return;
    QStringList links = manualURLs();
    links.removeAll(*link);
    setManualURLs(links);
    storeManualURLs();
    // The card goes at once, without waiting for the pass started below. If the search finds the
    // pull request, that pass brings it back. Taking entries out keeps the order, so no sorting is
    // needed.
    QList<WatchedPR> records = pullRequests();
    records.removeIf([&link](const WatchedPR &pr) { return SafeLink::canonicalPR(pr.url) == link; });
    setPullRequests(records);
    setNotice(Text::manualRemoved);
    refreshSoon();
}

QCoro::Task<> AppStore::enableNotifications()
{
    if (m_requestingNotifications)
        co_return;
    const QPointer<AppStore> alive(this);
    setRequestingNotifications(true);
    const auto finished = qScopeGuard([alive] {
        if (alive)
            alive->setRequestingNotifications(false);
    });
    m_services.desktop->bringToFront();

    // Three outcomes: empty when the request threw, false when the desktop refused, true when
    // alerts are allowed. The first two lead to different messages.
    std::optional<bool> granted;
    try {
        granted = co_await m_services.notifications->enable();
    } catch (...) {
    }
    if (!alive)
        co_return;
    if (!granted) {
        setSettingsVisible(false);
        setNotificationMessage(Text::enableFailed);
        co_return;
    }
    setNotificationsEnabled(*granted);
    setNotificationsBlocked(!*granted);
    if (*granted) {
        // Previews that are ready already are offered to the announcer now instead of at the next
        // pass.
        co_await announceReady();
        co_return;
    }
    setSettingsVisible(false);
    setNotificationMessage(Text::enableRefused);
}

QCoro::Task<> AppStore::updateNotificationStatus()
{
    const QPointer<AppStore> alive(this);
    co_await updatePermission();
    // Permission may have been given outside the program, so the current list is offered for
    // announcement as soon as that is noticed.
    if (alive && m_notificationsEnabled)
        co_await announceReady();
}

QCoro::Task<> AppStore::testNotification()
{
    const QPointer<AppStore> alive(this);
    if (!m_notificationsEnabled) {
        co_await enableNotifications();
        // Still not enabled means that the request failed, was refused, or was already under way
        // from another call. The first two have set their own message, so nothing is added here.
        if (!alive || !m_notificationsEnabled)
            co_return;
    }
    bool sent = true;
    try {
        co_await m_services.notifications->test();
    } catch (...) {
        sent = false;
    }
    if (alive && !sent)
        setNotice(Text::testFailed);
}

void AppStore::openNotificationSettings()
{
    m_services.desktop->openNotificationSettings();
}

void AppStore::copySignIn()
{
    // On the clipboard before the terminal opens, ready to paste. The command is not run from
    // here; the user does that.
    m_services.desktop->copyText(u"gh auth login --hostname "_s + FixedValues::gitHubWebHost + u" --web"_s);
    setNotice(Text::signInCopied);
    m_services.desktop->openTerminal();
}

void AppStore::copyText(const QString &text)
{
    m_services.desktop->copyText(text);
}

// A link has to pass both SafeLink::https() and Qt's strict parser, and what is opened is the text
// SafeLink gave back, not the caller's. Other links are ignored without a notice.
void AppStore::open(const QString &link)
{
    const auto safe = SafeLink::https(link);
    if (!safe)
        return;
    const QUrl url(safe->text(), QUrl::StrictMode);
    if (url.isValid())
        m_services.desktop->openLink(url);
}

void AppStore::saveSettings(const QString &scope, const QString &botLogin, const QString &completionCheck,
                            double interval)
{
    // The interval is passed on as entered; pollDelay() applies the limits when the loop goes to
    // sleep.
    saveSettings(WatcherSettings{
        .scope = scope, .botLogin = botLogin, .completionCheck = completionCheck, .interval = interval});
}

void AppStore::requestRefresh()
{
    refresh();
}

namespace {

// Runs an addition for a view and reports how it went; never throws.
QCoro::Task<> addForView(QPointer<AppStore> store, QString text)
{
    QString failure;
    try {
        // Needs no test of `store` beforehand: the coroutine starts at the call from
        // requestAddManualPR(), so the store still exists here. After the wait it may not, hence
        // the test before the signal.
        co_await store->addManualPR(text);
    } catch (const std::exception &error) {
        failure = describe(error);
    } catch (...) {
        failure = Text::genericFailure;
    }
    if (store)
        emit store->addManualPRFinished(failure);
}

} // namespace

void AppStore::requestAddManualPR(const QString &text)
{
    // The task is dropped, which is why addForView() takes copies: the view's text may be gone
    // before the check ends.
    addForView(this, text);
}

void AppStore::requestRemoveManualPR(const QString &url)
{
    const auto &records = pullRequests();
    // Compares the URL exactly as the card carries it, not its canonical form. A URL with no card
    // on screen is ignored.
    const auto found =
        std::find_if(records.begin(), records.end(), [&url](const WatchedPR &pr) { return pr.url == url; });
    if (found != records.end())
        removeManualPR(*found);
}

void AppStore::requestEnableNotifications()
{
    enableNotifications();
}

void AppStore::requestNotificationStatus()
{
    updateNotificationStatus();
}

void AppStore::requestTestNotification()
{
    testNotification();
}

void AppStore::storeManualURLs()
{
    m_preferences.setManualURLs(manualURLs());
    publishNotice();
}

// Setters compare, assign, then emit once.

void AppStore::setSettings(const WatcherSettings &settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    emit settingsChanged();
}

void AppStore::setPullRequests(const QList<WatchedPR> &records)
{
    if (pullRequests() == records)
        return;
    m_model.setPullRequests(records);
    emit pullRequestsChanged();
}

void AppStore::setRefreshing(bool refreshing)
{
    if (m_refreshing == refreshing)
        return;
    m_refreshing = refreshing;
    emit refreshingChanged();
}

void AppStore::setError(const QString &error)
{
    // QString's == treats null and empty as equal, but here null means there is no error, so the
    // two are told apart explicitly.
    if (m_error == error && m_error.isNull() == error.isNull())
        return;
    m_error = error;
    emit errorChanged();
}

void AppStore::setNotice(const QString &notice)
{
    // Kept apart from the text shown, so that publishNotice() can be called after a preference was
    // written and rebuild the whole notice without losing the latest one.
    m_latestNotice = notice;
    publishNotice();
}

void AppStore::publishNotice()
{
    // Paused alerts and unsaved preferences stay so until a restart, so every
    // notice says so: one that replaced the warning would leave the user
    // waiting for alerts that never come, or trusting a change that is gone
    // after the next start.
    QStringList parts;
    // With history unreadable and "The test notification couldn’t be sent." as the latest notice,
    // the user sees the history warning, a space, then that sentence. With no part at all the
    // notice is null.
    if (m_announcer.paused())
        parts.append(Text::historyUnreadable);
    if (m_preferences.unsaved())
        parts.append(Text::preferencesUnsaved);
    if (!m_latestNotice.isEmpty())
        parts.append(m_latestNotice);
    const QString notice = parts.isEmpty() ? QString() : parts.join(u' ');
    if (m_notice == notice && m_notice.isNull() == notice.isNull())
        return;
    m_notice = notice;
    emit noticeChanged();
}

void AppStore::setLastUpdated(const QDateTime &lastUpdated)
{
    if (m_lastUpdated == lastUpdated && m_lastUpdated.isValid() == lastUpdated.isValid())
        return;
    m_lastUpdated = lastUpdated;
    emit lastUpdatedChanged();
}

void AppStore::setNotificationsEnabled(bool enabled)
{
    if (m_notificationsEnabled == enabled)
        return;
    m_notificationsEnabled = enabled;
    emit notificationsEnabledChanged();
}

void AppStore::setNotificationsBlocked(bool blocked)
{
    if (m_notificationsBlocked == blocked)
        return;
    m_notificationsBlocked = blocked;
    emit notificationsBlockedChanged();
}

void AppStore::setRequestingNotifications(bool requesting)
{
    if (m_requestingNotifications == requesting)
        return;
    m_requestingNotifications = requesting;
    emit requestingNotificationsChanged();
}

void AppStore::setNotificationMessage(const QString &message)
{
    if (m_notificationMessage == message && m_notificationMessage.isNull() == message.isNull())
        return;
    m_notificationMessage = message;
    emit notificationMessageChanged();
}

void AppStore::setSettingsVisible(bool visible)
{
    if (m_settingsVisible == visible)
        return;
    m_settingsVisible = visible;
    // The user may have changed it elsewhere since.
    if (visible)
        readStartAtLogin();
    // Emitted after the login setting was read, so a view that reacts to it finds the current
    // value.
    emit settingsVisibleChanged();
}

void AppStore::setStartAtLogin(bool on)
{
    if (!m_services.desktop->setStartsAtLogin(on))
        std::fprintf(stderr, "Tovrin could not change whether it starts at login.\n");
    // Read back whether or not the change succeeded, so the field never just assumes `on`.
    readStartAtLogin();
}

void AppStore::readStartAtLogin()
{
    const bool on = m_services.desktop->startsAtLogin();
    if (on == m_startAtLogin)
        return;
    m_startAtLogin = on;
    emit startAtLoginChanged();
}

void AppStore::setAddPRVisible(bool visible)
{
    if (m_addPRVisible == visible)
        return;
    m_addPRVisible = visible;
    emit addPRVisibleChanged();
}

void AppStore::setAddingPR(bool adding)
{
    if (m_addingPR == adding)
        return;
    m_addingPR = adding;
    emit addingPRChanged();
}

// Changes the list in memory only. Callers follow it with storeManualURLs(), or the change would
// be lost at the next start.
void AppStore::setManualURLs(const QStringList &urls)
{
    if (manualURLs() == urls)
        return;
    m_model.setManualURLs(urls);
    emit manualURLsChanged();
}
