#pragma once

#include "Desktop.h"
#include "GitHubClient.h"
#include "Notifications.h"
#include "Preferences.h"
#include "PullRequestModel.h"
#include "ReadyAnnouncer.h"
#include "WatchedPR.h"
#include "WatcherSettings.h"

#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The one store of the program: it owns every piece of state the views
// show, decides everything they show, and carries every user action. All of
// it lives on the main thread; operations that wait are coroutines that
// suspend without blocking it. The window, a process of its own, reaches it
// through StoreSource (WindowLink.rep).
//
// Optional texts (error, notice, notificationMessage) are null strings when
// absent; lastUpdated is an invalid date until a pass publishes.
class AppStore : public QObject
{
    Q_OBJECT

public:
    // Waits for the given time; the polling loop's only clock.
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    // Everything the store talks to: the program's entry wires the real
    // ones, tests pass stand-ins.
    struct Services {
        std::unique_ptr<Notifications> notifications;
        std::unique_ptr<Desktop> desktop;
        GitHubClient client;
        std::unique_ptr<QSettings> preferences;
        std::optional<QString> ledgerPath; // none: the system has no data folder
        Sleep sleep;
    };

    // The three sample pull requests of demo mode, built once per process.
    static const QList<WatchedPR> &samples();
    // The shortest wait between two passes of the polling loop.
    static constexpr std::chrono::seconds minimumInterval{60};

    // Runs the start-up sequence: reads the preferences, the hand-added
    // links and the ledger, and enters demo mode for "--demo". Contacts
    // nothing.
    AppStore(const QStringList &arguments, Services services, QObject *parent = nullptr);
    ~AppStore() override;

    [[nodiscard]] const WatcherSettings &settings() const { return m_settings; }
    [[nodiscard]] PullRequestModel *pullRequestModel() { return &m_model; }
    [[nodiscard]] const QList<WatchedPR> &pullRequests() const { return m_model.pullRequests(); }
    [[nodiscard]] bool refreshing() const { return m_refreshing; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QString notice() const { return m_notice; }
    [[nodiscard]] QDateTime lastUpdated() const { return m_lastUpdated; }
    [[nodiscard]] bool notificationsEnabled() const { return m_notificationsEnabled; }
    [[nodiscard]] bool notificationsBlocked() const { return m_notificationsBlocked; }
    [[nodiscard]] bool requestingNotifications() const { return m_requestingNotifications; }
    [[nodiscard]] QString notificationMessage() const { return m_notificationMessage; }
    [[nodiscard]] bool demo() const { return m_demo; }
    [[nodiscard]] bool settingsVisible() const { return m_settingsVisible; }
    [[nodiscard]] bool addPRVisible() const { return m_addPRVisible; }
    [[nodiscard]] bool addingPR() const { return m_addingPR; }
    [[nodiscard]] QStringList manualURLs() const { return m_model.manualURLs(); }
    [[nodiscard]] bool oldestFirst() const { return m_oldestFirst; }
    [[nodiscard]] int readyCount() const;
    [[nodiscard]] QString scope() const { return m_settings.scope; }
    [[nodiscard]] QString botLogin() const { return m_settings.botLogin; }
    [[nodiscard]] QString completionCheck() const { return m_settings.completionCheck; }
    [[nodiscard]] double interval() const { return m_settings.interval; }
    // Whether Tovrin starts in the tray at login, as the desktop says; read
    // again each time the settings sheet opens.
    [[nodiscard]] bool startAtLogin() const { return m_startAtLogin; }

    // Written by the views: sheets opened, a message dismissed.
    void setNotificationMessage(const QString &message);
    void setSettingsVisible(bool visible);
    void setAddPRVisible(bool visible);

    void saveSettings(const WatcherSettings &settings);
    void setDemo(bool on);
    void toggleSortOrder();
    // Asks the desktop to start Tovrin at login, or not; the field then
    // says what the desktop did.
    void setStartAtLogin(bool on);
    // `records` in display order (stable).
    [[nodiscard]] QList<WatchedPR> ordered(QList<WatchedPR> records) const;

    // Starts the polling loop; later calls do nothing.
    void start();
    // The program is ending: no alert starts from now on. Work still under
    // way (a pass whose gh runs are being stopped) may yet finish, and an
    // alert it started could leave with the program before reaching the
    // desktop, while the ledger counted it as sent.
    void end() { m_announcer.end(); }
    // One pass: discovery, inspections three at a time, publishing and the
    // ready announcement. Never fails; the outcome lands in the fields.
    QCoro::Task<> refresh();

    [[nodiscard]] bool isManual(const WatchedPR &pullRequest) const;
    [[nodiscard]] bool isManual(const QString &url) const;
    // Throws ClientError, or the inspection's own error, when the pull
    // request could not be added.
    QCoro::Task<> addManualPR(QString text);
    void removeManualPR(const WatchedPR &pullRequest);

    QCoro::Task<> enableNotifications();
    QCoro::Task<> updateNotificationStatus();
    QCoro::Task<> testNotification();
    void openNotificationSettings();
    void copySignIn();
    // Opens only plain HTTPS links.
    void open(const QString &link);
    // The clipboard belongs to this program, so a copy outlives the window.
    void copyText(const QString &text);

    // For the views, which cannot wait for a coroutine: each starts the
    // operation and returns; the outcome shows in the fields (and, for an
    // addition, in addManualPRFinished).
    void saveSettings(const QString &scope, const QString &botLogin, const QString &completionCheck, double interval);
    void requestRefresh();
    void requestAddManualPR(const QString &text);
    void requestRemoveManualPR(const QString &url);
    void requestEnableNotifications();
    void requestNotificationStatus();
    void requestTestNotification();

signals:
    // After requestAddManualPR: an empty text on success, otherwise what
    // went wrong, in words for the user.
    void addManualPRFinished(const QString &error);
    void settingsChanged();
    void pullRequestsChanged();
    void refreshingChanged();
    void errorChanged();
    void noticeChanged();
    void lastUpdatedChanged();
    void notificationsEnabledChanged();
    void notificationsBlockedChanged();
    void requestingNotificationsChanged();
    void notificationMessageChanged();
    void demoChanged();
    void settingsVisibleChanged();
    void addPRVisibleChanged();
    void addingPRChanged();
    void manualURLsChanged();
    void oldestFirstChanged();
    void startAtLoginChanged();
    void readyCountChanged();

private:
    void loadPreferences();
    void readStartAtLogin();
    void setSettings(const WatcherSettings &settings);
    void setPullRequests(const QList<WatchedPR> &records);
    void setRefreshing(bool refreshing);
    void setError(const QString &error);
    // The latest operation's notice; what is shown leads with the standing
    // warnings that still hold.
    void setNotice(const QString &notice);
    void publishNotice();
    void setLastUpdated(const QDateTime &lastUpdated);
    void setNotificationsEnabled(bool enabled);
    void setNotificationsBlocked(bool blocked);
    void setRequestingNotifications(bool requesting);
    void setAddingPR(bool adding);
    void setManualURLs(const QStringList &urls);
    // Writes the hand-added links; like every write of a preference, it is
    // followed by publishNotice(), which warns once one failed.
    void storeManualURLs();

    QCoro::Task<> pollingLoop();
    QCoro::Task<> updatePermission();
    // Alerts what became ready, once notifications are allowed and outside
    // demo mode.
    QCoro::Task<> announceReady();
    // A renamed or moved repository answers for its pull requests under the
    // new address: a hand-added link follows its pull request there, or its
    // card, known by the new address, could never be removed. `records` are
    // the inspections of `items`, in the same order.
    void followMovedLinks(const QList<SearchPage::Item> &items, const QList<WatchedPR> &records);
    // Starts `refresh()` without waiting for it.
    void refreshSoon();

    PullRequestModel m_model;
    WatcherSettings m_settings;
    bool m_refreshing = false;
    QString m_error;
    QString m_notice;
    QString m_latestNotice;
    QDateTime m_lastUpdated;
    bool m_notificationsEnabled = false;
    bool m_notificationsBlocked = false;
    bool m_requestingNotifications = false;
    QString m_notificationMessage;
    bool m_demo = false;
    bool m_settingsVisible = false;
    bool m_addPRVisible = false;
    bool m_addingPR = false;
    bool m_oldestFirst = false;
    bool m_startAtLogin = false;

    bool m_polling = false;
    Preferences m_preferences;
    Services m_services;
    // After the services: it posts through their notifications.
    ReadyAnnouncer m_announcer;
};
