/*
 * Checks the tray menu by reading its actions and triggering them, with a real store behind it and
 * the far ends supplied by the fixture. A test usually sets what GitHub will answer, applies it,
 * makes the store, hangs a MenuContent on it and runs a refresh; the menu then follows the store.
 * The callback given to MenuContent stands for bringing up the window, and links land in the
 * fixture's record of opened URLs, so a test can tell which of the two a row did. The last test
 * keeps the menu open during a pass and compares actions as objects.
 */
#include "MenuContent.h"
#include "TrayItem.h"
#include "support/StoreFixture.h"
#include "support/TaskRunner.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace StoreFixture;
using TestSupport::runTask;

// Lets lists of pull requests be columns of a test table.
Q_DECLARE_METATYPE(StoreFixture::Pull)

namespace {

QStringList texts(const QMenu &menu)
{
    QStringList result;
    // A divider has no text of its own, so it is written as a dash; one list comparison then
    // covers order, wording and dividers together.
    for (const QAction *action : menu.actions())
        result.append(action->isSeparator() ? u"—"_s : action->text());
    return result;
}

// Gives the first action whose text matches exactly, ellipsis character included, and null when
// there is none.
QAction *actionNamed(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The rows that name pull requests, the only ones that carry a state.
QList<QAction *> pullRequestRows(const QMenu &menu)
{
    QList<QAction *> rows;
    for (QAction *action : menu.actions()) {
        // The heading, the status lines and the fixed commands carry no data, so a valid value
        // marks a pull request's row.
        if (action->data().isValid())
            rows.append(action);
    }
    return rows;
}

// What the keyboard has reached in a shown menu.
QString activeText(const QMenu &menu)
{
    return menu.activeAction() ? menu.activeAction()->text() : u"(nothing)"_s;
}

// Pull requests in `outcome`, opened on the day of the month their number
// gives, so that the store lists them highest number first.
QList<Pull> pulls(const QList<int> &numbers, const QString &outcome = u"building"_s)
{
    QList<Pull> result;
    // The number is padded to two digits, so 7 gives 2024-05-07 and 12 gives 2024-05-12. It has to
    // lie between 1 and 31 to make a real date.
    for (const int number : numbers)
        result.append(Pull{.number = number,
                           .outcome = outcome,
                           .createdAt = u"2024-05-%1T12:00:00Z"_s.arg(number, 2, 10, QChar(u'0'))});
    return result;
}

// A light menu and a dark one, as desktop styles draw them.
QPalette menuPalette(bool dark)
{
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(0x2a, 0x2e, 0x32) : QColor(0xef, 0xf0, 0xf1));
    palette.setColor(QPalette::WindowText, dark ? QColor(0xfc, 0xfc, 0xfc) : QColor(0x23, 0x26, 0x29));
    return palette;
}

// Whether an icon is drawn in `color` alone: some of it solid, and every
// pixel that shows at all that colour (edges partly transparent).
bool drawnIn(const QIcon &icon, const QColor &color, QString &why)
{
    // This format stores colour apart from alpha, so a half-transparent edge pixel can be compared
    // with the plain colour directly.
    const QImage image = icon.pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32);
    int solid = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Fainter pixels are left out: a colour recovered from a small alpha is too coarse to
            // judge.
            if (pixel.alpha() < 128)
                continue;
            solid += pixel.alpha() == 255 ? 1 : 0;
            // The largest difference over the three channels decides, so a pixel wrong in blue
            // alone is still caught.
            const int off = std::max({std::abs(pixel.red() - color.red()), std::abs(pixel.green() - color.green()),
                                      std::abs(pixel.blue() - color.blue())});
            // A solid pixel has to match exactly; a partly transparent one may be off by up to 3
            // in a channel, which leaves room for rounding when alpha is multiplied in and divided
            // out again.
            if (off > (pixel.alpha() == 255 ? 0 : 3)) {
                why = u"pixel %1,%2 is %3, not %4"_s.arg(x).arg(y).arg(pixel.name(QColor::HexArgb), color.name());
                return false;
            }
        }
    }
    // Reaching this point means no pixel had a wrong colour, so the one failure left is an icon
    // with nothing solid in it. An empty image ends here too, with a count of 0.
    why = u"nothing solid drawn"_s;
    return solid > 0;
}

} // namespace

class TestTrayMenu : public QObject
{
    Q_OBJECT

private slots:
    void demoMode();
    void firstEightPullRequests();
    void statusLines();
    void toolTipAndBadge();
    void titleMarkupStaysOutOfTheMenu();
    void rowIconsShowOnTheirMenu_data();
    void rowIconsShowOnTheirMenu();
    void rowIconsFollowTheMenuAndTheTheme();
    void anOpenMenuKeepsItsPlaceThroughAPass_data();
    void anOpenMenuKeepsItsPlaceThroughAPass();
};

void TestTrayMenu::demoMode()
{
    Home home;
    const auto store = home.store({u"--demo"_s});
    // Counts how often the menu asks for the window; the lambda holds it by reference, so it has
    // to outlive the content.
    int shown = 0;
    MenuContent content(store.get(), [&shown] { ++shown; });
    const QMenu &menu = *content.menu();

    QCOMPARE(texts(menu), (QStringList{u"Sample previews"_s, u"#131 · View build"_s, u"#128 · Open preview"_s,
                                       u"#126 · View failed build"_s, u"—"_s, u"Open Tovrin"_s, u"Refresh"_s,
                                       u"Add PR…"_s, u"Settings…"_s, u"—"_s, u"Quit Tovrin"_s}));
    // The heading is an action like the others and has to be disabled, or it could be chosen.
    QVERIFY(!menu.actions().front()->isEnabled());
    QVERIFY(!actionNamed(menu, u"Refresh"_s)->isEnabled());
    QVERIFY(!actionNamed(menu, u"Add PR…"_s)->isEnabled());
    QVERIFY(actionNamed(menu, u"Settings…"_s)->isEnabled());
    QVERIFY(!actionNamed(menu, u"#128 · Open preview"_s)->icon().isNull());
    QCOMPARE(actionNamed(menu, u"Quit Tovrin"_s)->shortcut(), QKeySequence(u"Ctrl+Q"_s));

    // A sample's link leads nowhere: its row opens the window instead.
    actionNamed(menu, u"#128 · Open preview"_s)->trigger();
    QCOMPARE(shown, 1);
    QVERIFY(home.desktop->opened.isEmpty());

    actionNamed(menu, u"Settings…"_s)->trigger();
    // Settings does two things: it brings the window up and marks the settings as visible in the
    // store. "Open Tovrin" just brings the window up.
    QCOMPARE(shown, 2);
    QVERIFY(store->settingsVisible());
    actionNamed(menu, u"Open Tovrin"_s)->trigger();
    QCOMPARE(shown, 3);
}

void TestTrayMenu::firstEightPullRequests()
{
    Home home;
    QList<Pull> pulls;
    // Twelve are more than the menu has room for, and the dates rise with the numbers, so the
    // newest is #12.
    for (int number = 1; number <= 12; ++number)
        pulls.append(Pull{.number = number,
                          .outcome = u"building"_s,
                          .createdAt = u"2024-05-%1T12:00:00Z"_s.arg(QString::number(number).rightJustified(2, u'0'))});
    home.github().search(pulls).apply();
    const auto store = home.store();
    int shown = 0;
    MenuContent content(store.get(), [&shown] { ++shown; });
    runTask(store->refresh());
    const QMenu &menu = *content.menu();

    QStringList expected{u"Tovrin"_s};
    // Runs from 12 down to 5, the newest eight; #4 to #1 are left out.
    for (int number = 12; number > 4; --number)
        expected.append(u"#%1 · View build"_s.arg(number));
    expected +=
        QStringList{u"—"_s, u"Open Tovrin"_s, u"Refresh"_s, u"Add PR…"_s, u"Settings…"_s, u"—"_s, u"Quit Tovrin"_s};
    QCOMPARE(texts(menu), expected);
    QVERIFY(actionNamed(menu, u"Refresh"_s)->isEnabled());
    QVERIFY(actionNamed(menu, u"Add PR…"_s)->isEnabled());

    actionNamed(menu, u"#12 · View build"_s)->trigger();
    QCOMPARE(home.desktop->opened, QList<QUrl>{QUrl(store->pullRequests().front().actionURL)});
    // A real pull request's link goes to the desktop and leaves the window alone, unlike the
    // sample row in demo mode.
    QCOMPARE(shown, 0);

    actionNamed(menu, u"Add PR…"_s)->trigger();
    QVERIFY(store->addPRVisible());
    QCOMPARE(shown, 1);

    // While a pass runs the menu says so by disabling what would collide.
    home.github().search(pulls).delay(0.3).apply();
    auto pass = store->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(store->refreshing(), 10'000);
    QVERIFY(!actionNamed(*content.menu(), u"Refresh"_s)->isEnabled());
    QVERIFY(!actionNamed(*content.menu(), u"Add PR…"_s)->isEnabled());
    // Moving the task in here runs the pass to its end, so what follows sees the menu as it is
    // afterwards.
    runTask(std::move(pass));
    QVERIFY(actionNamed(*content.menu(), u"Refresh"_s)->isEnabled());
}

void TestTrayMenu::statusLines()
{
    Home home;
    home.github().search({}).apply();
    const auto store = home.store();
    MenuContent content(store.get(), [] {});
    runTask(store->refresh());
    // A search that succeeds with no results gets its own line, so an empty list can't be mistaken
    // for a lost connection.
    QCOMPARE(texts(*content.menu()).mid(0, 2), (QStringList{u"Tovrin"_s, u"No matching pull requests"_s}));

    home.github().failSearch().apply();
    runTask(store->refresh());
    // Taking three entries includes the divider, which shows that the warning stands alone and the
    // "no matching" line is gone.
    QCOMPARE(texts(*content.menu()).mid(0, 3),
             (QStringList{u"Tovrin"_s, u"GitHub connection needs attention"_s, u"—"_s}));
}

void TestTrayMenu::toolTipAndBadge()
{
    // With nothing ready the count is dropped altogether; the tooltip never says "0 ready".
    QCOMPARE(TrayItem::toolTip(0), u"Tovrin"_s);
    QCOMPARE(TrayItem::toolTip(3), u"Tovrin · 3 ready"_s);
    const QImage none = TrayItem::iconFor(0).pixmap(32).toImage();
    const QImage three = TrayItem::iconFor(3).pixmap(32).toImage();
    QVERIFY(!none.isNull());
    QVERIFY(none != three);
    // Drawing the same icon twice gives the same pixels, so the difference above comes from the
    // count and not from the drawing.
    QCOMPARE(TrayItem::iconFor(0).pixmap(32).toImage(), none);
}

void TestTrayMenu::titleMarkupStaysOutOfTheMenu()
{
    // A title that rich text would draw as an image, fetched, and bold words.
    const QString markup = u"<img src=\"http://127.0.0.1:9/x\">Fix <b>footer</b>"_s;
    Home home;
    home.github().search({{.number = 7, .outcome = u"building"_s, .title = markup}}).apply();
    const auto store = home.store();
    MenuContent content(store.get(), [] {});
    runTask(store->refresh());
    QCOMPARE(store->pullRequests().size(), 1);
    // The store keeps the title as GitHub sent it, so the menu can't count on it having been
    // cleaned up earlier.
    QCOMPARE(store->pullRequests().front().title, markup);

    // Its row names it by number and action; nothing in the menu, tooltips
    // included, is anything a widget would take for markup.
    QVERIFY(texts(*content.menu()).contains(u"#7 · View build"_s));
    for (const QAction *action : content.menu()->actions())
        QVERIFY2(!Qt::mightBeRichText(action->text()) && !Qt::mightBeRichText(action->toolTip()),
                 qPrintable(action->text()));
}

void TestTrayMenu::rowIconsShowOnTheirMenu_data()
{
    QTest::addColumn<PreviewState>("state");
    QTest::addColumn<ThemeChoice>("theme");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("color");

    // As the cards colour their badges; the states the cards leave plain
    // take the menu's own text colour.
    const QColor lightText(0x23, 0x26, 0x29);
    const QColor darkText(0xfc, 0xfc, 0xfc);
    const ThemeChoice green = ThemeChoice::green;
    // The expected colours are written out, not taken from Theme, so the test doesn't agree with
    // the code by sharing its values.
    const struct {
        PreviewState state;
        QColor light;
        QColor dark;
    } states[] = {
        {PreviewState::ready, QColor(0x43, 0x67, 0x48), QColor(0xa8, 0xc9, 0x95)},
        {PreviewState::building, QColor(0x52, 0x6d, 0x77), QColor(0xad, 0xc9, 0xca)},
        {PreviewState::failed, QColor(0xa7, 0x4f, 0x3f), QColor(0xe6, 0xa2, 0x95)},
        {PreviewState::unverified, QColor(0x8c, 0x65, 0x2b), QColor(0xd8, 0xbb, 0x82)},
        {PreviewState::unavailable, QColor(0x8c, 0x65, 0x2b), QColor(0xd8, 0xbb, 0x82)},
        {PreviewState::waiting, lightText, darkText},
        {PreviewState::draft, lightText, darkText},
        {PreviewState::closed, lightText, darkText},
    };
    // Eight states, each on a light and a dark menu, make sixteen rows; the purple one below is
    // the seventeenth.
    for (const auto &[state, light, dark] : states) {
        QTest::addRow("%s, light menu", qPrintable(state.rawValue())) << state << green << false << light;
        QTest::addRow("%s, dark menu", qPrintable(state.rawValue())) << state << green << true << dark;
    }
    // Ready is drawn in the theme's accent, so another theme has to change it: #d1ace6 is the
    // accent the purple theme has in the dark.
    QTest::newRow("ready, purple theme, dark menu")
        << PreviewState(PreviewState::ready) << ThemeChoice(ThemeChoice::purple) << true << QColor(0xd1, 0xac, 0xe6);
}

void TestTrayMenu::rowIconsShowOnTheirMenu()
{
    QFETCH(PreviewState, state);
    QFETCH(ThemeChoice, theme);
    QFETCH(bool, dark);
    QFETCH(QColor, color);
    QString why;
    QVERIFY2(drawnIn(MenuContent::rowIcon(state, theme, menuPalette(dark)), color, why), qPrintable(why));
}

void TestTrayMenu::rowIconsFollowTheMenuAndTheTheme()
{
    Home home;
    const auto store = home.store({u"--demo"_s});
    // The content is handed a function to ask and not a value, so assigning to this variable later
    // is all it takes to change the theme.
    ThemeChoice chosen = ThemeChoice::green;
    MenuContent content(
        store.get(), [] {}, [&chosen] { return chosen; });
    QMenu &menu = *content.menu();
    // Looks the action up again on each call, so the icon is the current one even if a rebuild has
    // replaced the action.
    const auto ready = [&menu] { return actionNamed(menu, u"#128 · Open preview"_s)->icon(); };
    QString why;
    menu.setPalette(menuPalette(false));
    // The palette was set after the content was made, so the rows have to be drawn again to take
    // it up.
    content.rebuild();
    QVERIFY2(drawnIn(ready(), QColor(0x43, 0x67, 0x48), why), qPrintable(why));

    // The desktop turns dark and the user picks another theme in the
    // window: the rows follow when the menu is next opened.
    menu.setPalette(menuPalette(true));
    chosen = ThemeChoice::teal;
    // Sends the signal QMenu gives just before it opens, so no menu has to appear on screen.
    // Nothing else here tells the content of the new palette or theme.
    emit menu.aboutToShow();
    QVERIFY2(drawnIn(ready(), QColor(0x96, 0xd1, 0xcd), why), qPrintable(why));
    // The failed row follows the dark menu but not the theme: #e6a295 is also its colour on a dark
    // menu under green.
    QVERIFY2(drawnIn(actionNamed(menu, u"#126 · View failed build"_s)->icon(), QColor(0xe6, 0xa2, 0x95), why),
             qPrintable(why));
}

void TestTrayMenu::anOpenMenuKeepsItsPlaceThroughAPass_data()
{
    QTest::addColumn<QList<Pull>>("before");
    QTest::addColumn<QList<Pull>>("after");
    QTest::addColumn<bool>("fails"); // the second pass's search
    QTest::addColumn<QStringList>("top"); // the menu above its first divider after that pass

    // Listed in full so that the cut to eight rows is the menu's doing: of these, #12 to #5 are
    // expected.
    const QList<int> twelve{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    QTest::newRow("same rows") << pulls({3, 2, 1}) << pulls({3, 2, 1}) << false
                               << QStringList{u"Tovrin"_s, u"#3 · View build"_s, u"#2 · View build"_s,
                                              u"#1 · View build"_s};
    // #1 becomes ready but stays below #2, so its row has to change its text where it stands.
    QTest::newRow("a row turns ready") << pulls({2, 1}) << pulls({2}) + pulls({1}, u"ready"_s) << false
                                       << QStringList{u"Tovrin"_s, u"#2 · View build"_s, u"#1 · Open preview"_s};
    QTest::newRow("rows added") << pulls({1}) << pulls({3, 2, 1}) << false
                                << QStringList{u"Tovrin"_s, u"#3 · View build"_s, u"#2 · View build"_s,
                                               u"#1 · View build"_s};
    QTest::newRow("rows removed") << pulls({3, 2, 1}) << pulls({1}) << false
                                  << QStringList{u"Tovrin"_s, u"#1 · View build"_s};
    QTest::newRow("two, then twelve") << pulls({2, 1}) << pulls(twelve) << false
                                      << QStringList{
                                             u"Tovrin"_s,           u"#12 · View build"_s, u"#11 · View build"_s,
                                             u"#10 · View build"_s, u"#9 · View build"_s,  u"#8 · View build"_s,
                                             u"#7 · View build"_s,  u"#6 · View build"_s,  u"#5 · View build"_s};
    QTest::newRow("list emptied") << pulls({2, 1}) << QList<Pull>{} << false
                                  << QStringList{u"Tovrin"_s, u"No matching pull requests"_s};
    QTest::newRow("list filled") << QList<Pull>{} << pulls({2, 1}) << false
                                 << QStringList{u"Tovrin"_s, u"#2 · View build"_s, u"#1 · View build"_s};
    // The second list is not used when the search fails; the rows give way to the warning even
    // though the earlier pass had found two.
    QTest::newRow("connection fails") << pulls({2, 1}) << QList<Pull>{} << true
                                      << QStringList{u"Tovrin"_s, u"GitHub connection needs attention"_s};
}

void TestTrayMenu::anOpenMenuKeepsItsPlaceThroughAPass()
{
    QFETCH(QList<Pull>, before);
    QFETCH(QList<Pull>, after);
    QFETCH(bool, fails);
    QFETCH(QStringList, top);

    Home home;
    home.github().search(before).apply();
    const auto store = home.store();
    MenuContent content(store.get(), [] {});
    runTask(store->refresh());
    QMenu &menu = *content.menu();
    // The actions are kept as pointers and their texts as copies: a row put back with the same
    // wording shows up in the first, a row reworded in place in the second.
    const QList<QAction *> actionsBefore = menu.actions();
    const QStringList textsBefore = texts(menu);
    const QList<QAction *> rowsBefore = pullRequestRows(menu);

    // The user has opened the menu and gone down to "Settings…" with the
    // arrow keys when the next pass starts.
    menu.popup(QPoint(100, 100));
    // popup() returns at once, so this waits until the menu is really on screen before the
    // keyboard's place in it is set.
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QAction *settings = actionNamed(menu, u"Settings…"_s);
    menu.setActiveAction(settings);
    // (Showing the menu draws its rows' icons afresh; what the pass changes
    // is counted from here.)
    std::vector<std::unique_ptr<QSignalSpy>> changes;
    for (QAction *action : actionsBefore)
        changes.push_back(std::make_unique<QSignalSpy>(action, &QAction::changed));
    if (fails)
        home.github().failSearch().delaySearch(0.3).apply();
    else
        home.github().search(after).delaySearch(0.3).apply();
    auto pass = store->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(store->refreshing(), 10'000);
    QVERIFY(!actionNamed(menu, u"Refresh"_s)->isEnabled());
    // (Actions are compared as objects, not printed: a replaced one is gone.)
    QVERIFY2(menu.actions() == actionsBefore, "the pass started by replacing the menu's actions");
    QCOMPARE(activeText(menu), u"Settings…"_s);
    runTask(std::move(pass));
    QVERIFY(actionNamed(menu, u"Refresh"_s)->isEnabled());

    const QStringList bottom{u"—"_s,         u"Open Tovrin"_s, u"Refresh"_s,    u"Add PR…"_s,
                             u"Settings…"_s, u"—"_s,           u"Quit Tovrin"_s};
    QCOMPARE(texts(menu), top + bottom);
    QCOMPARE(activeText(menu), u"Settings…"_s);
    QVERIFY(menu.activeAction() == settings);
    // The step down skips the divider and lands on Quit, so the highlight is a place the keyboard
    // can go on from and not just a leftover pointer.
    QTest::keyClick(&menu, Qt::Key_Down);
    QCOMPARE(activeText(menu), u"Quit Tovrin"_s);

    // Only the rows that came or went are new; the rest are the same
    // actions, and those that read as before were not touched at all.
    const QList<QAction *> actionsAfter = menu.actions();
    QVERIFY(actionsAfter.front() == actionsBefore.front());
    // The last seven entries, from the divider to Quit, have to be the same objects as before,
    // however many rows came or went above them.
    QVERIFY(actionsAfter.sliced(actionsAfter.size() - bottom.size())
            == actionsBefore.sliced(actionsBefore.size() - bottom.size()));
    const QList<QAction *> rowsAfter = pullRequestRows(menu);
    // Rows are reused by position from the top, not by pull request. From two to twelve, kept is
    // 2: the action that read #2 now reads #12, the one that read #1 reads #11, and six more are
    // new. When the list is filled or emptied kept is 0.
    const qsizetype kept = std::min(rowsBefore.size(), rowsAfter.size());
    QVERIFY(rowsAfter.sliced(0, kept) == rowsBefore.sliced(0, kept));
    // (The pass itself turns "Refresh" and "Add PR…" off and on again.)
    const QList<QAction *> toggled{actionNamed(menu, u"Refresh"_s), actionNamed(menu, u"Add PR…"_s)};
    for (qsizetype i = 0; i < actionsBefore.size(); ++i) {
        QAction *action = actionsBefore.at(i);
        // The lookup by pointer has to come first: an action the pass removed may be destroyed,
        // and asking it for its text would read freed memory. An action that now reads differently
        // was rightly changed, so it is passed over.
        if (actionsAfter.contains(action) && action->text() == textsBefore.at(i) && !toggled.contains(action))
            QVERIFY2(changes.at(i)->isEmpty(), qPrintable(textsBefore.at(i)));
    }

    // Each row leads where the pull request it now shows does.
    QList<QUrl> links;
    // Cut to the same limit as the menu, so with twelve pull requests there are eight links to
    // compare with eight rows.
    for (const WatchedPR &pr : store->pullRequests().mid(0, MenuContent::maximumRows))
        links.append(QUrl(pr.actionURL));
    // A reused row has to drop its old link: the action that used to open #2 must now open #12.
    // With no rows both lists are empty.
    for (QAction *row : rowsAfter)
        row->trigger();
    QCOMPARE(home.desktop->opened, links);
    menu.hide();
}

// Menus and pixmaps need a full QApplication, so the variant without a GUI won't do here.
QTEST_MAIN(TestTrayMenu)
#include "tst_traymenu.moc"
