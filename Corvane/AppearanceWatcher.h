#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

class Theme;

// Tells the theme whether the desktop is in dark mode: the desktop portal's
// colour-scheme setting, followed live; where no portal answers, the
// lightness of the application palette's window colour.
class AppearanceWatcher : public QObject
{
    Q_OBJECT

public:
    explicit AppearanceWatcher(Theme *theme, QDBusConnection bus = QDBusConnection::sessionBus(),
                               QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void readPortal();
    void applyScheme(uint scheme);
    void applyPalette();

    Theme *m_theme;
    QDBusConnection m_bus;
    bool m_portalAnswered = false;
    bool m_changeSeen = false;
};
