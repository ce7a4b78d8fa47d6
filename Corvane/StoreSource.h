/*
 * Declares the source side of the link between the store and the window process. The base class is
 * generated by Qt's repc from an interface description, and the overrides must match it in name
 * and type. A field needs both its getter here and a line in the constructor that passes its
 * change on; without that line it could be read, but a change would go unannounced.
 */
#pragma once

#include "rep_WindowLink_source.h"

// A declaration is enough for the pointer kept below, and spares includers the store's header.
class AppStore;

// The store as the window process sees it: every field read from the store
// when asked, every change passed on as it happens, every operation handed
// to the store. Holds no state of its own.
class StoreSource : public RemoteStoreSource
{
    Q_OBJECT

public:
    // Connects to the store at once, so changes made from then on are passed on.
    explicit StoreSource(AppStore *store, QObject *parent = nullptr);

    // One encoded record for each pull request, in the store's order.
    [[nodiscard]] QByteArrayList records() const override;
    [[nodiscard]] bool refreshing() const override;
    [[nodiscard]] QString error() const override;
    [[nodiscard]] QString notice() const override;
    [[nodiscard]] QDateTime lastUpdated() const override;
    [[nodiscard]] bool notificationsEnabled() const override;
    [[nodiscard]] bool notificationsBlocked() const override;
    [[nodiscard]] bool requestingNotifications() const override;
    [[nodiscard]] QString notificationMessage() const override;
    [[nodiscard]] bool demo() const override;
    [[nodiscard]] bool settingsVisible() const override;
    [[nodiscard]] bool addPRVisible() const override;
    [[nodiscard]] bool addingPR() const override;
    [[nodiscard]] QStringList manualURLs() const override;
    [[nodiscard]] bool oldestFirst() const override;
    [[nodiscard]] int readyCount() const override;
    [[nodiscard]] QString scope() const override;
    [[nodiscard]] QString botLogin() const override;
    [[nodiscard]] QString completionCheck() const override;
    [[nodiscard]] double interval() const override;
    [[nodiscard]] bool startAtLogin() const override;

    // These change the store, not this object.
    void setDemo(bool demo) override;
    void setSettingsVisible(bool settingsVisible) override;
    void setAddPRVisible(bool addPRVisible) override;

    void start() override;
    void toggleSortOrder() override;
    void requestStartAtLogin(bool on) override;
    void openNotificationSettings() override;
    void copySignIn() override;
    void open(const QString &link) override;
    void copyText(const QString &text) override;
    void saveSettings(const QString &scope, const QString &botLogin, const QString &completionCheck,
                      double interval) override;
    void requestRefresh() override;
    void requestAddManualPR(const QString &text) override;
    void requestRemoveManualPR(const QString &url) override;
    void requestEnableNotifications() override;
    void requestNotificationStatus() override;
    void requestTestNotification() override;
    void dismissNotificationMessage() override;

private:
    // Not owned, never null, and set once by the constructor.
    AppStore *m_store;
};
