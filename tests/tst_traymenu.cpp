#include "MenuContent.h"
#include "TrayItem.h"
#include "support/StoreFixture.h"
#include "support/TaskRunner.h"

#include <QApplication>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;
using namespace StoreFixture;
using TestSupport::runTask;

namespace {

QStringList texts(const QMenu &menu)
{
    QStringList result;
    for (const QAction *action : menu.actions())
        result.append(action->isSeparator() ? u"—"_s : action->text());
    return result;
}

QAction *actionNamed(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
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
    const QImage image = icon.pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32);
    int solid = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 128)
                continue;
            solid += pixel.alpha() == 255 ? 1 : 0;
            const int off = std::max({std::abs(pixel.red() - color.red()), std::abs(pixel.green() - color.green()),
                                      std::abs(pixel.blue() - color.blue())});
            if (off > (pixel.alpha() == 255 ? 0 : 3)) {
                why = u"pixel %1,%2 is %3, not %4"_s.arg(x).arg(y).arg(pixel.name(QColor::HexArgb), color.name());
                return false;
            }
        }
    }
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
};

void TestTrayMenu::demoMode()
{
    Home home;
    const auto store = home.store({u"--demo"_s});
    int shown = 0;
    MenuContent content(store.get(), [&shown] { ++shown; });
    const QMenu &menu = *content.menu();

    QCOMPARE(texts(menu), (QStringList{u"Sample previews"_s, u"#131 · View build"_s, u"#128 · Open preview"_s,
                                       u"#126 · View failed build"_s, u"—"_s, u"Open Tovrin"_s, u"Refresh"_s,
                                       u"Add PR…"_s, u"Settings…"_s, u"—"_s, u"Quit Tovrin"_s}));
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
    QCOMPARE(shown, 2);
    QVERIFY(store->settingsVisible());
    actionNamed(menu, u"Open Tovrin"_s)->trigger();
    QCOMPARE(shown, 3);
}

void TestTrayMenu::firstEightPullRequests()
{
    Home home;
    QList<Pull> pulls;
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
    for (int number = 12; number > 4; --number)
        expected.append(u"#%1 · View build"_s.arg(number));
    expected +=
        QStringList{u"—"_s, u"Open Tovrin"_s, u"Refresh"_s, u"Add PR…"_s, u"Settings…"_s, u"—"_s, u"Quit Tovrin"_s};
    QCOMPARE(texts(menu), expected);
    QVERIFY(actionNamed(menu, u"Refresh"_s)->isEnabled());
    QVERIFY(actionNamed(menu, u"Add PR…"_s)->isEnabled());

    actionNamed(menu, u"#12 · View build"_s)->trigger();
    QCOMPARE(home.desktop->opened, QList<QUrl>{QUrl(store->pullRequests().front().actionURL)});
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
    QCOMPARE(texts(*content.menu()).mid(0, 2), (QStringList{u"Tovrin"_s, u"No matching pull requests"_s}));

    home.github().failSearch().apply();
    runTask(store->refresh());
    QCOMPARE(texts(*content.menu()).mid(0, 3),
             (QStringList{u"Tovrin"_s, u"GitHub connection needs attention"_s, u"—"_s}));
}

void TestTrayMenu::toolTipAndBadge()
{
    QCOMPARE(TrayItem::toolTip(0), u"Tovrin"_s);
    QCOMPARE(TrayItem::toolTip(3), u"Tovrin · 3 ready"_s);
    const QImage none = TrayItem::iconFor(0).pixmap(32).toImage();
    const QImage three = TrayItem::iconFor(3).pixmap(32).toImage();
    QVERIFY(!none.isNull());
    QVERIFY(none != three);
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
    for (const auto &[state, light, dark] : states) {
        QTest::addRow("%s, light menu", qPrintable(state.rawValue())) << state << green << false << light;
        QTest::addRow("%s, dark menu", qPrintable(state.rawValue())) << state << green << true << dark;
    }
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
    ThemeChoice chosen = ThemeChoice::green;
    MenuContent content(
        store.get(), [] {}, [&chosen] { return chosen; });
    QMenu &menu = *content.menu();
    const auto ready = [&menu] { return actionNamed(menu, u"#128 · Open preview"_s)->icon(); };
    QString why;
    menu.setPalette(menuPalette(false));
    content.rebuild();
    QVERIFY2(drawnIn(ready(), QColor(0x43, 0x67, 0x48), why), qPrintable(why));

    // The desktop turns dark and the user picks another theme in the
    // window: the rows follow when the menu is next opened.
    menu.setPalette(menuPalette(true));
    chosen = ThemeChoice::teal;
    emit menu.aboutToShow();
    QVERIFY2(drawnIn(ready(), QColor(0x96, 0xd1, 0xcd), why), qPrintable(why));
    QVERIFY2(drawnIn(actionNamed(menu, u"#126 · View failed build"_s)->icon(), QColor(0xe6, 0xa2, 0x95), why),
             qPrintable(why));
}

QTEST_MAIN(TestTrayMenu)
#include "tst_traymenu.moc"
