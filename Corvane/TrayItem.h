#pragma once

#include <QObject>
#include <QSystemTrayIcon>

#include <functional>

class AppStore;
class MenuContent;

// The tray item: the branch icon with the ready count drawn on it as a
// badge, a tooltip that repeats the count, the menu, and a click that opens
// the window.
class TrayItem : public QObject
{
    Q_OBJECT

public:
    TrayItem(AppStore *store, MenuContent *menu, std::function<void()> showWindow, QObject *parent = nullptr);

    [[nodiscard]] QSystemTrayIcon &icon() { return m_icon; }
    // The tooltip for a ready count: "Tovrin" or "Tovrin · N ready".
    static QString toolTip(int readyCount);
    // The branch icon with `readyCount` drawn on it (nothing when zero).
    static QIcon iconFor(int readyCount);

private:
    void update();

    AppStore *m_store;
    QSystemTrayIcon m_icon;
    std::function<void()> m_showWindow;
};
