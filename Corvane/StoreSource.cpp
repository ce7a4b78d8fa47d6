/*
 * Links the application's store to the window process through a Qt Remote Objects source. State
 * flows out: a change signal of the store makes this object read the field afresh through its own
 * getter and emit the matching signal with the new value. Requests flow in: setters and operations
 * are handed to the store and return nothing, so what came of them is seen in the fields and
 * signals. Nothing is cached here, so a read gives what the store holds at that moment.
 */
#include "StoreSource.h"

#include "AppStore.h"

// The store is not owned. Its pointer is used without a check in every getter and request, so it
// must not be null and must outlive the last call made here.
StoreSource::StoreSource(AppStore *store, QObject *parent)
    : RemoteStoreSource(parent)
    , m_store(store)
{
    // Each of the store's change signals, passed on with the new value.
    const auto pass = [this](auto storeSignal, auto read, auto sourceSignal) {
        // The lambda takes no arguments, so whatever the store's signal carries is dropped and the
        // value is read back through the getter. The store must therefore have changed the field
        // before it emits, or the old value would be sent on. Having this object as the context
        // ends the connection when it is destroyed.
        connect(m_store, storeSignal, this, [this, read, sourceSignal] { emit(this->*sourceSignal)((this->*read)()); });
    };
    // The whole list is encoded and sent again at each change, however small: one changed pull
    // request among thirty still sends thirty records.
    pass(&AppStore::pullRequestsChanged, &StoreSource::records, &StoreSource::recordsChanged);
    pass(&AppStore::refreshingChanged, &StoreSource::refreshing, &StoreSource::refreshingChanged);
    pass(&AppStore::errorChanged, &StoreSource::error, &StoreSource::errorChanged);
    pass(&AppStore::noticeChanged, &StoreSource::notice, &StoreSource::noticeChanged);
    pass(&AppStore::lastUpdatedChanged, &StoreSource::lastUpdated, &StoreSource::lastUpdatedChanged);
    pass(&AppStore::notificationsEnabledChanged, &StoreSource::notificationsEnabled,
         &StoreSource::notificationsEnabledChanged);
    pass(&AppStore::notificationsBlockedChanged, &StoreSource::notificationsBlocked,
         &StoreSource::notificationsBlockedChanged);
    pass(&AppStore::requestingNotificationsChanged, &StoreSource::requestingNotifications,
         &StoreSource::requestingNotificationsChanged);
    pass(&AppStore::notificationMessageChanged, &StoreSource::notificationMessage,
         &StoreSource::notificationMessageChanged);
    pass(&AppStore::demoChanged, &StoreSource::demo, &StoreSource::demoChanged);
    pass(&AppStore::settingsVisibleChanged, &StoreSource::settingsVisible, &StoreSource::settingsVisibleChanged);
    pass(&AppStore::addPRVisibleChanged, &StoreSource::addPRVisible, &StoreSource::addPRVisibleChanged);
    pass(&AppStore::addingPRChanged, &StoreSource::addingPR, &StoreSource::addingPRChanged);
    pass(&AppStore::manualURLsChanged, &StoreSource::manualURLs, &StoreSource::manualURLsChanged);
    pass(&AppStore::oldestFirstChanged, &StoreSource::oldestFirst, &StoreSource::oldestFirstChanged);
    pass(&AppStore::startAtLoginChanged, &StoreSource::startAtLogin, &StoreSource::startAtLoginChanged);
    pass(&AppStore::readyCountChanged, &StoreSource::readyCount, &StoreSource::readyCountChanged);
    // The store has one signal for its four settings, so each save sends all four, changed or not.
    // They go out in the order connected here: a listener to scopeChanged may not have been told
    // the new interval yet.
    pass(&AppStore::settingsChanged, &StoreSource::scope, &StoreSource::scopeChanged);
    pass(&AppStore::settingsChanged, &StoreSource::botLogin, &StoreSource::botLoginChanged);
    pass(&AppStore::settingsChanged, &StoreSource::completionCheck, &StoreSource::completionCheckChanged);
    pass(&AppStore::settingsChanged, &StoreSource::interval, &StoreSource::intervalChanged);
    // An event rather than a field: there is no value to read back, so signal is joined to signal
    // and the arguments pass through unchanged.
    connect(m_store, &AppStore::addManualPRFinished, this, &StoreSource::addManualPRFinished);
}

// Builds a new list on each call, in the order of the store's own list; a store without pull
// requests gives an empty list.
QByteArrayList StoreSource::records() const
{
    QByteArrayList records;
    records.reserve(m_store->pullRequests().size());
    for (const WatchedPR &pullRequest : m_store->pullRequests())
        records.append(pullRequest.toJson());
    return records;
}

// Each of the window's reads and requests goes to the store as it is, one a line.
// clang-format off
bool StoreSource::refreshing() const { return m_store->refreshing(); }
QString StoreSource::error() const { return m_store->error(); }
QString StoreSource::notice() const { return m_store->notice(); }
QDateTime StoreSource::lastUpdated() const { return m_store->lastUpdated(); }
bool StoreSource::notificationsEnabled() const { return m_store->notificationsEnabled(); }
bool StoreSource::notificationsBlocked() const { return m_store->notificationsBlocked(); }
bool StoreSource::requestingNotifications() const { return m_store->requestingNotifications(); }
QString StoreSource::notificationMessage() const { return m_store->notificationMessage(); }
bool StoreSource::demo() const { return m_store->demo(); }
bool StoreSource::settingsVisible() const { return m_store->settingsVisible(); }
bool StoreSource::addPRVisible() const { return m_store->addPRVisible(); }
bool StoreSource::addingPR() const { return m_store->addingPR(); }
QStringList StoreSource::manualURLs() const { return m_store->manualURLs(); }
bool StoreSource::oldestFirst() const { return m_store->oldestFirst(); }
// The store's own count, not worked out from records(). The two have separate change signals, so a
// listener may see one change before the other.
int StoreSource::readyCount() const { return m_store->readyCount(); }
QString StoreSource::scope() const { return m_store->scope(); }
QString StoreSource::botLogin() const { return m_store->botLogin(); }
QString StoreSource::completionCheck() const { return m_store->completionCheck(); }
double StoreSource::interval() const { return m_store->interval(); }
bool StoreSource::startAtLogin() const { return m_store->startAtLogin(); }

// The setters emit nothing themselves. Listeners hear of a new value when the store announces it,
// by the connections made in the constructor.
void StoreSource::setDemo(bool demo) { m_store->setDemo(demo); }
void StoreSource::setSettingsVisible(bool settingsVisible) { m_store->setSettingsVisible(settingsVisible); }
void StoreSource::setAddPRVisible(bool addPRVisible) { m_store->setAddPRVisible(addPRVisible); }

void StoreSource::start() { m_store->start(); }
void StoreSource::toggleSortOrder() { m_store->toggleSortOrder(); }
// A request, since the login entry may fail to be written: startAtLogin() tells what holds
// afterwards.
void StoreSource::requestStartAtLogin(bool on) { m_store->setStartAtLogin(on); }
void StoreSource::openNotificationSettings() { m_store->openNotificationSettings(); }
void StoreSource::copySignIn() { m_store->copySignIn(); }
void StoreSource::open(const QString &link) { m_store->open(link); }
void StoreSource::copyText(const QString &text) { m_store->copyText(text); }
// The four values travel in one call, so the store never sees half of a save. They are not checked
// here.
void StoreSource::saveSettings(const QString &scope, const QString &botLogin, const QString &completionCheck,
                               double interval)
{
    m_store->saveSettings(scope, botLogin, completionCheck, interval);
}
void StoreSource::requestRefresh() { m_store->requestRefresh(); }
// The text is passed on as it was given, without being parsed here.
void StoreSource::requestAddManualPR(const QString &text) { m_store->requestAddManualPR(text); }
void StoreSource::requestRemoveManualPR(const QString &url) { m_store->requestRemoveManualPR(url); }
void StoreSource::requestEnableNotifications() { m_store->requestEnableNotifications(); }
void StoreSource::requestNotificationStatus() { m_store->requestNotificationStatus(); }
void StoreSource::requestTestNotification() { m_store->requestTestNotification(); }
// Dismissing is done by setting a null message through the store's ordinary setter.
void StoreSource::dismissNotificationMessage() { m_store->setNotificationMessage(QString()); }
// clang-format on
