#include "NotificationDelegate.h"

#include "SafeLink.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString serverName = u"org.freedesktop.Notifications"_s;
const QString serverPath = u"/org/freedesktop/Notifications"_s;

} // namespace

NotificationDelegate::NotificationDelegate(QDBusConnection bus, LinkOpener openLink, QObject *parent)
    : QObject(parent)
    , m_openLink(std::move(openLink))
    , m_serverWatcher(serverName, bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    // Bound to the well-known name, so only its current owner is heard, and a
    // server started later on demand is heard too.
    bus.connect(serverName, serverPath, serverName, u"ActionInvoked"_s, this, SLOT(actionInvoked(uint, QString)));
    bus.connect(serverName, serverPath, serverName, u"NotificationClosed"_s, this,
                SLOT(notificationClosed(uint, uint)));
    connect(&m_serverWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &oldOwner, const QString &) { serverOwnerChanged(oldOwner); });
}

std::optional<uint> NotificationDelegate::shownId(const QString &identifier) const
{
    const auto found = m_shown.constFind(identifier);
    if (found == m_shown.constEnd())
        return std::nullopt;
    return *found;
}

void NotificationDelegate::posted(const QString &identifier, uint serverId, const std::optional<QString> &link)
{
    // An earlier id of the same identifier stays clickable: a server that did
    // not replace it still shows it, and it is the same pull request and commit.
    m_shown.insert(identifier, serverId);
    m_links.insert(serverId, link);
}

void NotificationDelegate::actionInvoked(uint serverId, const QString &)
{
    // Whichever action was chosen, the only one we offer is "Open", and
    // servers without actions report a click on the body as "default".
    const auto found = m_links.constFind(serverId);
    if (found == m_links.constEnd() || !found->has_value())
        return;
    const auto safe = SafeLink::https(**found);
    if (!safe)
        return;
    const QUrl url(safe->text(), QUrl::StrictMode);
    if (url.isValid())
        m_openLink(url);
}

void NotificationDelegate::notificationClosed(uint serverId, uint)
{
    m_links.remove(serverId);
    m_shown.removeIf([serverId](const auto &entry) { return entry.value() == serverId; });
}

void NotificationDelegate::serverOwnerChanged(const QString &oldOwner)
{
    // A server appearing where there was none (started on demand by our own
    // call) leaves nothing behind to forget.
    if (oldOwner.isEmpty())
        return;
    m_links.clear();
    m_shown.clear();
    emit serverLost();
}
