#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

// Whether the desktop is in dark mode: the desktop portal's colour-scheme
// setting, followed live; where no portal answers, the lightness of the
// application palette's window colour. The tray program, on the bus all day,
// watches it and hands it to the window with the store's state.
class AppearanceWatcher : public QObject
{
    Q_OBJECT

public:
    explicit AppearanceWatcher(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    [[nodiscard]] bool dark() const { return m_dark; }
    // What the application palette alone says, before any portal answers.
    [[nodiscard]] static bool paletteIsDark();

signals:
    void darkChanged(bool dark);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void readPortal();
    void applyScheme(uint scheme);
    void applyPalette();
    void setDark(bool dark);

    QDBusConnection m_bus;
    bool m_dark = false;
    bool m_portalAnswered = false;
    bool m_changeSeen = false;
};
