#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

namespace TestSupport {

// One Notify call as the notification daemon received it.
struct NotifyCall {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

// A private D-Bus session bus of our own, and on it python3-dbusmock's
// notification daemon, either running or started by the bus on the first
// call. Nothing touches the user's session bus, and nothing the user has
// installed (a real notification server) can answer in the mock's place.
//
// Every wait is bounded by `limit`; the functions that can fail report why
// with qWarning and return false, so a test can QVERIFY them.
class NotificationDaemon
{
public:
    static constexpr QLatin1StringView busName{"org.freedesktop.Notifications"};
    static constexpr std::chrono::milliseconds limit{10000};

    enum class Server {
        absent, // nobody owns the name and the bus cannot start anyone for it
        running, // the mock is up before the test starts
        onDemand, // the bus starts the mock when the name is first called
    };

    NotificationDaemon();
    ~NotificationDaemon();
    NotificationDaemon(const NotificationDaemon &) = delete;
    NotificationDaemon &operator=(const NotificationDaemon &) = delete;

    // Starts the bus, and the daemon as `server` says, advertising `capabilities`.
    [[nodiscard]] bool start(Server server, const QStringList &capabilities);
    // Stops the running daemon and starts a new one, as when the user's
    // notification server crashes or is swapped for another.
    [[nodiscard]] bool restart(const QStringList &capabilities);

    // A fresh connection for the code under test: its own unique name, as
    // another process would have.
    [[nodiscard]] QDBusConnection connectClient();
    // The test's own connection, used to drive and read the mock.
    [[nodiscard]] QDBusConnection driver() const;

    [[nodiscard]] bool hasOwner() const;

    // The Notify calls received so far, oldest first.
    [[nodiscard]] QList<NotifyCall> notifyCalls() const;
    // How often `method` was called so far; -1 when the daemon cannot tell.
    [[nodiscard]] int callCount(const QString &method) const;

    // Posts an alert as some other program would; the id the daemon gave it.
    [[nodiscard]] uint notifyAsAnotherClient(const QString &summary) const;

    // The user clicked alert `id`, or the daemon closed it.
    [[nodiscard]] bool emitActionInvoked(uint id, const QString &action = QStringLiteral("default")) const;
    [[nodiscard]] bool emitNotificationClosed(uint id, uint reason = 2) const;

    // From now on Notify answers with the D-Bus error `errorName`.
    [[nodiscard]] bool
    refuseNotify(const QString &errorName = QStringLiteral("org.freedesktop.Notifications.Error.Refused")) const;
    // From now on Notify answers with text where the alert's id belongs.
    [[nodiscard]] bool answerNotifyWithText() const;

    // Freezes the running daemon (SIGSTOP), as a server too busy to answer;
    // the bus keeps queueing calls for it. resume() lets it work through them.
    [[nodiscard]] bool pause();
    [[nodiscard]] bool resume();

private:
    [[nodiscard]] bool startBus(Server server, const QStringList &capabilities);
    [[nodiscard]] bool startMock(const QStringList &capabilities);
    [[nodiscard]] bool callMock(const QString &method, const QVariantList &arguments) const;
    // The arguments of every call of `method` so far; none when the daemon cannot tell.
    [[nodiscard]] std::optional<QList<QVariantList>> methodCalls(const QString &method) const;
    // The daemon's process state as /proc shows it ('T' when stopped).
    [[nodiscard]] std::optional<char> mockState() const;
    [[nodiscard]] bool signalMock(int signal, bool stopped);
    static QStringList mockArguments(const QStringList &capabilities);
    static void stop(QProcess &process);

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_mock;
    QString m_address;
    QStringList m_connectionNames;
};

} // namespace TestSupport
