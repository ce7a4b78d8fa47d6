#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class AppStore;

// The tray item's menu, rebuilt from the store whenever what it shows
// changes: a heading, a status line, the first eight pull requests, and the
// window, refresh, add, settings and quit entries.
class MenuContent : public QObject
{
    Q_OBJECT

public:
    // How many pull requests the menu lists; the rest are in the window.
    static constexpr int maximumRows = 8;

    // `showWindow` opens the window and brings it to the front.
    MenuContent(AppStore *store, std::function<void()> showWindow, QObject *parent = nullptr);

    [[nodiscard]] QMenu *menu() const { return m_menu.get(); }
    void rebuild();

private:
    QPointer<AppStore> m_store;
    std::function<void()> m_showWindow;
    std::unique_ptr<QMenu> m_menu;
};
