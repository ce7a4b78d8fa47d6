/*
 * Keeps one dark flag from two sources, the desktop portal and the application palette. The
 * palette sets the first value, then the portal's change signal and a single asynchronous read can
 * override it. While the portal states a preference, palette changes are ignored; when it states
 * none, the palette decides again. Both paths end in setDark, which emits only when the flag
 * really changes.
 */
#include "AppearanceWatcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString portalService = u"org.freedesktop.portal.Desktop"_s;
const QString portalPath = u"/org/freedesktop/portal/desktop"_s;
const QString settingsInterface = u"org.freedesktop.portal.Settings"_s;
const QString appearanceGroup = u"org.freedesktop.appearance"_s;
const QString colorSchemeKey = u"color-scheme"_s;

// The portal wraps the value in one or two variants, depending on its version.
QVariant unwrapped(QVariant value)
{
    // The exact type check ends the loop at the first value that is not itself a D-Bus variant.
    while (value.canConvert<QDBusVariant>() && value.typeId() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

AppearanceWatcher::AppearanceWatcher(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    applyPalette();
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
    if (m_bus.isConnected()) {
        // Qt D-Bus matches the slot by the names of its argument types, which
        // it only knows once registered.
        qRegisterMetaType<QDBusVariant>();
        // Subscribed before the read is sent, so a change made while the answer is on its way is
        // not missed.
        m_bus.connect(portalService, portalPath, settingsInterface, u"SettingChanged"_s, this,
                      SLOT(settingChanged(QString, QString, QDBusVariant)));
        readPortal();
    }
}

void AppearanceWatcher::readPortal()
{
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, u"Read"_s);
    read << appearanceGroup << colorSchemeKey;
    // The call gives up after 5 seconds; the error reply then leaves the palette's value in force.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read, 5'000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // A change announced meanwhile is newer than this answer.
        if (reply.isError() || m_changeSeen)
            return;
        const QVariant scheme = unwrapped(QVariant::fromValue(reply.value()));
        if (scheme.canConvert<uint>())
            applyScheme(scheme.toUInt());
    });
}

bool AppearanceWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees events of other objects too, hence the check on
    // `watched`.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance()
        && !m_portalAnswered)
        applyPalette();
    return QObject::eventFilter(watched, event);
}

void AppearanceWatcher::settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != appearanceGroup || key != colorSchemeKey)
        return;
    const QVariant scheme = unwrapped(value.variant());
    if (scheme.canConvert<uint>()) {
        // Set only for a usable value, so a malformed signal does not discard the pending read.
        m_changeSeen = true;
        applyScheme(scheme.toUInt());
    }
}

void AppearanceWatcher::applyScheme(uint scheme)
{
    // 1 asks for dark, 2 for light, 0 states no preference: then the
    // palette decides.
    if (scheme == 0) {
        m_portalAnswered = false;
        applyPalette();
        return;
    }
    m_portalAnswered = true;
    // Any value other than 0 and 1 counts as light.
    setDark(scheme == 1);
}

bool AppearanceWatcher::paletteIsDark()
{
    // Without a GUI application there is no palette to ask, and the answer is light. Lightness
    // runs from 0 to 255, so 127 is still dark.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
           && QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void AppearanceWatcher::applyPalette()
{
    setDark(paletteIsDark());
}

void AppearanceWatcher::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    emit darkChanged(dark);
}
