#pragma once

#include <QDBusServiceWatcher>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// The desktop's tray host, which shows tray items on its panel. Qt looks for
// one on the session bus as the first tray item is made, and never again:
// made before the panel has started, as at login, the item would never show.
// So the item is made once a host is there, or once `patience` has passed
// without one, when Qt's own fallback (the older X11 tray) may still serve.
class TrayHost : public QObject
{
    Q_OBJECT

public:
    explicit TrayHost(std::chrono::milliseconds patience, QObject *parent = nullptr);

    // Calls `then` once, when a host is there or patience has run out; as
    // soon as the bus answers if a host is there already. The first request
    // stands: later ones, while it waits, are dropped.
    void whenReady(std::function<void()> then);

private slots:
    void check();

private:
    void settle();

    QDBusServiceWatcher m_watcher;
    QTimer m_patience;
    std::function<void()> m_then;
};
