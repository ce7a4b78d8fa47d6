#pragma once

#include "PreviewState.h"
#include "Theme.h"

#include <QIcon>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class AppStore;

// The tray item's menu, kept in line with the store whenever what it shows
// changes: a heading, a status line, the first eight pull requests, and the
// window, refresh, add, settings and quit entries. Every pass changes the
// store at least twice, often while the menu is open; the rows that stay
// keep their actions and take only what changed, so the row the user has
// reached with the keyboard or a screen reader stays where it was, and a
// desktop that draws the menu itself hears of changed rows, not a new menu.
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
    // Brings the menu in line with the store: rows are added or removed only
    // where the status line comes or goes or the number of pull requests
    // changes. The store's changes call it by themselves.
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
    [[nodiscard]] ThemeChoice theme() const;
    void openRow(qsizetype index);

    // A pull request's row and where choosing it leads, which changes with
    // the pull request the row shows.
    struct Row {
        QAction *action = nullptr;
        QString link;
    };

    QPointer<AppStore> m_store;
    std::function<void()> m_showWindow;
    std::function<ThemeChoice()> m_themeChoice;
    std::unique_ptr<QMenu> m_menu;
    QAction *m_heading = nullptr;
    QAction *m_status = nullptr; // in the menu only while it has something to say
    QList<Row> m_rows;
    QAction *m_rowsEnd = nullptr; // the divider below the pull requests
    QAction *m_refresh = nullptr;
    QAction *m_add = nullptr;
};
