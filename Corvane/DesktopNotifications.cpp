#include "DesktopNotifications.h"

#include "FixedValues.h"
#include "PlatformError.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVariantMap>

#include <QCoroDBus>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString serverName = u"org.freedesktop.Notifications"_s;
const QString serverPath = u"/org/freedesktop/Notifications"_s;
const QString busName = u"org.freedesktop.DBus"_s;
const QString busPath = u"/org/freedesktop/DBus"_s;

// The server may have the alert on screen although it did not answer in
// time: a busy or paused server still works through the calls the bus queued
// for it.
bool unanswered(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void fail(const QString &what, const QDBusError &error)
{
    throw DesktopNotifications::PostingFailed(
        (what + u": "_s + error.name() + u": "_s + error.message()).toStdString());
}

// With "body-markup" the server reads the body as a small HTML subset; a
// pull request's title is the author's free text and must stay text.
QString escapedForMarkup(QString text)
{
    text.replace(u'&', u"&amp;"_s);
    text.replace(u'<', u"&lt;"_s);
    text.replace(u'>', u"&gt;"_s);
    return text;
}

} // namespace

QString DesktopNotifications::defaultConsentPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/Tovrin/notifications-allowed"_s;
}

void DesktopNotifications::openWithDesktop(const QUrl &link)
{
    QDesktopServices::openUrl(link);
}

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QString consentPath, LinkOpener openLink,
                                           std::chrono::milliseconds callTimeLimit)
    : m_bus(std::move(bus))
    , m_consentPath(std::move(consentPath))
    , m_callTimeoutMs(static_cast<int>(callTimeLimit.count()))
    , m_delegate(std::make_unique<NotificationDelegate>(m_bus, std::move(openLink)))
{
    // Another server may well list other capabilities.
    QObject::connect(m_delegate.get(), &NotificationDelegate::serverLost, m_delegate.get(),
                     [this] { m_capabilities.reset(); });
}

DesktopNotifications::~DesktopNotifications() = default;

QDBusPendingCall DesktopNotifications::callBus(const QString &method, const QVariantList &arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(busName, busPath, busName, method);
    call.setArguments(arguments);
    return m_bus.asyncCall(call, m_callTimeoutMs);
}

QDBusPendingCall DesktopNotifications::callServer(const QString &method, const QVariantList &arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(serverName, serverPath, serverName, method);
    call.setArguments(arguments);
    return m_bus.asyncCall(call, m_callTimeoutMs);
}

QCoro::Task<bool> DesktopNotifications::serverPresent()
{
    const QDBusPendingCall owned = callBus(u"NameHasOwner"_s, {serverName});
    const QDBusReply<bool> hasOwner = co_await owned;
    if (hasOwner.isValid() && hasOwner.value())
        co_return true;
    // Servers such as dunst or mako are started by the bus on the first call.
    const QDBusPendingCall listed = callBus(u"ListActivatableNames"_s);
    const QDBusReply<QStringList> activatable = co_await listed;
    const bool canStart = activatable.isValid() && activatable.value().contains(serverName);
    co_return canStart;
}

QCoro::Task<bool> DesktopNotifications::authorized()
{
    if (!QFileInfo::exists(m_consentPath))
        co_return false;
    co_return co_await serverPresent();
}

QCoro::Task<bool> DesktopNotifications::denied()
{
    co_return !co_await serverPresent();
}

QCoro::Task<bool> DesktopNotifications::enable()
{
    if (co_await denied())
        co_return false;
    if (!QDir().mkpath(QFileInfo(m_consentPath).absolutePath()))
        throw PlatformError();
    QSaveFile file(m_consentPath);
    if (!file.open(QIODevice::WriteOnly))
        throw PlatformError();
    file.write("Tovrin may post desktop notifications. Delete this file to be asked again.\n");
    if (!file.commit())
        throw PlatformError();
    co_return true;
}

QCoro::Task<QStringList> DesktopNotifications::capabilities()
{
    if (!m_capabilities)
        m_capabilities = callServer(u"GetCapabilities"_s);
    // A copy: the shared call may be dropped while this one waits.
    const QDBusPendingCall call = *m_capabilities;
    const QDBusReply<QStringList> reply = co_await call;
    if (!reply.isValid()) {
        m_capabilities.reset();
        fail(u"GetCapabilities"_s, reply.error());
    }
    co_return reply.value();
}

QCoro::Task<> DesktopNotifications::post(Alert alert)
{
    const QStringList offered = co_await capabilities();

    // An alert with nothing to open offers nothing to press.
    QStringList actions;
    if (alert.link && offered.contains(u"actions"_s))
        actions = {u"default"_s, u"Open"_s};
    const QString body = offered.contains(u"body-markup"_s) ? escapedForMarkup(alert.body) : alert.body;
    const QVariantMap hints{
        {u"sound-name"_s, u"message-new-instant"_s},
        {u"desktop-entry"_s, QString(FixedValues::applicationId)},
    };
    // The delegate is asked only now: an earlier alert may have closed meanwhile.
    const uint replacesId = m_delegate->shownId(alert.identifier).value_or(0);

    const QDBusPendingCall call = callServer(u"Notify"_s, {u"Tovrin"_s, replacesId, QString(FixedValues::applicationId),
                                                           alert.title, body, actions, hints, -1});
    const QDBusReply<uint> reply = co_await call;
    if (reply.isValid()) {
        m_delegate->posted(alert.identifier, reply.value(), alert.link);
        co_return;
    }
    // Reporting a late alert as failed would have it posted again: two alerts
    // for one pull request and commit. An answer after the limit is dropped,
    // so we never learn the alert's id: a click on it opens nothing and a
    // repeat does not replace it. A lost click is the lesser harm.
    if (unanswered(reply.error())) {
        // A server that has stopped answering keeps its name on the bus:
        // asked again, it fails the next alert before that is recorded as
        // sent, rather than every alert going the way of this one.
        m_capabilities.reset();
        co_return;
    }
    // An answer that is no error, only not an id, still says the server
    // took the alert; every error is the server's or the bus's refusal.
    if (call.reply().type() != QDBusMessage::ReplyMessage)
        fail(u"Notify"_s, reply.error());
}

QCoro::Task<> DesktopNotifications::prepare()
{
    (void)co_await capabilities();
}

QCoro::Task<> DesktopNotifications::send(WatchedPR pullRequest)
{
    co_await post(readyAlert(pullRequest));
}

QCoro::Task<> DesktopNotifications::test()
{
    co_await post(testAlert());
}
