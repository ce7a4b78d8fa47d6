// The theme follows the desktop's light or dark mode as the desktop portal
// reports it, live, on a private bus with a portal of our own.
#include "AppearanceWatcher.h"
#include "Theme.h"
#include "support/NotificationDaemon.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using TestSupport::NotificationDaemon;

// Answers Read for the colour scheme, as xdg-desktop-portal does (the value
// wrapped in a variant inside the reply's variant).
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint scheme = 0;

public slots:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group == "org.freedesktop.appearance"_L1 && key == "color-scheme"_L1)
            return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
    }
};

class TestAppearance : public QObject
{
    Q_OBJECT

private slots:
    void followsThePortal_data();
    void followsThePortal();
};

void TestAppearance::followsThePortal_data()
{
    QTest::addColumn<uint>("atStart");
    QTest::addColumn<bool>("darkAtStart");
    QTest::newRow("dark at start") << 1u << true;
    QTest::newRow("light at start") << 2u << false;
}

void TestAppearance::followsThePortal()
{
    QFETCH(uint, atStart);
    NotificationDaemon bus;
    QVERIFY(bus.start(NotificationDaemon::Server::absent, {}));
    QDBusConnection portalSide = bus.driver();
    FakePortal portal;
    portal.scheme = atStart;
    QVERIFY(portalSide.registerObject(u"/org/freedesktop/portal/desktop"_s, &portal, QDBusConnection::ExportAllSlots));
    QVERIFY(portalSide.registerService(u"org.freedesktop.portal.Desktop"_s));

    QTemporaryDir dir;
    Theme theme(std::make_shared<QSettings>(dir.filePath(u"Tovrin.ini"_s), QSettings::IniFormat));
    theme.setChoice(u"teal"_s);
    AppearanceWatcher watcher(bus.connectClient());
    connect(&watcher, &AppearanceWatcher::darkChanged, &theme, &Theme::setDark);
    QFETCH(bool, darkAtStart);
    QTRY_COMPARE_WITH_TIMEOUT(theme.dark(), darkAtStart, 10'000);

    // The desktop switches while the window is open.
    QDBusMessage changed = QDBusMessage::createSignal(u"/org/freedesktop/portal/desktop"_s,
                                                      u"org.freedesktop.portal.Settings"_s, u"SettingChanged"_s);
    changed << u"org.freedesktop.appearance"_s << u"color-scheme"_s
            << QVariant::fromValue(QDBusVariant(darkAtStart ? 2u : 1u));
    QVERIFY(portalSide.send(changed));
    QTRY_COMPARE_WITH_TIMEOUT(theme.dark(), !darkAtStart, 10'000);
    QCOMPARE(theme.background().name(), darkAtStart ? u"#edf5f2"_s : u"#17272a"_s);
}

QTEST_GUILESS_MAIN(TestAppearance)
#include "tst_appearance.moc"
