#pragma once

#include "NotificationDelegate.h"
#include "Notifications.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Alerts through the desktop's notification server (org.freedesktop.Notifications).
//
// The desktop keeps no per-program permission we could read, so the user's
// consent is our own file, and "denied" means there is no server to show
// anything: no owner of the name and none the bus could start.
//
// Every call to the bus is asynchronous and bounded by the call time limit.
class DesktopNotifications final : public Notifications
{
public:
    using LinkOpener = NotificationDelegate::LinkOpener;

    // Posting failed: the server refused the alert, or there is no server to
    // show it. Either way the alert is certainly not on screen.
    class PostingFailed : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    static constexpr std::chrono::milliseconds defaultCallTimeLimit{10000};

    // $XDG_CONFIG_HOME/Tovrin/notifications-allowed
    static QString defaultConsentPath();
    // The user's default handler for the link.
    static void openWithDesktop(const QUrl &link);

    explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                  QString consentPath = defaultConsentPath(), LinkOpener openLink = &openWithDesktop,
                                  std::chrono::milliseconds callTimeLimit = defaultCallTimeLimit);
    ~DesktopNotifications() override;
    DesktopNotifications(const DesktopNotifications &) = delete;
    DesktopNotifications &operator=(const DesktopNotifications &) = delete;

    [[nodiscard]] QCoro::Task<bool> authorized() override;
    [[nodiscard]] QCoro::Task<bool> denied() override;
    // Throws PlatformError when the consent cannot be written down.
    [[nodiscard]] QCoro::Task<bool> enable() override;
    // Throw PostingFailed. A server that does not answer Notify within the
    // limit still got the alert and may well show it later, so that is no
    // failure, nor is an answer other than the alert's id.
    [[nodiscard]] QCoro::Task<> prepare() override;
    [[nodiscard]] QCoro::Task<> send(WatchedPR pullRequest) override;
    [[nodiscard]] QCoro::Task<> test() override;

private:
    [[nodiscard]] QCoro::Task<bool> serverPresent();
    [[nodiscard]] QCoro::Task<QStringList> capabilities();
    [[nodiscard]] QCoro::Task<> post(Alert alert);
    [[nodiscard]] QDBusPendingCall callBus(const QString &method, const QVariantList &arguments = {}) const;
    [[nodiscard]] QDBusPendingCall callServer(const QString &method, const QVariantList &arguments = {}) const;

    QDBusConnection m_bus;
    QString m_consentPath;
    int m_callTimeoutMs;
    std::unique_ptr<NotificationDelegate> m_delegate;
    // Shared by every post until it succeeds: the server is asked only once.
    std::optional<QDBusPendingCall> m_capabilities;
};
