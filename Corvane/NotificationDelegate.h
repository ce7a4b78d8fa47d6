#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Listens to the notification server and remembers which of its alerts are
// ours. Servers broadcast clicks for every program's alerts, so only ids this
// process was handed are acted on, and a server that goes away takes its ids
// with it: the next server numbers its alerts afresh.
//
// Lives on the main thread; the server's signals arrive there.
class NotificationDelegate : public QObject
{
    Q_OBJECT

public:
    using LinkOpener = std::function<void(const QUrl &)>;

    NotificationDelegate(QDBusConnection bus, LinkOpener openLink, QObject *parent = nullptr);

    // The server's id of the alert shown for `identifier`, while it is shown.
    [[nodiscard]] std::optional<uint> shownId(const QString &identifier) const;

    // The server accepted an alert and called it `serverId`; a click opens
    // `link` (if it is a safe one).
    void posted(const QString &identifier, uint serverId, const std::optional<QString> &link);

signals:
    // The server that answered so far is gone or was replaced.
    void serverLost();

private slots:
    void actionInvoked(uint serverId, const QString &action);
    void notificationClosed(uint serverId, uint reason);

private:
    void serverOwnerChanged(const QString &oldOwner);

    LinkOpener m_openLink;
    QDBusServiceWatcher m_serverWatcher;
    QHash<QString, uint> m_shown; // identifier -> the server's id of its latest alert
    QHash<uint, std::optional<QString>> m_links; // every id we were handed -> what a click opens
};
