/*
 * Holds back one callback until a tray host is registered on the session bus or the patience timer
 * runs out. The first request, a watcher service appearing and a host-registered signal all lead
 * to check(), which asks the watcher without blocking. A true answer or the timeout leads to
 * settle(), which runs the callback. m_then is the state they share: while it is empty, nobody is
 * waiting.
 */
#include "TrayHost.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Where the panel's tray host registers, as Qt asks for it.
constexpr auto watcherService = "org.kde.StatusNotifierWatcher";
constexpr auto watcherPath = "/StatusNotifierWatcher";

} // namespace

TrayHost::TrayHost(std::chrono::milliseconds patience, QObject *parent)
    : QObject(parent)
    , m_watcher(QString::fromLatin1(watcherService), QDBusConnection::sessionBus(),
                QDBusServiceWatcher::WatchForRegistration)
{
    m_patience.setSingleShot(true);
    m_patience.setInterval(patience);
    connect(&m_patience, &QTimer::timeout, this, &TrayHost::settle);
    connect(&m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayHost::check);
    // A watcher that is there already may take its host later. Heard from
    // any sender: naming the service would cost a blocking look-up of its
    // owner on the bus.
    QDBusConnection::sessionBus().connect(QString(), QString::fromLatin1(watcherPath),
                                          QString::fromLatin1(watcherService), u"StatusNotifierHostRegistered"_s, this,
                                          SLOT(check()));
}

void TrayHost::whenReady(std::function<void()> then)
{
    if (m_then)
        return;
    // Stored before check() runs, since check() returns at once when there is no callback.
    m_then = std::move(then);
    m_patience.start();
    check();
}

void TrayHost::check()
{
    // Bus signals can arrive before whenReady() or after settle(), when there is nothing to ask
    // for.
    if (!m_then)
        return;
    QDBusMessage ask =
        QDBusMessage::createMethodCall(QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
                                       u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    ask << QString::fromLatin1(watcherService) << u"IsStatusNotifierHostRegistered"_s;
    auto *answer = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // An error, as when no watcher is on the bus, or a false answer keeps the wait going until
        // a later signal or the timeout.
        if (!reply.isError() && reply.value().variant().toBool())
            settle();
    });
}

void TrayHost::settle()
{
    m_patience.stop();
    // Emptied before the call, so an answer still on its way finds nothing to run a second time.
    if (auto then = std::exchange(m_then, {}))
        then();
}
