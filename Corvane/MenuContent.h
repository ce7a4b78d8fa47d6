#pragma once

#include "PreviewState.h"
#include "Theme.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPalette>
#include <QPixmap>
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
    // `themeChoice` gives the colour theme the user chose in the window, for
    // the rows' icons; without it they take the first theme's colours.
    MenuContent(AppStore *store, std::function<void()> showWindow, std::function<ThemeChoice()> themeChoice = {},
                QObject *parent = nullptr);

    [[nodiscard]] QMenu *menu() const { return m_menu.get(); }
    void rebuild();

    // A pull request's row icon on a menu drawn with `palette`: its state's
    // symbol in the state's colour, as the cards show it, resolved for a
    // light or a dark menu; states without a colour of their own take the
    // menu's text colour.
    static QIcon rowIcon(PreviewState state, ThemeChoice theme, const QPalette &palette);

private:
    // The menu's palette and the chosen theme may have changed since the
    // rows were made (the desktop's light or dark mode, a choice in the
    // window): their icons are drawn again before the menu shows.
    void colourRows();

    QPointer<AppStore> m_store;
    std::function<void()> m_showWindow;
    std::function<ThemeChoice()> m_themeChoice;
    std::unique_ptr<QMenu> m_menu;
};
