// The main window's real QML, driven the way a person would: items found by
// objectName, clicked and typed into, their texts, colours and enabled
// states compared. Runs offscreen with the software scene graph and saves
// the main screens as PNGs in the build folder.

#include "AccessibleEnabledState.h"
#include "AppStore.h"
#include "FixedValues.h"
#include "LaunchFeedback.h"
#include "QmlTypes.h"
#include "StoreConnection.h"
#include "StoreSource.h"
#include "SymbolImages.h"
#include "Theme.h"
#include "support/FakeGh.h"
#include "support/StoreFixture.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRemoteObjectHost>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include <QCoroSignal>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <sys/socket.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Milliseconds a wait may take before the test gives up. It is a ceiling, not a delay: the waits
// go on as soon as their condition holds.
constexpr int patience = 10'000;
// The default name of the completion check, which settingsSheetSavesTrimmed types with spaces
// around it and expects back without them.
const QString checkName = u"Mark Preview Deployments Success"_s;
// The tooltip that the disabled main button of each sample card must carry.
const QString demoTip = u"Sample data; no real preview is connected."_s;

using StoreFixture::Gate;
using StoreFixture::NotificationLog;
using StoreFixture::prURL;
using StoreFixture::Pull;
using StoreFixture::RecordingNotifications;

// Goes from the number to its commit and from the commit to the link, the same two steps for every
// test, so no preview address is written out by hand.
QString previewFor(int number)
{
    return StoreFixture::previewFor(StoreFixture::shaFor(number));
}

// Rules for tools/fake-gh: a search result and the pull requests it knows.
QJsonArray rules(const QList<Pull> &found, const QList<Pull> &known = {}, double searchDelay = 0, qint64 total = -1,
                 double viewDelay = 0)
{
    // `found` is what a search returns; `known` can be looked up by link though no search returns
    // it, as a pull request added by hand needs. `total` lets a search claim more results than it
    // hands over: 40 with one pull request brings up the notice in scrollAreaFollowsStore. The two
    // delays hold the store in its busy states long enough to be looked at.
    return StoreFixture::GitHub().search(found, total).knowAll(known).delaySearch(searchDelay).delay(viewDelay).rules();
}

// Installed with setRules before a pass, this leads the store to its error state; a later setRules
// with working rules leads it out again.
QJsonArray failingSearch()
{
    return StoreFixture::GitHub().failSearch().rules();
}

using StoreFixture::DesktopLog;
using StoreFixture::RecordingDesktop;

// Types `text` into whatever has the window's keyboard focus.
void typeText(QWindow *window, const QString &text)
{
    // Keys go to the window one at a time, as from a keyboard. The text has to be Latin-1, as
    // links are: toLatin1 turns any other character into 0.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Every item under `root`, visual children and owned objects alike.
void collect(QObject *root, QList<QObject *> &found)
{
    // An item's attached Window names the whole window as its content.
    if (!root || found.contains(root) || root->inherits("QQuickWindowAttached"))
        return;
    // Added before its children are visited, so a cycle, such as a content item leading back to
    // its owner, ends at the check above. Parents also come before their descendants, which makes
    // find() return the outermost match first.
    found.append(root);
    // The visual tree and the ownership tree differ: an item built by a view hangs under its
    // visual parent, while animations and timers are owned objects with no place among the visual
    // children. Both are followed to meet every object once.
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems())
            collect(child, found);
    }
    for (QObject *child : root->children())
        collect(child, found);
    // Popups, menus and windows are not items; what they show hangs on their contentItem property.
    // An object without that property gives an invalid QVariant and is passed over.
    if (const QVariant content = root->property("contentItem"); content.isValid())
        collect(content.value<QObject *>(), found);
}

// Whether `text` (a Text or a Label) lays out every character of
// `literal`: markup taken as markup drops its tags and comes out far
// narrower.
bool laidOutLiterally(const QQuickItem *text, const QString &literal)
{
    // The literal is measured as one line in the item's own font and compared with the item's
    // natural width, with 5 percent allowed for differences in measuring. For "<b>footer</b>"
    // plain layout has to hold 13 characters, while markup would leave the six of "footer".
    const qreal characters = QFontMetricsF(text->property("font").value<QFont>()).horizontalAdvance(literal);
    return text->implicitWidth() >= 0.95 * characters;
}

// What under `root` is moving right now: running animations and timers, by
// class and name.
QStringList running(QObject *root)
{
    // Rebuilt on each call, so that objects made or removed since the last look are taken into
    // account.
    QList<QObject *> all;
    collect(root, all);
    QStringList result;
    for (QObject *object : std::as_const(all)) {
        // Matched by class name, because these Qt Quick classes are not part of the public C++
        // headers. inherits() looks through base classes, so number, rotation and sequential
        // animations all count.
        const bool moves = object->inherits("QQuickAbstractAnimation") || object->inherits("QQmlTimer");
        if (moves && object->property("running").toBool())
            result.append(QString::fromLatin1(object->metaObject()->className()) + u" "_s + object->objectName());
    }
    return result;
}

// Ask this of text items only: an object without a textFormat property yields 0, which is also the
// value of Qt::PlainText.
bool isPlainText(const QObject *text)
{
    return text->property("textFormat").toInt() == Qt::PlainText;
}

// The tray program's side of the window's errands.
class RecordingWindowSession : public WindowSessionSimpleSource
{
public:
    // Only counted here, which makes quitting a harmless errand for a test
    // to send down the link.
    int quits = 0;
    // The window reports here that it has appeared; no test in this class needs to act on it.
    void shown() override {}
    void quit() override { ++quits; }
};

// The user's home for one test: preferences, fake gh, stand-ins, and the
// window loaded from the real QML.
class Session
{
public:
    Session()
    {
        // Until a test sets rules of its own, every gh call ends with exit status 1 and this
        // message, so a pass in such a test ends in an error rather than in results.
        m_gh.answerAll({{u"stderr"_s, u"no scenario"_s}, {u"exit"_s, 1}});
        // Notifications start as a new user's do: not yet allowed.
        notifications->authorized = false;
    }
    // Members are destroyed in reverse order, which would take the folder and the fake gh away
    // while the store still lived. close() lets go of the window, the link and the store before
    // that.
    ~Session() { close(); }

    FakeGh &gh() { return m_gh; }
    // The store and the theme each open this file for themselves. Tests also write it before
    // open() and read it after close(), to act as an earlier or a later run of the program.
    [[nodiscard]] QString preferencesPath() const { return m_dir.filePath(u"Tovrin.ini"_s); }

    // Starts the program's state and opens the window.
    QQuickWindow *open(const QStringList &arguments = {})
    {
        AppStore::Services services{
            .notifications = std::make_unique<RecordingNotifications>(notifications),
            .desktop = std::make_unique<RecordingDesktop>(desktop),
            .client = m_gh.client(),
            .preferences = std::make_unique<QSettings>(preferencesPath(), QSettings::IniFormat),
            .ledgerPath = m_dir.filePath(u"ledger.json"_s),
            // The polling loop waits here for good: each test starts passes itself.
            .sleep = [gate = m_never](std::chrono::milliseconds) -> QCoro::Task<> {
                // Nothing emits this signal, so the wait does not end. The lambda holds its own
                // share of the gate, which keeps it alive for as long as the store can call this.
                co_await qCoro(gate.get(), &Gate::opened);
            },
        };
        // The first entry stands where a program's own name is in its argument list; the test's
        // arguments follow it.
        store = std::make_unique<AppStore>(QStringList{u"tovrin"_s} + arguments, std::move(services));
        theme = std::make_unique<Theme>(std::make_shared<QSettings>(preferencesPath(), QSettings::IniFormat));
        // The views reach the store as the window program does: through its
        // replica, over a local socket.
        source = std::make_unique<StoreSource>(store.get());
        // Two joined socket ends inside one process: the first goes to the host that offers the
        // store, the second to the connection the window uses. The views thus work with replicas
        // over a real stream, as they do between two programs.
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return nullptr;
        // The scheme in this address is none that Remote Objects has a transport for, so the host
        // is told to accept it; the connection itself is handed over below. The empty second
        // address means that no registry is used.
        host = std::make_unique<QRemoteObjectHost>(QUrl(u"tovrin-window:"_s), QUrl(),
                                                   QRemoteObjectHost::AllowExternalRegistration);
        // Both objects have to be offered before the far end connects and asks for them by these
        // names.
        host->enableRemoting(source.get(), u"Store"_s);
        host->enableRemoting(&session, u"Session"_s);
        // The host is the socket's parent, so resetting the host closes this end too.
        auto *hostEnd = new QLocalSocket(host.get());
        hostEnd->setSocketDescriptor(ends[0]);
        host->addHostSideConnection(hostEnd);
        link = std::make_unique<StoreConnection>(ends[1]);
        // The replicas need their first values before the QML binds to them. A link that never
        // becomes ready makes open() return null, which the tests check.
        if (!QTest::qWaitFor([this] { return link->isReady(); }, 10000))
            return nullptr;
        // The types stand for this link's store and list and this theme, so they are registered
        // anew on each open() and before the QML that names them is loaded.
        WatcherApp::registerTypes(link->store(), link->pullRequests(), theme.get());
        engine = std::make_unique<QQmlApplicationEngine>();
        WatcherApp::prepare(*engine);
        engine->load(WatcherApp::windowUrl());
        // load() reports QML errors by leaving no root object, not by a return value.
        if (engine->rootObjects().isEmpty())
            return nullptr;
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        // Waits for the window to be on screen, because mouse clicks and grabbed frames need one
        // that is drawn.
        if (window && !QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }

    // Closes the window and lets go of everything, as quitting would.
    void close()
    {
        // The reverse of open(). The QML goes first, because its bindings read the replicas and
        // the theme; the source goes before the store, to which it holds a plain pointer. Calling
        // this twice does no harm: the second round resets empty pointers.
        engine.reset();
        // The engine owned the window, so the pointer is stale from here on.
        window = nullptr;
        link.reset();
        host.reset();
        source.reset();
        theme.reset();
        store.reset();
    }

    // The first item called `name`, optionally inside `scope`.
    template<typename T = QQuickItem>
    T *find(const QString &name, QObject *scope = nullptr) const
    {
        // Searches the objects as they are at this moment. The list builds and drops cards while
        // it scrolls, so a result kept across a scroll or a refresh may be gone; tests that need
        // to notice that hold it in a QPointer.
        QList<QObject *> all;
        collect(scope ? scope : static_cast<QObject *>(window), all);
        for (QObject *object : all) {
            if (object->objectName() == name) {
                // An object with the right name but another type does not end the search.
                if (auto *typed = qobject_cast<T *>(object))
                    return typed;
            }
        }
        return nullptr;
    }
    // The cards that exist now, from top to bottom. A long list has built only those in or near
    // view, so this can be far fewer than the pull requests in the store.
    [[nodiscard]] QList<QQuickItem *> cards() const
    {
        QList<QObject *> all;
        collect(window, all);
        QList<QQuickItem *> result;
        for (QObject *object : all) {
            if (object->objectName().startsWith(u"card-"_s))
                result.append(qobject_cast<QQuickItem *>(object));
        }
        // The tree lists cards in no promised order, for instance after scrolling back, so their
        // position on screen decides.
        std::sort(result.begin(), result.end(),
                  [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
        return result;
    }
    // A popup is an object, not an item, and is found through ownership. Null means that it has
    // not been built, which sheetsAreBuiltWhenFirstAskedFor relies on.
    [[nodiscard]] QObject *popup(const QString &name) const { return window->findChild<QObject *>(name); }

    // The first item called `name` once the window has built it: what the
    // store asks for reaches the window a few turns later. Null if it never
    // comes.
    template<typename T = QQuickItem>
    T *arrived(const QString &name, QObject *scope = nullptr) const
    {
        T *found = nullptr;
        // The condition stores what it finds, so the item returned is the one that ended the wait.
        return QTest::qWaitFor([&] { return (found = find<T>(name, scope)) != nullptr; }, patience) ? found : nullptr;
    }
    // The sheet called `name` once the window has built it, or null.
    [[nodiscard]] QObject *sheet(const QString &name) const
    {
        return QTest::qWaitFor([&] { return popup(name) != nullptr; }, patience) ? popup(name) : nullptr;
    }
    // The sheet called `name` once it has opened, or null.
    [[nodiscard]] QObject *openedSheet(const QString &name) const
    {
        QObject *found = sheet(name);
        // "opened" turns true only when the opening transition has ended, whereas "visible" is
        // true from its start. Waiting for the former means clicks and measurements meet a sheet
        // at rest.
        return found && QTest::qWaitFor([found] { return found->property("opened").toBool(); }, patience) ? found
                                                                                                          : nullptr;
    }

    // Waits until both ends of the link agree: every call the window has
    // made has reached the store, and every field of the store has reached
    // the window. The link keeps calls in order, so an errand sent now
    // arrives after all the window's earlier ones. Before a check that
    // something did not happen, this is what makes the check mean anything.
    [[nodiscard]] bool caughtUp()
    {
        // The count goes on across close() and open(), so arrival is judged against the value
        // before this call and not against zero.
        const int errandsBefore = session.quits;
        link->session()->quit();
        const QMetaObject &fields = RemoteStoreReplica::staticMetaObject;
        return QTest::qWaitFor(
            [&] {
                // The errand has not arrived yet, so earlier calls may still be under way and the
                // fields are not worth comparing.
                if (session.quits == errandsBefore)
                    return false;
                // Starting at the offset leaves out inherited properties, so the loop covers the
                // fields declared for the store itself. A field added to the store later is
                // compared without a change here.
                for (int index = fields.propertyOffset(); index < fields.propertyCount(); ++index) {
                    const char *name = fields.property(index).name();
                    if (link->store()->property(name) != source->property(name))
                        return false;
                }
                return true;
            },
            patience);
    }

    [[nodiscard]] static QString text(const QObject *item) { return item->property("text").toString(); }
    [[nodiscard]] static bool shown(const QQuickItem *item)
    {
        // Walks up to the root, so an item in a hidden section counts as hidden whatever its own
        // setting. A null pointer comes out as shown, which makes a check that something is not
        // shown fail when the item was not found.
        for (const QQuickItem *at = item; at; at = at->parentItem()) {
            if (!at->isVisible())
                return false;
        }
        return true;
    }

    // Scrolls the card list until `item` is inside the visible area.
    void reveal(QQuickItem *item) const
    {
        auto *flickable = find(u"cards"_s);
        QVERIFY(flickable);
        // Measured in the content's own coordinates, which stay the same however far the list is
        // scrolled.
        const QPointF inContent = item->mapToItem(flickable->property("contentItem").value<QQuickItem *>(), QPointF());
        const auto number = [&](const char *name) { return flickable->property(name).toReal(); };
        // The limits within which contentY may lie. With originY 0, margins of 20, content 1000
        // high and a list 400 high they are -20 and 620: an item at 900 asks for 880 and gets 620.
        // originY is part of the sum because a list view moves it while it estimates cards not yet
        // built.
        const qreal top = number("originY") - number("topMargin");
        const qreal bottom = number("originY") + number("contentHeight") + number("bottomMargin") - flickable->height();
        // The 20 pixels leave a gap above the item. The inner max covers content shorter than the
        // list, where bottom falls below top and std::clamp would be given a reversed range.
        flickable->setProperty("contentY", std::clamp(inContent.y() - 20, top, std::max(top, bottom)));
    }

    // Waits for the next frame, by which layouts have placed every item.
    void settle() const
    {
        // The spy is in place before the frame is asked for, so the frame cannot slip by. update()
        // asks for one even when nothing has changed; without it the wait could run out on a
        // window at rest.
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        window->update();
        QVERIFY(frame.wait(patience));
    }

    // Clicks the point on screen, not the item itself: whatever lies on top, such as a modal
    // sheet, takes the click. readyAlertShowsAndClears makes use of that.
    void click(QQuickItem *item) const
    {
        // A failure here leaves only this helper. The test is marked as failed, but its caller
        // goes on with the next line.
        QVERIFY(item);
        settle();
        // Only what lies inside the card list needs scrolling; the header, the footer and the
        // sheets stay where they are. After scrolling another frame is awaited, since the position
        // is read next.
        if (find(u"cards"_s)->isAncestorOf(item)) {
            reveal(item);
            settle();
        }
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(window, Qt::LeftButton, {}, centre);
    }
    void rightClick(QQuickItem *item) const
    {
        settle();
        reveal(item);
        settle();
        // Ten pixels below the top edge: reveal() brings the top of a card into view, while the
        // middle of a tall one could still lie below the fold.
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, 10)).toPoint();
        QTest::mouseClick(window, Qt::RightButton, {}, at);
    }

    void screenshot(const QString &name) const
    {
        settle();
        const QImage image = window->grabWindow();
        // The folder is a string fixed when the test is built. mkpath succeeds when the folder
        // already exists, and a picture of the same name is overwritten.
        QDir().mkpath(QStringLiteral(TOVRIN_SCREENSHOT_DIR));
        QVERIFY(image.save(QStringLiteral(TOVRIN_SCREENSHOT_DIR) + u"/"_s + name + u".png"_s));
    }

    std::shared_ptr<NotificationLog> notifications = std::make_shared<NotificationLog>();
    std::shared_ptr<DesktopLog> desktop = std::make_shared<DesktopLog>();
    std::unique_ptr<AppStore> store;
    std::unique_ptr<Theme> theme;
    std::unique_ptr<StoreSource> source;
    // Offered to the window by pointer, so it has to outlive the host; close() resets the host
    // while this object stays.
    RecordingWindowSession session;
    std::unique_ptr<QRemoteObjectHost> host;
    std::unique_ptr<StoreConnection> link;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Owned by the engine and only borrowed here; null before open() and after close().
    QQuickWindow *window = nullptr;

private:
    // Holds the preferences and the ledger, and is deleted with its contents at the end, so no
    // test sees another's files.
    QTemporaryDir m_dir;
    FakeGh m_gh;
    std::shared_ptr<Gate> m_never = std::make_shared<Gate>();
};

// The window on pull requests 1 to `count`, at a size that shows about three
// cards, once the first pass has drawn them; null when it did not.
QQuickWindow *openOnCards(Session &session, int count)
{
    // `count` has to be at least 3, since the wait below asks for three built cards. It cannot ask
    // for `count` of them: the list builds only those near the view.
    QList<Pull> pulls;
    for (int number = 1; number <= count; ++number)
        pulls.append(Pull{.number = number});
    session.gh().setRules(rules(pulls));
    QQuickWindow *window = session.open();
    if (!window)
        return nullptr;
    window->resize(730, 560);
    // The window has to be active as well as visible, or key presses and focus would not reach its
    // items.
    if (!QTest::qWaitForWindowActive(window)
        || !QTest::qWaitFor([&session] { return session.cards().size() >= 3 && !session.store->refreshing(); },
                            patience))
        return nullptr;
    session.settle();
    return window;
}

} // namespace

// Tests that need the window each make their own Session with its own folder, so one can be run
// alone. Most follow one pattern: set the rules, open, wait until the first pass is over, act,
// call caughtUp(), then compare.
class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void windowScene();
    void scrollAreaFollowsStore_data();
    void scrollAreaFollowsStore();
    void summaryCounts_data();
    void summaryCounts();
    void demoDisablesActions();
    void assistivePressHonoursEnabled_data();
    void assistivePressHonoursEnabled();
    void busyStoreDisablesActions();
    void hiddenWindowRunsNoAnimation_data();
    void hiddenWindowRunsNoAnimation();
    void sortButtonTogglesOrder();
    void alertsButton_data();
    void alertsButton();
    void emptyCardScope_data();
    void emptyCardScope();
    void shuffleNeverRepeatsAcrossTheSeam();
    void headerHoldsEveryNudge_data();
    void headerHoldsEveryNudge();
    void repositoryShortenedOnlyWhenShort();
    void copyButtonsLineUp();
    void tabRevealsWhatItFocuses();
    void tabFollowsTheCardsAfterScrolling();
    void launchFeedbackWithoutAnXServer();
    void pageKeysScrollTheList();
    void focusStaysOnAControlAsTheListChanges();
    void connectionCardKeepsTheKeyboardFocus();
    void smallestWindowHoldsItsFooter();
    void themePickerRecoloursEverythingAndPersists();
    void followsDesktopAppearance();
    void cardShowsItsRecord();
    void outsideTextIsNeverMarkup();
    void everyTextInTheWindowIsPlain();
    void copyButtonConfirmsForTwoSeconds();
    void tooltipAfterACopySaysSo();
    void tooltipShowsOnFocusFromTheKeyboard();
    void cardsAreBuiltAsTheyScrollIntoView();
    void copyConfirmationStaysWithItsLink();
    void dateLabels_data();
    void dateLabels();
    void clockTimeHasNoSeconds_data();
    void clockTimeHasNoSeconds();
    void contextMenuOnlyForHandAdded();
    void addSheetRules();
    void addSheetShowsErrorsAndClosesOnSuccess();
    void addSheetCannotCloseWhileChecking();
    void addSheetHelpKeepsItsDash();
    void sheetsTakeTheWindowsPalette();
    void startAtLoginSwitch();
    void settingsSheetSavesTrimmed();
    void settingsSheetCancelKeepsStore();
    void settingsSheetKeepsOddInterval();
    void readyAlertShowsAndClears();
    void focusComesBackWhenAPopupCloses_data();
    void focusComesBackWhenAPopupCloses();
    void returnPressesTheFocusedButton_data();
    void returnPressesTheFocusedButton();
    void sheetsAreBuiltWhenFirstAskedFor_data();
    void sheetsAreBuiltWhenFirstAskedFor();
    void activationRefreshesStatusAfterTheFirst();
    // The settings sheet, the theme picker and the sheets as a keyboard,
    // the eye and assistive technology meet them.
    void settingsSheetFitsOrScrolls_data();
    void settingsSheetFitsOrScrolls();
    void intervalChoiceUnderTheKeyboardIsReadable();
    void swatchFocusLooksUnlikeItsSelection();
    void focusRingShowsOnEveryKindOfButton_data();
    void focusRingShowsOnEveryKindOfButton();
    void switchEdgeStandsOutFromItsCard();
    void assistiveTechnologyHearsEnabledAndChecked();
    void sheetsAreNamedDialogs_data();
    void sheetsAreNamedDialogs();
    void sheetsFocusAControlAsTheyOpen_data();
    void sheetsFocusAControlAsTheyOpen();
    void symbolImagesDrawInTheirColour_data();
    void symbolImagesDrawInTheirColour();
    void screenshots();
};

void TestWindow::initTestCase()
{
    // Has to run before the first window exists, as the graphics interface cannot be changed after
    // that.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Dates and times are compared as text, so the machine's own language must not decide them.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Checks the window's fixed properties, then its three shortcuts. Each shortcut is judged by what
// reaches the store or the engine, so the path from the key through the link is covered too.
void TestWindow::windowScene()
{
    Session session;
    QQuickWindow *window = session.open({u"--demo"_s});
    QVERIFY(window);
    QCOMPARE(window->objectName(), u"watcher"_s);
    QCOMPARE(window->title(), u"Tovrin"_s);
    QCOMPARE(window->size(), QSize(730, 710));
    QCOMPARE(window->minimumSize(), QSize(650, 560));
    QCOMPARE(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);

    // Ctrl+, opens the settings; Ctrl+R asks for a refresh; Ctrl+Q quits.
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(session.store->settingsVisible(), patience);
    QObject *settings = session.sheet(u"settingsSheet"_s);
    QVERIFY(settings);
    // Closed through the store, which shows that the sheet follows the store's flag and not only
    // its own buttons.
    session.store->setSettingsVisible(false);
    QTRY_VERIFY_WITH_TIMEOUT(!settings->property("visible").toBool(), patience);

    // Sample mode has refreshing switched off, so it is left before Ctrl+R is tried.
    session.store->setDemo(false);
    session.gh().setRules(rules({{.number = 1}}, {}, 0.3));
    // The spy catches the change even if the refresh is over before the next look at the store.
    QSignalSpy refreshing(session.store.get(), &AppStore::refreshingChanged);
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!refreshing.isEmpty(), patience);
    QTRY_COMPARE_WITH_TIMEOUT(session.store->pullRequests().size(), 1, patience);

    // Ctrl+Q asks the program to quit.
    QSignalSpy quit(qmlEngine(window), &QQmlEngine::quit);
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(quit.count(), 1, patience);
}

// `failure` and `failureAfterCards` end in the same picture, but the second gets there with cards
// already drawn, so it shows that they are taken away. `lookingEmpty` and `clearEmpty` differ in
// whether the first search is still running.
enum class Scenario { demo, failure, failureAfterCards, list, lookingEmpty, clearEmpty, capped };

void TestWindow::scrollAreaFollowsStore_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<bool>("banner");
    QTest::addColumn<bool>("connection");
    QTest::addColumn<int>("cards");
    QTest::addColumn<QString>("empty"); // the empty card's title, or empty when it is hidden
    QTest::addColumn<bool>("notice");

    // Each row says which sections show. The card count also decides the summary row, which must
    // be visible exactly when there are cards.
    QTest::newRow("demo") << Scenario::demo << true << false << 3 << QString() << false;
    QTest::newRow("error") << Scenario::failure << false << true << 0 << QString() << false;
    QTest::newRow("error replaces cards") << Scenario::failureAfterCards << false << true << 0 << QString() << false;
    QTest::newRow("cards") << Scenario::list << false << false << 2 << QString() << false;
    QTest::newRow("looking") << Scenario::lookingEmpty << false << false << 0 << u"Looking for your previews…"_s
                             << false;
    QTest::newRow("all clear") << Scenario::clearEmpty << false << false << 0 << u"All clear for now"_s << false;
    // The search returns one pull request but claims 40, and the notice accounts for the
    // difference.
    QTest::newRow("notice") << Scenario::capped << false << false << 1 << QString() << true;
}

void TestWindow::scrollAreaFollowsStore()
{
    QFETCH(Scenario, scenario);
    QFETCH(bool, banner);
    QFETCH(bool, connection);
    QFETCH(int, cards);
    QFETCH(QString, empty);
    QFETCH(bool, notice);

    Session session;
    // The rules have to be in place before open(), because the store begins its first pass on its
    // own. The sample scenario needs none.
    switch (scenario) {
    case Scenario::demo:
        break;
    case Scenario::failure:
        session.gh().setRules(failingSearch());
        break;
    case Scenario::failureAfterCards:
    case Scenario::list:
        session.gh().setRules(rules({{.number = 1}, {.number = 2, .outcome = u"building"_s}}));
        break;
    case Scenario::lookingEmpty:
        // The delayed search keeps the store in its first pass while the sections are checked.
        session.gh().setRules(rules({}, {}, 3));
        break;
    case Scenario::clearEmpty:
        session.gh().setRules(rules({}));
        break;
    case Scenario::capped:
        session.gh().setRules(rules({{.number = 1}}, {}, 0, 40));
        break;
    }
    QVERIFY(session.open(scenario == Scenario::demo ? QStringList{u"--demo"_s} : QStringList{}));
    AppStore &store = *session.store;
    // This scenario is looked at in the middle of its pass; the others, apart from the samples,
    // once theirs is over.
    if (scenario == Scenario::lookingEmpty) {
        QTRY_VERIFY_WITH_TIMEOUT(store.refreshing(), patience);
    } else if (scenario != Scenario::demo) {
        // Waits for a result first, good or bad, and only then for the pass to end. The second
        // condition alone could hold before the pass had begun.
        QTRY_VERIFY_WITH_TIMEOUT(store.lastUpdated().isValid() || !store.error().isEmpty(), patience);
        QTRY_VERIFY_WITH_TIMEOUT(!store.refreshing(), patience);
    }
    if (scenario == Scenario::failureAfterCards) {
        // The cards have to be on screen before the failure, or this would be the plain failure
        // scenario again.
        QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), 2, patience);
        session.gh().setRules(failingSearch());
        store.requestRefresh();
        QTRY_VERIFY_WITH_TIMEOUT(!store.error().isEmpty(), patience);
        QTRY_VERIFY_WITH_TIMEOUT(!store.refreshing(), patience);
    }

    // Several checks below are that something is hidden. They mean little until the store's last
    // state has reached the views.
    QVERIFY(session.caughtUp());
    QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), cards, patience);
    QCOMPARE(Session::shown(session.find(u"sampleBanner"_s)), banner);
    QCOMPARE(Session::shown(session.find(u"connectionCard"_s)), connection);
    QCOMPARE(Session::shown(session.find(u"summaryRow"_s)), cards > 0);
    QCOMPARE(Session::shown(session.find(u"emptyCard"_s)), !empty.isEmpty());
    if (!empty.isEmpty())
        QCOMPARE(Session::text(session.find(u"emptyTitle"_s)), empty);
    QCOMPARE(Session::shown(session.find(u"noticeLine"_s)), notice);
    if (notice)
        QCOMPARE(Session::text(session.find(u"noticeText"_s)), store.notice());
    if (connection) {
        QCOMPARE(Session::text(session.find(u"errorText"_s)), store.error());
        // Read out as it appears.
        QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(session.find(u"errorText"_s));
        QCOMPARE(alert->role(), QAccessible::AlertMessage);
        QCOMPARE(alert->text(QAccessible::Name), store.error());
        // "Explore with sample data" enters demo mode, and the cards return.
        session.click(session.find(u"exploreSamples"_s));
        QTRY_VERIFY_WITH_TIMEOUT(store.demo(), patience);
        QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), 3, patience);
        QVERIFY(session.caughtUp());
        QVERIFY(!Session::shown(session.find(u"connectionCard"_s)));
    }
}

void TestWindow::summaryCounts_data()
{
    QTest::addColumn<QList<Pull>>("pulls");
    QTest::addColumn<QString>("watching");
    QTest::addColumn<QString>("ready");

    // The rows cover none, one and several, since the nouns change: "1 PR" but "2 PRs", "0
    // previews" but "1 preview". A Pull given only a number counts as ready, one with the outcome
    // "building" does not.
    QTest::newRow("one, none ready") << QList<Pull>{{.number = 1, .outcome = u"building"_s}} << u"Watching 1 PR"_s
                                     << u"0 previews ready"_s;
    QTest::newRow("two, one ready") << QList<Pull>{{.number = 1}, {.number = 2, .outcome = u"building"_s}}
                                    << u"Watching 2 PRs"_s << u"1 preview ready"_s;
    QTest::newRow("three, all ready") << QList<Pull>{{.number = 1}, {.number = 2}, {.number = 3}} << u"Watching 3 PRs"_s
                                      << u"3 previews ready"_s;
}

void TestWindow::summaryCounts()
{
    QFETCH(QList<Pull>, pulls);
    QFETCH(QString, watching);
    QFETCH(QString, ready);

    Session session;
    session.gh().setRules(rules(pulls));
    QVERIFY(session.open());
    // One to three cards fit near the view, so here the number of built cards equals the number of
    // pull requests.
    QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), pulls.size(), patience);
    QVERIFY(session.caughtUp());
    QCOMPARE(Session::text(session.find(u"watchingText"_s)), watching);
    QCOMPARE(Session::text(session.find(u"readyText"_s)), ready);
    QCOMPARE(session.find(u"readyText"_s)->property("color").value<QColor>(), session.theme->accent());
}

// In sample mode the buttons that would reach GitHub, the browser or the clipboard are off, while
// the settings stay open to the user. Clicks are sent all the same and the desktop's log must stay
// empty; then the way out of sample mode is tried.
void TestWindow::demoDisablesActions()
{
    Session session;
    QVERIFY(session.open({u"--demo"_s}));
    QCOMPARE(Session::text(session.find(u"watchingText"_s)), u"Watching 3 PRs"_s);
    QCOMPARE(Session::text(session.find(u"readyText"_s)), u"1 preview ready"_s);
    QVERIFY(!session.find(u"addPRButton"_s)->isEnabled());
    QVERIFY(!session.find(u"refreshButton"_s)->isEnabled());
    QVERIFY(session.find(u"settingsButton"_s)->isEnabled());
    for (QQuickItem *card : session.cards()) {
        for (const QString &name : {u"numberLink"_s, u"copyButton"_s, u"actionButton"_s})
            QVERIFY2(!session.find(name, card)->isEnabled(), qPrintable(card->objectName() + u" "_s + name));
        QCOMPARE(session.find(u"actionButton"_s, card)->property("tip").toString(), demoTip);
        // A click on a disabled button opens nothing.
        session.click(session.find(u"actionButton"_s, card));
    }
    // A click that did get through would still be on its way to the tray program's side; only
    // after this do the empty logs prove anything.
    QVERIFY(session.caughtUp());
    QVERIFY(session.desktop->opened.isEmpty());
    QVERIFY(session.desktop->copied.isEmpty());

    // "Connect GitHub" leaves demo mode; the cards go, the buttons come back.
    session.gh().setRules(rules({}));
    session.click(session.find(u"connectGitHub"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!session.store->demo(), patience);
    QTRY_VERIFY_WITH_TIMEOUT(!session.store->refreshing(), patience);
    QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), 0, patience);
    QVERIFY(session.caughtUp());
    QVERIFY(!Session::shown(session.find(u"sampleBanner"_s)));
    QVERIFY(session.find(u"addPRButton"_s)->isEnabled());
    QVERIFY(session.find(u"refreshButton"_s)->isEnabled());
}

void TestWindow::assistivePressHonoursEnabled_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("acts");
    // For each of these controls `acts` is also whether it is enabled in sample mode, and the test
    // checks that first.
    QTest::newRow("number link, disabled") << u"numberLink"_s << false;
    QTest::newRow("copy, disabled") << u"copyButton"_s << false;
    QTest::newRow("shuffle, enabled") << u"shuffleButton"_s << true;
}

// A screen reader presses a control through its accessible action, not with
// the mouse: a disabled one must do nothing then too.
void TestWindow::assistivePressHonoursEnabled()
{
    QFETCH(QString, name);
    QFETCH(bool, acts);

    Session session;
    QVERIFY(session.open({u"--demo"_s}));
    QQuickItem *card = session.arrived<QQuickItem>(u"card-128"_s);
    QVERIFY(card);
    // The shuffle button sits in the header, so it is looked for in the whole window; the other
    // two are looked for inside one card, since each card has its own.
    QQuickItem *control = session.find(name, name == u"shuffleButton"_s ? nullptr : card);
    QVERIFY(control);
    QCOMPARE(control->isEnabled(), acts);
    // The title before the press. It changes only when the shuffle button really acts, so one
    // comparison serves the enabled and the disabled rows.
    const QString nudge = Session::text(session.find(u"nudgeTitle"_s));

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    QVERIFY(accessible && accessible->actionInterface());
    // Called whether or not the control is enabled, which skips the mouse handling that would have
    // turned a disabled one away.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

    QVERIFY(session.caughtUp());
    QVERIFY(session.desktop->opened.isEmpty());
    QVERIFY(session.desktop->copied.isEmpty());
    if (acts)
        QTRY_VERIFY_WITH_TIMEOUT(Session::text(session.find(u"nudgeTitle"_s)) != nudge, patience);
    else
        QCOMPARE(Session::text(session.find(u"nudgeTitle"_s)), nudge);
}

// Walks through three kinds of work, a refresh, a retry after an error and the check of a
// hand-added link, and looks at the buttons during and after each. The delays in the rules make
// the busy moments long enough to see.
void TestWindow::busyStoreDisablesActions()
{
    Session session;
    // Number 1 is found by the search, number 5 only when asked for by link. Both the search and
    // the lookup are slow.
    session.gh().setRules(rules({{.number = 1}}, {{.number = 5}}, 1.5, -1, 1.5));
    QVERIFY(session.open());
    AppStore &store = *session.store;
    QTRY_VERIFY_WITH_TIMEOUT(store.refreshing(), patience);
    QVERIFY(session.caughtUp());
    QVERIFY(!session.find(u"addPRButton"_s)->isEnabled());
    QVERIFY(!session.find(u"refreshButton"_s)->isEnabled());
    QCOMPARE(Session::text(session.find(u"refreshStatus"_s)), u"Checking…"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!store.refreshing(), patience);
    QVERIFY(session.caughtUp());
    QVERIFY(session.find(u"addPRButton"_s)->isEnabled());
    QVERIFY(session.find(u"refreshButton"_s)->isEnabled());
    // The time is shown in the user's zone and in the locale's short form, built here the same way
    // from the store's own value.
    QCOMPARE(Session::text(session.find(u"refreshStatus"_s)),
             u"Checked "_s + QLocale().toString(store.lastUpdated().toLocalTime().time(), QLocale::ShortFormat));

    // "Try again" on the connection card waits for a running refresh.
    session.gh().setRules(failingSearch());
    store.requestRefresh();
    QTRY_VERIFY_WITH_TIMEOUT(!store.error().isEmpty(), patience);
    QTRY_VERIFY_WITH_TIMEOUT(!store.refreshing(), patience);
    QVERIFY(session.caughtUp());
    QQuickItem *tryAgain = session.find(u"tryAgain"_s);
    QVERIFY(tryAgain);
    QVERIFY(tryAgain->isEnabled());
    // Slow and successful again, so that the disabled "Try again" can be seen before the error
    // card goes.
    session.gh().setRules(rules({{.number = 1}}, {{.number = 5}}, 1.5, -1, 1.5));
    session.click(tryAgain);
    QTRY_VERIFY_WITH_TIMEOUT(store.refreshing(), patience);
    QVERIFY(session.caughtUp());
    QVERIFY(!tryAgain->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!store.refreshing(), patience);
    QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), 1, patience);

    // While a hand-added link is checked, "Add PR" waits too.
    store.setAddPRVisible(true);
    // Sent straight to the store; the sheet's own field and button have tests of their own.
    store.requestAddManualPR(prURL(5));
    QTRY_VERIFY_WITH_TIMEOUT(store.addingPR(), patience);
    QVERIFY(session.caughtUp());
    QVERIFY(!session.find(u"addPRButton"_s)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!store.addingPR(), patience);
    QVERIFY(session.caughtUp());
    QVERIFY(session.find(u"addPRButton"_s)->isEnabled());
    // The one the search finds and the one added by hand.
    QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), 2, patience);
}

void TestWindow::hiddenWindowRunsNoAnimation_data()
{
    QTest::addColumn<bool>("adding"); // a hand-added link is checked, rather than a pass run
    QTest::addColumn<QString>("indicator");

    QTest::newRow("refreshing") << false << u"summaryProgress"_s;
    QTest::newRow("checking a link") << true << u"checkingProgress"_s;
}

// Animations in a hidden window would use the processor for nothing. The test hides the window
// during work, lets new work begin while it is hidden and then shows it again, looking at every
// running animation and timer each time.
void TestWindow::hiddenWindowRunsNoAnimation()
{
    QFETCH(bool, adding);
    QFETCH(QString, indicator);

    Session session;
    session.gh().setRules(rules({{.number = 1}}));
    QQuickWindow *window = session.open();
    QVERIFY(window);
    AppStore &store = *session.store;
    QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), 1, patience);
    QTRY_VERIFY_WITH_TIMEOUT(!store.refreshing(), patience);

    // Slow enough that the work outlasts the window's hiding.
    session.gh().setRules(rules({{.number = 1}}, {{.number = 5}, {.number = 6}}, 3, -1, 3));
    const auto busy = [&] { return adding ? store.addingPR() : store.refreshing(); };
    // Starts the kind of work the row asks for. The number matters only for adding; a refresh
    // ignores it.
    const auto startWork = [&](int number) {
        if (adding) {
            store.setAddPRVisible(true);
            store.requestAddManualPR(prURL(number));
        } else {
            store.requestRefresh();
        }
    };
    startWork(5);
    QTRY_VERIFY_WITH_TIMEOUT(busy(), patience);
    // The indicator for a link lies in the sheet, which is built on demand, so it has to be waited
    // for.
    auto *spinner = session.arrived<QObject>(indicator);
    QVERIFY(spinner);
    QTRY_VERIFY_WITH_TIMEOUT(spinner->property("running").toBool(), patience);

    // Hidden while busy: everything stops, though the work goes on.
    window->hide();
    QTRY_VERIFY2_WITH_TIMEOUT(running(window).isEmpty(), qPrintable(running(window).join(u", "_s)), patience);
    // The work has to be still going on, or the indicator would have stopped for that reason and
    // the hiding would prove nothing.
    QVERIFY(busy());
    // The indicator still counts as visible within the window, so it is the hidden window that
    // holds it still.
    QVERIFY(Session::shown(qobject_cast<QQuickItem *>(spinner)));

    // Work that starts while the window is hidden starts nothing moving.
    QTRY_VERIFY_WITH_TIMEOUT(!busy(), patience);
    // Both kinds have to be over, so that whatever is busy next was started while the window was
    // hidden.
    QTRY_VERIFY_WITH_TIMEOUT(!store.refreshing() && !store.addingPR(), patience);
    startWork(6);
    QTRY_VERIFY_WITH_TIMEOUT(busy(), patience);
    // The views have now heard of the new work. Without this they might be still only because the
    // news had not arrived.
    QVERIFY(session.caughtUp());
    QVERIFY2(running(window).isEmpty(), qPrintable(running(window).join(u", "_s)));

    // Shown again, the indicator turns once more.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY_WITH_TIMEOUT(spinner->property("running").toBool(), patience);
}

// The button's label names the order in force, while its tooltip names the one a click would
// bring. Both are checked in each direction, together with the cards' places on screen.
void TestWindow::sortButtonTogglesOrder()
{
    Session session;
    QVERIFY(session.open({u"--demo"_s}));
    QQuickItem *sort = session.find(u"sortButton"_s);
    // Reads the order from the screen: cards() sorts by position, and each card tells its number.
    const auto numbers = [&] {
        QList<int> result;
        for (QQuickItem *card : session.cards())
            result.append(card->property("number").toInt());
        return result;
    };
    const QList<int> newestFirst = numbers();
    QCOMPARE(Session::text(sort), u"Newest first"_s);
    QCOMPARE(sort->property("tip").toString(), u"Show oldest PRs first"_s);

    session.click(sort);
    QTRY_VERIFY_WITH_TIMEOUT(session.store->oldestFirst(), patience);
    QVERIFY(session.caughtUp());
    QCOMPARE(Session::text(sort), u"Oldest first"_s);
    QCOMPARE(sort->property("tip").toString(), u"Show newest PRs first"_s);
    // The first reading turned round is the expected order, so the test need not know the sample
    // numbers.
    QList<int> reversed(newestFirst.rbegin(), newestFirst.rend());
    QTRY_COMPARE_WITH_TIMEOUT(numbers(), reversed, patience);

    session.click(sort);
    QTRY_VERIFY_WITH_TIMEOUT(!session.store->oldestFirst(), patience);
    QTRY_COMPARE_WITH_TIMEOUT(numbers(), newestFirst, patience);
}

void TestWindow::alertsButton_data()
{
    QTest::addColumn<bool>("authorized");
    QTest::addColumn<bool>("denied");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("fromKeyboard"); // pressed with Space, or clicked

    QTest::newRow("not asked yet") << false << false << true << u"Enable alerts"_s << true;
    QTest::newRow("not asked yet, clicked") << false << false << true << u"Enable alerts"_s << false;
    QTest::newRow("denied") << false << true << false << u"Allow in Settings"_s << true;
    // An empty title stands for no button at all: the sign that alerts are on shows in its place.
    QTest::newRow("allowed") << true << false << false << QString() << true;
}

void TestWindow::alertsButton()
{
    QFETCH(bool, authorized);
    QFETCH(bool, denied);
    QFETCH(bool, held);
    QFETCH(QString, title);
    QFETCH(bool, fromKeyboard);

    Session session;
    // Set before open(), because the store looks at the permission as the window starts.
    session.notifications->authorized = authorized;
    session.notifications->denied = denied;
    session.notifications->holdEnable = held;
    session.gh().setRules(rules({}));
    QQuickWindow *window = session.open();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(session.store->lastUpdated().isValid(), patience);
    QVERIFY(session.caughtUp());

    QQuickItem *button = session.find(u"alertsButton"_s);
    QQuickItem *bell = session.find(u"bell"_s);
    QCOMPARE(Session::shown(session.find(u"alertsOn"_s)), title.isEmpty());
    QCOMPARE(Session::shown(button), !title.isEmpty());
    QCOMPARE(bell->property("symbol").toString(), title.isEmpty() ? u"bell.badge"_s : u"bell.slash"_s);
    QCOMPARE(bell->property("color").value<QColor>(),
             title.isEmpty() ? session.theme->accent() : session.theme->secondaryText());
    // With alerts on there is no button to press, so the row ends here.
    if (title.isEmpty())
        return;
    QCOMPARE(Session::text(button), title);
    QCOMPARE(button->property("tip").toString(), u"We’ll notify you when a new preview is ready."_s);

    if (fromKeyboard) {
        button->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
    } else {
        session.click(button);
    }
    if (denied) {
        // Asking again would be pointless: the desktop's settings open instead.
        QTRY_COMPARE_WITH_TIMEOUT(session.desktop->settings, 1, patience);
        QVERIFY(session.caughtUp());
        QVERIFY(!session.store->requestingNotifications());
        return;
    }
    // Seen only because the answer is held back; the button is disabled meanwhile, so that a
    // second press cannot ask twice.
    QTRY_COMPARE_WITH_TIMEOUT(Session::text(button), u"Enabling…"_s, patience);
    QVERIFY(!button->isEnabled());
    emit session.notifications->gate.opened();
    QTRY_VERIFY_WITH_TIMEOUT(Session::shown(session.find(u"alertsOn"_s)), patience);
    QCOMPARE(bell->property("symbol").toString(), u"bell.badge"_s);
    // The button has gone with the focus: the next control has it, shown
    // as it was on the button.
    QTRY_VERIFY_WITH_TIMEOUT(window->activeFocusItem() && window->activeFocusItem() != button
                                 && window->activeFocusItem()->isVisible(),
                             patience);
    // Focus passed on after a key press keeps its ring, and after a click it stays without one.
    QCOMPARE(window->activeFocusItem()->property("visualFocus").toBool(), fromKeyboard);
}

void TestWindow::emptyCardScope_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("shown");

    // With no scope the search is not limited, and the card says so in words instead of ending
    // after the colon.
    QTest::newRow("empty") << QString() << u"Scope: all accessible repositories"_s;
    QTest::newRow("as stored") << u"  repo:octo/app "_s << u"Scope:   repo:octo/app "_s;
}

void TestWindow::emptyCardScope()
{
    QFETCH(QString, scope);
    QFETCH(QString, shown);

    Session session;
    session.gh().setRules(rules({}));
    QVERIFY(session.open());
    AppStore &store = *session.store;
    QTRY_VERIFY_WITH_TIMEOUT(store.lastUpdated().isValid(), patience);
    // Saved directly in the store, which keeps the spaces as they are; the trimming that
    // settingsSheetSavesTrimmed sees belongs to the sheet.
    store.saveSettings(scope, store.botLogin(), store.completionCheck(), 60);
    QTRY_VERIFY_WITH_TIMEOUT(!store.refreshing(), patience);
    QVERIFY(session.caughtUp());
    QCOMPARE(Session::text(session.find(u"scopeText"_s)), shown);

    // The card's button opens the settings, whose field must show the scope exactly as stored,
    // spaces included.
    session.click(session.find(u"changeScope"_s));
    QTRY_VERIFY_WITH_TIMEOUT(store.settingsVisible(), patience);
    QObject *settings = session.openedSheet(u"settingsSheet"_s);
    QVERIFY(settings);
    QCOMPARE(Session::text(session.find(u"scopeField"_s)), store.scope());
}

// Clicks through the deck and reads the titles from the screen. Within a pass the set of titles
// shows repeats; between passes the last title is carried over and compared.
void TestWindow::shuffleNeverRepeatsAcrossTheSeam()
{
    Session session;
    QVERIFY(session.open({u"--demo"_s}));
    QQuickItem *title = session.find(u"nudgeTitle"_s);
    QQuickItem *subtitle = session.find(u"nudgeSubtitle"_s);
    QQuickItem *shuffle = session.find(u"shuffleButton"_s);
    QCOMPARE(shuffle->property("tip").toString(), u"Another little nudge"_s);

    // Taken from the program's own deck, so a reworded nudge needs no change here. The number of
    // nudges, 24, is written into the loops.
    QSet<QString> titles;
    for (const HeaderNudge &nudge : HeaderNudge::all())
        titles.insert(nudge.title);

    // Four passes through the deck: each shows all 24 once, and no nudge
    // follows itself where one pass meets the next.
    QString previous;
    for (int pass = 0; pass < 4; ++pass) {
        QSet<QString> seen;
        // Twenty-four draws give the full set of titles only if none came twice, so the comparison
        // after the loop rules out repeats within the pass.
        for (int press = 0; press < 24; ++press) {
            const QString shown = Session::text(title);
            QVERIFY(titles.contains(shown));
            QVERIFY2(shown != previous, qPrintable(shown));
            // The title is known to be in the deck from the check above, so the search finds an
            // entry and its subtitle can be read.
            const auto nudge = std::find_if(HeaderNudge::all().begin(), HeaderNudge::all().end(),
                                            [&](const HeaderNudge &n) { return n.title == shown; });
            QCOMPARE(Session::text(subtitle), nudge->subtitle);
            seen.insert(shown);
            // Not reset between passes: the first title of a pass is compared with the last one of
            // the pass before, which is the seam in question.
            previous = shown;
            session.click(shuffle);
        }
        QCOMPARE(seen, titles);
    }
}

void TestWindow::headerHoldsEveryNudge_data()
{
    QTest::addColumn<int>("width");
    // From the narrowest the window allows, 650, through its opening width of 730 to one with room
    // to spare.
    for (const int width : {650, 700, 730, 1200})
        QTest::addRow("%d wide", width) << width;
}

// Whatever the nudge and the width, the title's lines end above the
// subtitle, and the shuffle button follows the title's words.
void TestWindow::headerHoldsEveryNudge()
{
    QFETCH(int, width);
    Session session;
    QQuickWindow *window = session.open({u"--demo"_s});
    QVERIFY(window);
    window->resize(width, 710);
    QQuickItem *title = session.find(u"nudgeTitle"_s);
    QQuickItem *subtitle = session.find(u"nudgeSubtitle"_s);
    QQuickItem *shuffle = session.find(u"shuffleButton"_s);
    QQuickItem *addPR = session.find(u"addPRButton"_s);
    const auto number = [](const QQuickItem *item, const char *name) { return item->property(name).toReal(); };
    // As many presses as there are nudges, so a pass through the deck shows every title at this
    // width.
    for (int press = 0; press < 24; ++press) {
        session.settle();
        const QString shown = Session::text(title);
        // Boxes are compared in the window's coordinates, because the items have different
        // parents.
        const QRectF titleBox = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
        const QRectF shuffleBox = shuffle->mapRectToScene(QRectF(0, 0, shuffle->width(), shuffle->height()));
        // The text must not need more height than its item has, or its last line would run into
        // the subtitle. Half a pixel is allowed for rounding, here and below.
        QVERIFY2(number(title, "contentHeight") <= title->height() + 0.5, qPrintable(shown));
        QVERIFY2(titleBox.bottom() <= subtitle->mapToScene({}).y(), qPrintable(shown));
        // No room kept for lines an earlier title had.
        QVERIFY2(title->parentItem()->height() <= qMax(title->height(), shuffle->height()) + 0.5, qPrintable(shown));
        QVERIFY2(shuffleBox.right() <= addPR->mapToScene({}).x(), qPrintable(shown));
        // Only a title of one line has a definite end of its words beside which the button can
        // stand.
        if (number(title, "lineCount") == 1) {
            // contentWidth is the width of the words, not of the item. Words that start at 30 and
            // are 200 wide end at 230, so the button has to begin at 239, give or take 2.
            const qreal wordsEnd = titleBox.left() + number(title, "contentWidth");
            QVERIFY2(qAbs(shuffleBox.left() - (wordsEnd + 9)) <= 2,
                     qPrintable(u"%1: %2 after the words"_s.arg(shown).arg(shuffleBox.left() - wordsEnd)));
        }
        session.click(shuffle);
    }
}

// A long repository name gives way when the row runs short, and only then:
// made wide again, the card shows it whole.
void TestWindow::repositoryShortenedOnlyWhenShort()
{
    Session session;
    QQuickWindow *window = session.open({u"--demo"_s});
    QVERIFY(window);
    QQuickItem *card = session.cards().front();
    QQuickItem *repository = session.find(u"repository"_s, card);
    // Written straight onto the card; the samples have shorter names that would fit at any width.
    card->setProperty("repository", u"a-rather-long-organisation/with-an-even-longer-repository-name"_s);
    window->resize(650, 710);
    session.settle();
    // Cut short, and its right end still inside the card: the name gives way instead of pushing
    // past the edge.
    QVERIFY(repository->property("truncated").toBool());
    QVERIFY(repository->mapToItem(card, QPointF(repository->width(), 0)).x() <= card->width());
    window->resize(1200, 710);
    session.settle();
    QVERIFY(!repository->property("truncated").toBool());
    QCOMPARE(Session::text(repository), u"a-rather-long-organisation/with-an-even-longer-repository-name"_s);
}

// Cards whose main buttons say different things keep their copy buttons in
// one column, and follow the list when its widest label goes.
void TestWindow::copyButtonsLineUp()
{
    Session session;
    // A ready, a building and a failed pull request, which give three different labels on the main
    // button. The check on the number of labels makes sure of that.
    session.gh().setRules(
        rules({{.number = 1}, {.number = 2, .outcome = u"building"_s}, {.number = 3, .conclusion = u"failure"_s}}));
    QQuickWindow *window = session.open();
    QVERIFY(window);
    QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), 3, patience);
    QTRY_VERIFY_WITH_TIMEOUT(!session.store->refreshing(), patience);
    // Collects the right edges of the copy buttons, rounded to whole pixels, and the labels beside
    // them. One entry in the set of edges means that all the buttons line up.
    const auto copyEdges = [&session] {
        QSet<int> edges;
        QSet<QString> labels;
        for (QQuickItem *card : session.cards()) {
            QQuickItem *copy = session.find(u"copyButton"_s, card);
            edges.insert(qRound(copy->mapToScene(QPointF(copy->width(), 0)).x()));
            labels.insert(Session::text(session.find(u"actionButton"_s, card)));
        }
        return std::pair{edges, labels.size()};
    };
    session.settle();
    const auto [edges, labels] = copyEdges();
    QCOMPARE(labels, 3);
    QCOMPARE(edges.size(), 1);

    // Without the failed build, the buttons narrow to the widest left.
    session.gh().setRules(rules({{.number = 1}, {.number = 2, .outcome = u"building"_s}}));
    session.store->requestRefresh();
    QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), 2, patience);
    QTRY_VERIFY_WITH_TIMEOUT(!session.store->refreshing(), patience);
    session.settle();
    const auto [fewerEdges, fewerLabels] = copyEdges();
    QCOMPARE(fewerLabels, 2);
    QCOMPARE(fewerEdges.size(), 1);
    // With the widest label gone the main buttons are narrower, so the copy buttons to their left
    // move to the right.
    QVERIFY(*fewerEdges.begin() > *edges.begin());
}

// Every control Tab reaches inside the list is scrolled into view, the
// last card's below the fold too.
void TestWindow::tabRevealsWhatItFocuses()
{
    Session session;
    session.gh().setRules(rules({{.number = 1}, {.number = 2}, {.number = 3}}));
    QQuickWindow *window = session.open();
    QVERIFY(window);
    // Low enough for the third card to reach below the fold. The check on lastCard confirms it,
    // since otherwise nothing would have to scroll.
    window->resize(730, 560);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), 3, patience);
    session.settle();
    QQuickItem *list = session.find(u"cards"_s);
    QQuickItem *lastCard = session.cards().back();
    QVERIFY(lastCard->mapToItem(list, QPointF(0, lastCard->height())).y() > list->height());

    bool reachedLastCard = false;
    // The limit on presses ends the loop if Tab never gets to the last card; the check after the
    // loop then fails.
    for (int press = 0; press < 60 && !reachedLastCard; ++press) {
        QTest::keyClick(window, Qt::Key_Tab);
        // The scrolling follows the change of focus, so the position is read a frame later.
        session.settle();
        QQuickItem *focused = window->activeFocusItem();
        QVERIFY(focused);
        // Tab also passes through the header and the footer, which lie outside the list and do not
        // scroll.
        if (!list->isAncestorOf(focused))
            continue;
        // In the list's own coordinates 0 is its top edge and its height the bottom one, and the
        // whole control has to lie between them.
        const QRectF inList = focused->mapRectToItem(list, QRectF(0, 0, focused->width(), focused->height()));
        QVERIFY2(inList.top() >= 0 && inList.bottom() <= list->height(),
                 qPrintable(focused->objectName() + u" at "_s + QString::number(inList.top())));
        reachedLastCard = lastCard->isAncestorOf(focused);
    }
    QVERIFY(reachedLastCard);
}

// Cards are built as they scroll into view, yet Tab and Shift+Tab go
// through them in the order they are shown, after the list has been
// scrolled to its end and back.
void TestWindow::tabFollowsTheCardsAfterScrolling()
{
    Session session;
    QQuickWindow *window = openOnCards(session, 12);
    QVERIFY(window);
    QQuickItem *list = session.find(u"cards"_s);
    // A page at a time, so that the cards above are built anew one by one
    // on the way back.
    for (const auto &[key, end] : {std::pair{Qt::Key_PageDown, "atYEnd"}, std::pair{Qt::Key_PageUp, "atYBeginning"}}) {
        // At most ten pages each way; the check after the loop fails if the end was not reached by
        // then.
        for (int page = 0; page < 10 && !list->property(end).toBool(); ++page) {
            QTest::keyClick(window, key);
            session.settle();
        }
        QVERIFY(list->property(end).toBool());
    }
    session.settle();

    // The number of the card that holds the focus, 0 outside the cards.
    const auto focusedCard = [&session, window] {
        // Cards that Tab has not reached yet may be unbuilt, so the built ones are listed afresh
        // on every call.
        QQuickItem *focused = window->activeFocusItem();
        for (QQuickItem *card : session.cards()) {
            if (focused && card->isAncestorOf(focused))
                return card->property("number").toInt();
        }
        return 0;
    };
    // The cards Tab or Shift+Tab visits, up to `cards` of them.
    const auto walk = [&](Qt::Key key, qsizetype cards) {
        // A card has several controls, so only a change of card is recorded. The limit on presses
        // ends a walk that goes round in circles.
        QList<int> visited;
        for (int press = 0; press < 120 && visited.size() < cards; ++press) {
            // Shift+Tab arrives as the Backtab key with Shift held, so the modifier is sent with
            // it.
            QTest::keyClick(window, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            session.settle();
            const int card = focusedCard();
            if (card != 0 && (visited.isEmpty() || visited.back() != card))
                visited.append(card);
        }
        return visited;
    };
    // The expected order comes from the store, since the cards on screen are what is being tested.
    QList<int> shown;
    for (const WatchedPR &pr : session.store->pullRequests())
        shown.append(int(pr.number));
    QCOMPARE(walk(Qt::Key_Tab, shown.size()), shown);
    // Back from the last card, which Tab left focused.
    std::reverse(shown.begin(), shown.end());
    // The walk with Tab stopped on the first control of the last card, so one Shift+Tab leaves
    // that card. The way back therefore begins with the card before it: 11 cards out of 12.
    QCOMPARE(walk(Qt::Key_Backtab, shown.size() - 1), shown.mid(1));
}

// A launch the window answers ends its feedback on X11; a platform with no
// X server behind it (here, offscreen) has none to end.
void TestWindow::launchFeedbackWithoutAnXServer()
{
    // Nothing is compared: returning without a crash is the whole check.
    endLaunchFeedback(u"tovrin-1-host-tovrin-0_TIME1"_s);
}

// Page Down and Up move the list by about its height, End and Home to its
// ends, wherever focus is.
void TestWindow::pageKeysScrollTheList()
{
    Session session;
    QQuickWindow *window = openOnCards(session, 10);
    QVERIFY(window);
    QQuickItem *list = session.find(u"cards"_s);
    const auto at = [list] { return list->property("contentY").toReal(); };
    const qreal top = at();
    // Enough content for two page steps, so that one Page Down cannot already reach the end.
    QVERIFY(list->property("contentHeight").toReal() > 2.5 * list->height());

    // The scroll bar beside the list shows how much of it is in view, and where.
    QQuickItem *handle = session.find(u"scrollHandle"_s);
    QVERIFY(handle && handle->isVisible());
    QQuickItem *bar = handle->parentItem();
    // The part of the whole length, margins included, that fits in the list. A list 400 high with
    // 1000 to show gives 0.4, so on a bar of 300 the handle should be about 120 high.
    const auto shownPart = [list] {
        const qreal whole = list->property("contentHeight").toReal() + list->property("topMargin").toReal()
                            + list->property("bottomMargin").toReal();
        return list->height() / whole;
    };
    // Allows a tenth of the bar, since the list only estimates the height of cards it has not
    // built.
    QVERIFY2(qAbs(handle->height() / bar->height() - shownPart()) < 0.1,
             qPrintable(u"a handle of %1 on a bar of %2 for %3 of the list"_s.arg(handle->height())
                            .arg(bar->height())
                            .arg(shownPart())));
    QVERIFY(handle->y() < 0.05 * bar->height());

    QTest::keyClick(window, Qt::Key_PageDown);
    // Half a height is the least that counts as a page; the exact step is left open.
    QTRY_VERIFY_WITH_TIMEOUT(at() > top + list->height() / 2, patience);
    const qreal afterOnePage = at();
    QTest::keyClick(window, Qt::Key_End);
    QTRY_VERIFY_WITH_TIMEOUT(at() > afterOnePage && list->property("atYEnd").toBool(), patience);
    QTRY_VERIFY_WITH_TIMEOUT(handle->y() + handle->height() > bar->height() - 5, patience);
    const qreal bottom = at();
    // At the end another page has nowhere to go and must leave the position as it is.
    QTest::keyClick(window, Qt::Key_PageDown);
    session.settle();
    QCOMPARE(at(), bottom);
    QTest::keyClick(window, Qt::Key_PageUp);
    QTRY_VERIFY_WITH_TIMEOUT(at() < bottom, patience);
    // The list places cards it has not built by estimate, so where its top
    // lies may move as it builds them: Home reaches it wherever it is.
    QTest::keyClick(window, Qt::Key_Home);
    QTRY_VERIFY_WITH_TIMEOUT(list->property("atYBeginning").toBool(), patience);
    // At the very top the summary row stands 22 pixels below the list's upper edge, which shows
    // that Home brought the space above it back too.
    QCOMPARE(session.find(u"summaryRow"_s)->mapToItem(list, QPointF()).y(), 22.0);

    // With focus on a card's button the keys still reach the list.
    QQuickItem *number = session.find(u"numberLink"_s, session.cards().front());
    number->forceActiveFocus(Qt::TabFocusReason);
    const qreal atTop = at();
    QTest::keyClick(window, Qt::Key_PageDown);
    QTRY_VERIFY_WITH_TIMEOUT(at() > atTop, patience);

    // Dragging the handle moves the list as far, in the list's measure; a
    // press on the track below it brings the end into view.
    QTest::keyClick(window, Qt::Key_Home);
    QTRY_VERIFY_WITH_TIMEOUT(list->property("atYBeginning").toBool(), patience);
    const qreal handleTop = handle->y();
    const QPoint grip = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, grip);
    // The pointer moves in two steps, as a hand's would: the first begins the drag and the second
    // carries it on to 40 pixels.
    QTest::mouseMove(window, grip + QPoint(0, 20));
    QTest::mouseMove(window, grip + QPoint(0, 40));
    // Within 3 pixels the handle has to move as far as the pointer did.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(handle->y() - handleTop - 40) < 3, patience);
    QTest::mouseRelease(window, Qt::LeftButton, {}, grip + QPoint(0, 40));
    QVERIFY(at() > atTop);
    // Two pixels above the bar's lower end, and so below the handle, which has moved only 40
    // pixels from the top.
    const QPoint trackEnd = bar->mapToScene(QPointF(bar->width() / 2, bar->height() - 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, trackEnd);
    QTRY_VERIFY_WITH_TIMEOUT(list->property("atYEnd").toBool(), patience);
}

// At its smallest, with the time of the last check shown, the window still
// holds every control of its footer; the screenshot is looked at.
// Focus on a card never falls to the list itself, which shows none and
// would send Tab back to the window's first button: not when the card
// scrolls so far that the list lets it go, nor when an error replaces the
// cards. The arrow keys do not move it.
void TestWindow::focusStaysOnAControlAsTheListChanges()
{
    Session session;
    QQuickWindow *window = openOnCards(session, 10);
    QVERIFY(window);
    QQuickItem *list = session.find(u"cards"_s);
    QQuickItem *first = nullptr;
    // Called by name, as the list view's class has no public C++ header. Index 0 is the first card
    // in the model's order.
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
    QVERIFY(first);
    QQuickItem *link = session.find(u"numberLink"_s, first);
    QVERIFY(link);
    link->forceActiveFocus(Qt::TabFocusReason);
    const qreal top = list->property("contentY").toReal();

    // The Down key must change neither the focus nor the scroll position. A current index of -1
    // means that the list has no current card, so it has nothing to move either.
    QTest::keyClick(window, Qt::Key_Down);
    session.settle();
    QCOMPARE(window->activeFocusItem(), link);
    QCOMPARE(list->property("contentY").toReal(), top);
    QCOMPARE(list->property("currentIndex").toInt(), -1);

    // A control on a card in view holds the focus, shown.
    const auto focusedCardInView = [&session, window, list] {
        // A card is in view when its box overlaps the stretch from contentY to contentY plus the
        // list's height; both are in content coordinates. The focus has to be drawn as well as
        // held.
        QQuickItem *focused = window->activeFocusItem();
        const qreal from = list->property("contentY").toReal();
        for (QQuickItem *card : session.cards()) {
            if (focused && card->isAncestorOf(focused) && card->y() + card->height() > from
                && card->y() < from + list->height())
                return focused->property("visualFocus").toBool();
        }
        return false;
    };
    // Jumping to the end takes the first card, which had the focus, far out of view, so the list
    // may drop it.
    QTest::keyClick(window, Qt::Key_End);
    QTRY_VERIFY_WITH_TIMEOUT(list->property("atYEnd").toBool(), patience);
    session.settle();
    QTRY_VERIFY_WITH_TIMEOUT(focusedCardInView(), patience);

    session.gh().setRules(failingSearch());
    session.store->requestRefresh();
    QTRY_VERIFY_WITH_TIMEOUT(!session.store->error().isEmpty() && !session.store->refreshing(), patience);
    QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), 0, patience);
    session.settle();
    QQuickItem *focused = window->activeFocusItem();
    QVERIFY(focused);
    // The window's content item holds the focus when no control does, so it is ruled out along
    // with the list.
    QVERIFY2(focused != list && focused != window->contentItem() && focused->isVisible(),
             qPrintable(focused->objectName()));
}

// "Try again", pressed from the keyboard, is disabled while the check runs
// and has the focus back once it fails again; "Explore with sample data"
// hands it to a control in the samples' window.
void TestWindow::connectionCardKeepsTheKeyboardFocus()
{
    Session session;
    session.gh().setRules(failingSearch());
    QQuickWindow *window = session.open();
    QVERIFY(window);
    AppStore &store = *session.store;
    QTRY_VERIFY_WITH_TIMEOUT(!store.error().isEmpty() && !store.refreshing(), patience);
    QVERIFY(session.caughtUp());
    // The error card is built only when there is an error, so its button may come a little after
    // the store's state.
    QQuickItem *tryAgain = session.arrived(u"tryAgain"_s);
    QVERIFY(tryAgain);

    // Focus given for the reason Tab gives makes the control draw its ring, and the checks below
    // expect to see it again.
    tryAgain->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!tryAgain->isEnabled(), patience);
    // The same failing rules still apply, so the retry ends in an error and the card stays.
    QTRY_VERIFY_WITH_TIMEOUT(!store.refreshing() && tryAgain->isEnabled(), patience);
    QTRY_COMPARE_WITH_TIMEOUT(window->activeFocusItem(), tryAgain, patience);
    QVERIFY(tryAgain->property("visualFocus").toBool());

    QQuickItem *explore = session.find(u"exploreSamples"_s);
    explore->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(store.demo(), patience);
    // The error card and the button on it are gone now, so the focus has to have moved to
    // something else.
    QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), 3, patience);
    session.settle();
    QQuickItem *focused = window->activeFocusItem();
    QVERIFY(focused);
    QVERIFY2(focused != session.find(u"cards"_s) && focused != window->contentItem() && focused->isVisible(),
             qPrintable(focused->objectName()));
    QVERIFY(focused->property("visualFocus").toBool());
}

// Shrinks the window to the least size it allows and checks that the footer's controls lie wholly
// inside it, at a moment when the status text is at its longer form with the time.
void TestWindow::smallestWindowHoldsItsFooter()
{
    Session session;
    session.gh().setRules(rules({{.number = 1}}));
    QQuickWindow *window = session.open();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(session.store->lastUpdated().isValid() && !session.store->refreshing(), patience);
    QQuickItem *status = session.find(u"refreshStatus"_s);
    // The text arrives through the link after the store has finished, and it widens the footer.
    QTRY_VERIFY_WITH_TIMEOUT(Session::text(status).startsWith(u"Checked "_s), patience);
    QVERIFY(window->minimumWidth() >= 650);
    // The smallest size follows the footer, which settles as the store's
    // state arrives; a window manager would keep the window at least that.
    const auto atSmallest = [&] {
        // Tried again until it holds: the resize may change the footer's needs and with them the
        // smallest size.
        window->resize(window->minimumSize());
        session.settle();
        return window->size() == window->minimumSize();
    };
    QTRY_VERIFY_WITH_TIMEOUT(atSmallest(), patience);
    for (const QString &name :
         {u"refreshStatus"_s, u"refreshButton"_s, u"themePicker"_s, u"settingsButton"_s, u"credit"_s}) {
        QQuickItem *item = session.find(name);
        QVERIFY2(item, qPrintable(name));
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        QVERIFY2(box.left() >= 0 && box.right() <= window->width() && box.bottom() <= window->height(),
                 qPrintable(name + u" ends at "_s + QString::number(box.right()) + u" of "_s
                            + QString::number(window->width())));
    }
    QQuickItem *credit = session.find(u"credit"_s);
    // The words have to fit the room the item has, so that none are cut off.
    QCOMPARE(credit->property("contentWidth").toReal() <= credit->width() + 0.5, true);
    session.screenshot(u"smallest-checked"_s);
}

// Clicks each swatch and compares the colours of the window, the cards and the sheets, then closes
// everything and opens it again on the same preferences to see the choice come back.
void TestWindow::themePickerRecoloursEverythingAndPersists()
{
    Session session;
    QVERIFY(session.open({u"--demo"_s}));
    QCOMPARE(session.theme->choice(), u"green"_s);
    QQuickItem *dashboard = session.find(u"dashboard"_s);
    QCOMPARE(dashboard->property("color").value<QColor>(), QColor(0xF3F2E9));

    // Green is the starting choice and comes last, so every swatch is still unselected when its
    // turn comes.
    const struct {
        QString id;
        QString tip;
        QString name;
        QRgb background;
        QRgb card;
    } swatches[] = {
        {u"purple"_s, u"Purple theme"_s, u"Use purple theme"_s, 0xF4EFF6, 0xFDF9FF},
        {u"pink"_s, u"Pink theme"_s, u"Use pink theme"_s, 0xF8EEF1, 0xFFF9FB},
        {u"teal"_s, u"Blue-teal theme"_s, u"Use blue-teal theme"_s, 0xEDF5F2, 0xF8FDFB},
        {u"green"_s, u"Green theme"_s, u"Use green theme"_s, 0xF3F2E9, 0xFCFCF6},
    };
    for (const auto &swatch : swatches) {
        QQuickItem *button = session.find(u"swatch-"_s + swatch.id);
        QCOMPARE(button->property("tip").toString(), swatch.tip);
        QVERIFY(!button->property("selected").toBool());
        session.click(button);
        QTRY_COMPARE_WITH_TIMEOUT(session.theme->choice(), swatch.id, patience);
        // Read without waiting: the theme lives in this process and not behind the link, so
        // bindings on it follow at once.
        QVERIFY(button->property("selected").toBool());
        QCOMPARE(dashboard->property("color").value<QColor>(), QColor(swatch.background));
        for (QQuickItem *card : session.cards())
            QCOMPARE(card->property("color").value<QColor>(), QColor(swatch.card));
    }

    // Both sheets follow the same choice.
    session.click(session.find(u"swatch-teal"_s));
    session.store->setSettingsVisible(true);
    QObject *settings = session.openedSheet(u"settingsSheet"_s);
    QVERIFY(settings);
    // A sheet's colour belongs to its background item, which is reached through the popup's
    // property.
    const auto background = [](QObject *popup) {
        return popup->property("background").value<QQuickItem *>()->property("color").value<QColor>();
    };
    QCOMPARE(background(settings), QColor(0xEDF5F2));
    session.store->setSettingsVisible(false);
    // Adding pull requests is not on offer in sample mode, so that is left before the other sheet
    // is opened.
    session.store->setDemo(false);
    session.store->setAddPRVisible(true);
    QObject *add = session.openedSheet(u"addPRSheet"_s);
    QVERIFY(add);
    QCOMPARE(background(add), QColor(0xEDF5F2));
    session.store->setAddPRVisible(false);

    // The choice outlives the program.
    session.close();
    QCOMPARE(QSettings(session.preferencesPath(), QSettings::IniFormat).value(u"color-theme"_s).toString(), u"teal"_s);
    // The same Session keeps its folder, so this opening finds the preferences of the first.
    QVERIFY(session.open({u"--demo"_s}));
    QCOMPARE(session.theme->choice(), u"teal"_s);
    QVERIFY(session.find(u"swatch-teal"_s)->property("selected").toBool());
    QCOMPARE(session.find(u"dashboard"_s)->property("color").value<QColor>(), QColor(0xEDF5F2));
}

// Changes only between light and dark while the colour choice stays at teal, and expects the exact
// colours of both sets.
void TestWindow::followsDesktopAppearance()
{
    Session session;
    QVERIFY(session.open({u"--demo"_s}));
    session.theme->setChoice(u"teal"_s);
    QQuickItem *dashboard = session.find(u"dashboard"_s);
    QQuickItem *ready = session.find(u"readyText"_s);
    QCOMPARE(dashboard->property("color").value<QColor>(), QColor(0xEDF5F2));
    QCOMPARE(ready->property("color").value<QColor>(), QColor(0x356C70));
    // Sample 128 is the ready one and 126 the failed one, so the two badges show that success and
    // failure have colours of their own in both sets.
    QQuickItem *readyBadge = session.find(u"badge"_s, session.find(u"card-128"_s));
    QQuickItem *failedBadge = session.find(u"badge"_s, session.find(u"card-126"_s));
    QCOMPARE(readyBadge->property("color").value<QColor>(), QColor(0x356C70));
    QCOMPARE(failedBadge->property("color").value<QColor>(), QColor(0xA74F3F));
    session.theme->setDark(true);
    QCOMPARE(dashboard->property("color").value<QColor>(), QColor(0x17272A));
    QCOMPARE(ready->property("color").value<QColor>(), QColor(0x96D1CD));
    QCOMPARE(readyBadge->property("color").value<QColor>(), QColor(0x96D1CD));
    QCOMPARE(failedBadge->property("color").value<QColor>(), QColor(0xE6A295));
}

// Compares what each card shows with the sample record of the same number, found by number and not
// by place, so the order of the cards does not matter.
void TestWindow::cardShowsItsRecord()
{
    Session session;
    QVERIFY(session.open({u"--demo"_s}));
    const QList<QQuickItem *> cards = session.cards();
    QCOMPARE(cards.size(), 3);
    for (QQuickItem *card : cards) {
        const qint64 number = card->property("number").toLongLong();
        const auto record = std::find_if(AppStore::samples().begin(), AppStore::samples().end(),
                                         [&](const WatchedPR &pr) { return pr.number == number; });
        QVERIFY(record != AppStore::samples().end());
        QCOMPARE(Session::text(session.find(u"badge"_s, card)), record->state.title());
        QCOMPARE(session.find(u"badge"_s, card)->property("color").value<QColor>(),
                 session.theme->badge(record->state.rawValue()));
        QCOMPARE(Session::text(session.find(u"numberText"_s, card)), u"#%1"_s.arg(number));
        QCOMPARE(Session::text(session.find(u"title"_s, card)), record->title);
        QCOMPARE(Session::text(session.find(u"explanation"_s, card)), record->explanation);
        QCOMPARE(Session::text(session.find(u"repository"_s, card)), record->repository);
        // A commit is shown by its first seven characters.
        QCOMPARE(Session::text(session.find(u"commit"_s, card)), record->headSHA.left(7));
        QCOMPARE(Session::text(session.find(u"opened"_s, card)),
                 u"Opened "_s + WatcherApp::Format::shortDate(*record->createdAt));
        // Needs the sample to have a creation date, as the value is dereferenced without a check.
        QCOMPARE(Session::text(session.find(u"actionButton"_s, card)), record->actionTitle);
        QCOMPARE(session.find(u"numberLink"_s, card)->property("tip").toString(), u"Open pull request on GitHub"_s);
        // The tooltip names what would be copied: the preview's link if there is one, and the pull
        // request's own link otherwise.
        QCOMPARE(session.find(u"copyButton"_s, card)->property("tip").toString(),
                 record->previewURL ? u"Copy preview link"_s : u"Copy PR link"_s);
    }
}

void TestWindow::outsideTextIsNeverMarkup()
{
    // A web server that no text in the window may make it call.
    QTcpServer server;
    // Without a port given the system picks a free one, so several runs can go on side by side.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QSignalSpy fetches(&server, &QTcpServer::newConnection);
    // Text that holds an image pointing at the server above. If a view took it as markup, fetching
    // the image would open a connection, which `fetches` counts.
    const auto imageThen = [&](const QString &path, const QString &words) {
        return u"<img src=\"http://127.0.0.1:%1/%2\">%3"_s.arg(server.serverPort()).arg(path, words);
    };
    const QString title = imageThen(u"title"_s, u"Fix <b>footer</b>"_s);
    const QString conclusion = imageThen(u"conclusion"_s, u"<i>failure</i>"_s);

    Session session;
    // The title and the check's conclusion are both words from outside; the conclusion reaches the
    // card inside a sentence.
    session.gh().setRules(rules({{.number = 7, .title = title, .conclusion = conclusion}}));
    QQuickWindow *window = session.open();
    QVERIFY(window);
    QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), 1, patience);
    QQuickItem *card = session.cards().front();
    session.settle();

    const struct {
        QString name;
        QString text;
    } labels[] = {{u"title"_s, title}, {u"explanation"_s, u"The preview check finished with %1."_s.arg(conclusion)}};
    for (const auto &label : labels) {
        QQuickItem *item = session.find(label.name, card);
        QVERIFY(item);
        QCOMPARE(Session::text(item), label.text);
        QVERIFY(isPlainText(item));
        // Checks the layout as well as the setting, so the text has to come out with its tags as
        // visible characters.
        QVERIFY2(laidOutLiterally(item, label.text), qPrintable(label.name));
    }

    // Every control's tooltip is the one the window shares: it shows text as is.
    QQuickItem *repository = session.find(u"repository"_s, card);
    // The pointer needs the item on screen and at rest, since the position is worked out from
    // where it is drawn.
    session.reveal(repository);
    session.settle();
    QTest::mouseMove(window,
                     repository->mapToScene(QPointF(repository->width() / 2, repository->height() / 2)).toPoint());
    QQuickItem *tipBox = session.find(u"toolTip"_s);
    QVERIFY(tipBox);
    QTRY_VERIFY_WITH_TIMEOUT(tipBox->isVisible(), patience);
    auto *tipText = session.find(u"toolTipText"_s, tipBox);
    QCOMPARE(Session::text(tipText), u"octo/app"_s);
    // What the views asked the tooltip to say, as the window's own views see it.
    auto *tips = QQmlExpression(qmlContext(tipBox), tipBox, u"Tips"_s).evaluate().value<QObject *>();
    QVERIFY(tips);
    // Puts the markup straight into the shared tooltip, which stands for every control that might
    // show outside text there.
    tips->setProperty("text", title);
    QCOMPARE(Session::text(tipText), title);
    QVERIFY(isPlainText(tipText));
    QVERIFY(laidOutLiterally(tipText, title));
    // Drawn as the window's own boxes are: rounded, in the theme's colours.
    QVERIFY(tipBox->property("radius").toReal() > 0);
    QCOMPARE(tipBox->property("color").value<QColor>(), session.theme->card());
    session.theme->setDark(true);
    QTRY_COMPARE_WITH_TIMEOUT(tipBox->property("color").value<QColor>(), session.theme->card(), patience);
    QCOMPARE(tipBox->property("border").value<QObject *>()->property("color").value<QColor>(), session.theme->border());
    session.theme->setDark(false);

    // Drawn, and given a second to fetch what it would: nothing was asked for.
    session.settle();
    fetches.wait(1000); // a request that must not come has nothing to wait for
    QCOMPARE(fetches.count(), 0);
}

// Opens each sheet once and switches on the list's optional sections, so that all the text items
// exist, then looks at every one that comes from the window's own folder.
void TestWindow::everyTextInTheWindowIsPlain()
{
    Session session;
    QVERIFY(session.open({u"--demo"_s}));
    QCOMPARE(session.cards().size(), 3);

    // Every Text the window's own files declare, sheets and cards included;
    // the style's own parts (a field's placeholder) are not the window's.
    const QString views = WatcherApp::windowUrl().adjusted(QUrl::RemoveFilename).toString();
    AppStore &store = *session.store;
    // Asking for a sheet is enough to have it built, and it is kept after closing. That is why
    // each is put away again at once.
    store.setSettingsVisible(true);
    store.setSettingsVisible(false);
    store.setAddPRVisible(true);
    store.setAddPRVisible(false);
    store.setNotificationMessage(u"Alerts are off."_s);
    store.setNotificationMessage(QString());
    for (const QString &sheet : {u"settingsSheet"_s, u"addPRSheet"_s, u"readyAlert"_s})
        QVERIFY2(session.sheet(sheet), qPrintable(sheet));
    // The parts of the list that other states show are built only then.
    for (const QString &section : {u"connectionCard"_s, u"emptyCard"_s, u"noticeLine"_s}) {
        QQuickItem *loader = session.find(section);
        QVERIFY2(loader, qPrintable(section));
        // Builds the section although the store's state does not call for it.
        loader->setProperty("active", true);
    }
    QList<QObject *> all;
    collect(session.window, all);
    QStringList checked;
    for (QObject *object : std::as_const(all)) {
        const QQmlContext *context = qmlContext(object);
        // Kept are text items whose QML file lies in the window's folder. Objects made without QML
        // have no context and are passed over.
        if (!object->inherits("QQuickText") || !context || !context->baseUrl().toString().startsWith(views))
            continue;
        QVERIFY2(isPlainText(object), qPrintable(context->baseUrl().toString() + u": "_s + Session::text(object)));
        checked.append(object->objectName());
    }
    // Makes sure that the search came across these texts; an empty or shorter list would otherwise
    // pass unnoticed.
    for (const QString &name : {u"title"_s, u"explanation"_s, u"repository"_s, u"commit"_s, u"opened"_s, u"errorText"_s,
                                u"noticeText"_s, u"alertMessage"_s, u"scopeText"_s})
        QVERIFY2(checked.contains(name), qPrintable(name));
}

// The tooltip that appears over the copy button just after a click says what
// the check mark says ("Link copied"), not what the button said before.
void TestWindow::tooltipAfterACopySaysSo()
{
    Session session;
    session.gh().setRules(rules({{.number = 1}}));
    QVERIFY(session.open());
    QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), 1, patience);
    QQuickItem *copy = session.find(u"copyButton"_s, session.find(u"card-1"_s));
    QVERIFY(copy);
    // As a hand does: the pointer comes over the button, which asks for its
    // tooltip, and clicks before the tooltip shows.
    const QPoint centre = copy->mapToScene(QPointF(copy->width() / 2, copy->height() / 2)).toPoint();
    // The pointer starts 40 pixels below the button, so that moving onto it counts as entering.
    QTest::mouseMove(session.window, centre + QPoint(0, 40));
    QTest::mouseMove(session.window, centre);
    QTRY_VERIFY_WITH_TIMEOUT(copy->property("hovered").toBool(), patience);
    QTest::mouseClick(session.window, Qt::LeftButton, {}, centre);
    QTRY_COMPARE_WITH_TIMEOUT(copy->property("tip").toString(), u"Link copied"_s, patience);

    // Gives an empty text while no tooltip shows, so waiting for a text is the same as waiting for
    // the tooltip.
    const auto shownTip = [&session]() -> QString {
        QQuickItem *tip = session.find(u"toolTip"_s);
        return tip && tip->isVisible() ? Session::text(session.find(u"toolTipText"_s, tip)) : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!shownTip().isEmpty(), patience);
    // Whenever it appears, it says what the button says at that moment.
    QCOMPARE(shownTip(), copy->property("tip").toString());
}

// Follows one copy from click to the end of its confirmation, for a ready preview and for one
// still building, and then a second copy made while the first is still confirmed.
void TestWindow::copyButtonConfirmsForTwoSeconds()
{
    Session session;
    session.gh().setRules(rules({{.number = 1}, {.number = 2, .outcome = u"building"_s}}));
    QVERIFY(session.open());
    QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), 2, patience);
    QTRY_VERIFY_WITH_TIMEOUT(!session.store->refreshing(), patience);

    // Number 1 is ready, so its preview link is copied. Number 2 is still building and has no
    // preview, so its pull request link is copied instead.
    const struct {
        int number;
        QString idleTip;
        QString copied;
    } cases[] = {{1, u"Copy preview link"_s, previewFor(1)}, {2, u"Copy PR link"_s, prURL(2)}};
    // The desktop's log keeps everything ever copied, so the expected list grows along with it.
    QStringList copied;
    for (const auto &c : cases) {
        QQuickItem *card = session.find(u"card-%1"_s.arg(c.number));
        QVERIFY(card);
        QQuickItem *copy = session.find(u"copyButton"_s, card);
        QVERIFY(copy->isEnabled());
        QCOMPARE(copy->property("tip").toString(), c.idleTip);
        session.click(copy);
        QElapsedTimer sinceCopy;
        sinceCopy.start();
        // The confirmation is the window's own; the copy is the tray program's.
        QCOMPARE(copy->property("tip").toString(), u"Link copied"_s);
        copied.append(c.copied);
        QTRY_COMPARE_WITH_TIMEOUT(session.desktop->copied, copied, patience);
        // The button swells to 1.12 of its size, and is back at 1.0 once the confirmation is over.
        QTRY_COMPARE_WITH_TIMEOUT(copy->scale(), 1.12, patience);
        QTRY_COMPARE_WITH_TIMEOUT(copy->property("tip").toString(), c.idleTip, patience);
        // The clock starts only after the click has returned, so a little of the two seconds may
        // be gone already; 1900 allows for that.
        QVERIFY2(sinceCopy.elapsed() >= 1900, qPrintable(QString::number(sinceCopy.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(copy->scale(), 1.0, patience);
    }

    // A second copy while confirmed bounces again and restarts the two seconds.
    QQuickItem *card = session.find(u"card-1"_s);
    QQuickItem *copy = session.find(u"copyButton"_s, card);
    auto *bounce = session.find<QObject>(u"bounce"_s, card);
    // Connected by the signal's name, because the animation is known here only as a QObject.
    QSignalSpy bounces(bounce, SIGNAL(started()));
    session.click(copy);
    // The first bounce has to be over and counted once, so that the second click is clearly a new
    // start.
    QTRY_VERIFY_WITH_TIMEOUT(!bounce->property("running").toBool() && bounces.size() == 1, patience);
    session.click(copy);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    QCOMPARE(bounces.size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(copy->property("tip").toString(), u"Copy preview link"_s, patience);
    // Had the second copy not restarted the time, the label would have changed back sooner than
    // this after the second click.
    QVERIFY2(sinceSecond.elapsed() >= 1900, qPrintable(QString::number(sinceSecond.elapsed())));
}

// As many pull requests as one search shows.
QList<Pull> manyPulls()
{
    QList<Pull> pulls;
    // With this many the list cannot have every card built at once, which is what the tests that
    // use it depend on.
    for (int number = 1; number <= 25; ++number)
        pulls.append(Pull{.number = number});
    return pulls;
}

// An icon says what it does to a keyboard user too: its tooltip shows
// while it has the focus from the keyboard, not from a click.
void TestWindow::tooltipShowsOnFocusFromTheKeyboard()
{
    Session session;
    QQuickWindow *window = openOnCards(session, 3);
    QVERIFY(window);
    QQuickItem *tipBox = session.find(u"toolTip"_s);
    QVERIFY(tipBox);
    QQuickItem *refresh = session.find(u"refreshButton"_s);
    QQuickItem *copy = session.find(u"copyButton"_s);
    QVERIFY(refresh && copy);

    // Focus by Tab alone brings up the tooltip; the pointer is not over the button.
    refresh->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(tipBox->isVisible(), patience);
    QCOMPARE(Session::text(session.find(u"toolTipText"_s, tipBox)), u"Refresh pull requests"_s);
    // One step shows two things: the first button's tooltip goes with its focus, and focus from
    // the mouse brings up none for the next.
    copy->forceActiveFocus(Qt::MouseFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(!tipBox->isVisible(), patience);
    // Another frame is awaited and the tooltip looked at again, so that one reappearing at once
    // would be noticed.
    session.settle();
    QVERIFY(!tipBox->isVisible());
}

// Counts built cards at both ends of a list of 25. The number has to stay small, and the cards at
// the far end must not exist.
void TestWindow::cardsAreBuiltAsTheyScrollIntoView()
{
    Session session;
    session.gh().setRules(rules(manyPulls()));
    QVERIFY(session.open());
    QTRY_VERIFY_WITH_TIMEOUT(session.store->pullRequests().size() == 25 && !session.store->refreshing(), 3 * patience);
    session.settle();

    // The top of the list is built, the bottom is not.
    const QString first = u"card-%1"_s.arg(session.store->pullRequests().constFirst().number);
    const QString last = u"card-%1"_s.arg(session.store->pullRequests().constLast().number);
    QTRY_VERIFY_WITH_TIMEOUT(session.find(first), patience);
    session.settle();
    const qsizetype atTop = session.cards().size();
    // More than one card but fewer than 12 of the 25: the view and a little beyond it. The exact
    // number depends on the window's height.
    QVERIFY2(atTop > 1 && atTop < 12, qPrintable(QString::number(atTop)));
    QVERIFY(!session.find(last));
    // The summary counts the store's pull requests and not the cards that happen to be built.
    QCOMPARE(Session::text(session.find(u"watchingText"_s)), u"Watching 25 PRs"_s);

    // Scrolled to the end, the last cards come and the first go.
    auto *list = session.find(u"cards"_s);
    QVERIFY(list);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTRY_VERIFY_WITH_TIMEOUT(session.find(last), patience);
    // The first card must be destroyed, not merely out of sight; find() would still return one
    // that exists.
    QTRY_VERIFY_WITH_TIMEOUT(!session.find(first), patience);
    QVERIFY2(session.cards().size() < 12, qPrintable(QString::number(session.cards().size())));
}

void TestWindow::copyConfirmationStaysWithItsLink()
{
    Session session;
    session.gh().setRules(rules(manyPulls()));
    QVERIFY(session.open());
    QTRY_VERIFY_WITH_TIMEOUT(session.store->pullRequests().size() == 25 && !session.store->refreshing(), 3 * patience);
    // Confirmations that outlast any slowness of the machine.
    session.find(u"dashboard"_s)->setProperty("copyConfirmation", 600'000);

    const int top = int(session.store->pullRequests().constFirst().number);
    const int next = int(session.store->pullRequests().at(1).number);
    QTRY_VERIFY_WITH_TIMEOUT(session.find(u"card-%1"_s.arg(top)), patience);
    // A QPointer turns null when its item is destroyed, which is how the test sees that the old
    // card is really gone.
    QPointer<QQuickItem> card = session.find(u"card-%1"_s.arg(top));
    session.click(session.find(u"copyButton"_s, card));
    QVERIFY(card->property("copied").toBool());
    // A card confirms only if both its own flag and the button's tooltip say so.
    const auto confirmed = [&](int number) {
        QQuickItem *shown = session.find(u"card-%1"_s.arg(number));
        return shown && shown->property("copied").toBool()
               && session.find(u"copyButton"_s, shown)->property("tip").toString() == u"Link copied"_s;
    };

    // Scrolled away the card goes; scrolled back, the new one shows the copy.
    auto *list = session.find(u"cards"_s);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTRY_VERIFY_WITH_TIMEOUT(card.isNull(), patience);
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    QTRY_VERIFY_WITH_TIMEOUT(session.find(u"card-%1"_s.arg(top)), patience);
    QVERIFY(confirmed(top));
    // The confirmation belongs to the link and not to a place in the list, so the neighbour must
    // not have picked it up.
    QVERIFY(!confirmed(next));

    // A failed refresh takes every card away; the next builds them afresh,
    // the copy still confirmed.
    card = session.find(u"card-%1"_s.arg(top));
    session.gh().setRules(failingSearch());
    session.store->requestRefresh();
    // Waits for the old card's end as well as for the error, so that the card found later is
    // certainly a new one.
    QTRY_VERIFY_WITH_TIMEOUT(card.isNull() && !session.store->error().isEmpty(), patience);
    session.gh().setRules(rules(manyPulls()));
    session.store->requestRefresh();
    QTRY_VERIFY_WITH_TIMEOUT(session.find(u"card-%1"_s.arg(top)), 3 * patience);
    QVERIFY(confirmed(top));
    QVERIFY(!confirmed(next));
}

void TestWindow::dateLabels_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("expected");

    const QDateTime now(QDate(2025, 6, 15), QTime(12, 0));
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    // All rows are judged against June 2025: a date in the same year leaves the year out.
    QTest::newRow("US, this year") << us << QDateTime(QDate(2025, 3, 4), QTime(10, 0)) << u"Mar 4"_s;
    QTest::newRow("US, last year") << us << QDateTime(QDate(2024, 3, 4), QTime(10, 0)) << u"Mar 4, 2024"_s;
    QTest::newRow("UK, this year") << uk << QDateTime(QDate(2025, 3, 4), QTime(10, 0)) << u"4 Mar"_s;
    // Less than six months before the reference date, yet shown with its year: the calendar year
    // decides, not the distance in time.
    QTest::newRow("UK, last year") << uk << QDateTime(QDate(2024, 12, 31), QTime(10, 0)) << u"31 Dec 2024"_s;
}

void TestWindow::dateLabels()
{
    QFETCH(QLocale, locale);
    QFETCH(QDateTime, date);
    QFETCH(QString, expected);

    // A QLocale made without arguments is a copy of the present default, kept so that it can be
    // put back.
    const QLocale before;
    QLocale::setDefault(locale);
    // The reference date is handed in, so the result does not change with the day on which the
    // test runs.
    const QString shown = WatcherApp::Format::shortDate(date, QDateTime(QDate(2025, 6, 15), QTime(12, 0)));
    const QString full = WatcherApp::Format::fullDateTime(date);
    // Restored before the comparisons, because a failing one leaves the method at once and would
    // pass the row's locale on to later tests.
    QLocale::setDefault(before);
    QCOMPARE(shown, expected);
    // Only the year and the short time are looked for, which leaves the rest of the wording to
    // each locale.
    QVERIFY2(full.contains(QString::number(date.date().year()))
                 && full.contains(locale.toString(date.time(), QLocale::ShortFormat)),
             qPrintable(full));
}

void TestWindow::clockTimeHasNoSeconds_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");
    // The rows differ in a leading zero, in a mark for morning and in the separator, so a fixed
    // pattern could not satisfy them all.
    QTest::newRow("C") << QLocale::c() << u"09:09"_s;
    QTest::newRow("US") << QLocale(QLocale::English, QLocale::UnitedStates) << u"9:09 AM"_s;
    QTest::newRow("Germany") << QLocale(QLocale::German, QLocale::Germany) << u"09:09"_s;
    QTest::newRow("Finland") << QLocale(QLocale::Finnish, QLocale::Finland) << u"9.09"_s;
}

void TestWindow::clockTimeHasNoSeconds()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);

    const QLocale before;
    QLocale::setDefault(locale);
    // Nine minutes past nine and ten seconds: the seconds differ from the other two numbers, so
    // they could not hide in the text.
    const QString shown = WatcherApp::Format::shortTime(QDateTime(QDate(2025, 6, 15), QTime(9, 9, 10)));
    QLocale::setDefault(before);
    QCOMPARE(shown, expected);
}

// Adds one pull request by hand beside one found by the search, right-clicks both and expects a
// menu only on the first kind. Choosing its entry must take the card away.
void TestWindow::contextMenuOnlyForHandAdded()
{
    Session session;
    // Number 7 can be looked up but is not returned by the search, so it is on the list only for
    // as long as it is tracked by hand.
    session.gh().setRules(rules({{.number = 1}}, {{.number = 7}}));
    QVERIFY(session.open());
    QTRY_VERIFY_WITH_TIMEOUT(session.store->lastUpdated().isValid(), patience);
    session.store->setAddPRVisible(true);
    session.store->requestAddManualPR(prURL(7));
    QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), 2, patience);
    QTRY_VERIFY_WITH_TIMEOUT(!session.store->addingPR() && !session.store->refreshing(), patience);
    // The store closed the sheet while it was still appearing: it goes all the same.
    QObject *sheet = session.sheet(u"addPRSheet"_s);
    QVERIFY(sheet);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->property("visible").toBool(), patience);
    QVERIFY(session.caughtUp());

    QQuickItem *found = session.find(u"card-1"_s);
    QVERIFY(found);
    session.rightClick(found);
    // A card builds its menu only to show it.
    QVERIFY(!session.find<QObject>(u"contextMenu"_s, found));

    QQuickItem *added = session.find(u"card-7"_s);
    session.rightClick(added);
    // Looked for inside the card it belongs to, since each hand-added card builds its own menu.
    QObject *menu = session.arrived<QObject>(u"contextMenu"_s, added);
    QVERIFY(menu);
    QTRY_VERIFY_WITH_TIMEOUT(menu->property("opened").toBool(), patience);
    QQuickItem *remove = session.find(u"removeManual"_s, menu);
    QCOMPARE(Session::text(remove), u"Remove manual tracking"_s);
    QVERIFY(remove->isEnabled());
    // Drawn like the window's cards, and the item the keys reach stands out.
    auto *menuBox = menu->property("background").value<QQuickItem *>();
    QVERIFY(menuBox->property("radius").toReal() > 0);
    QCOMPARE(menuBox->property("color").value<QColor>(), session.theme->card());
    // The arrow key moves the menu's highlight, which has to be visible: the entry's fill must
    // differ from the menu's.
    QTest::keyClick(session.window, Qt::Key_Down);
    QTRY_VERIFY_WITH_TIMEOUT(remove->property("highlighted").toBool(), patience);
    const auto itemBox = remove->property("background").value<QQuickItem *>()->property("color").value<QColor>();
    QCOMPARE(itemBox, session.theme->softFill());
    QVERIFY(itemBox != session.theme->card());
    // The menu lies above the list and does not scroll with it, so the point is clicked directly
    // and not through click().
    QTest::mouseClick(session.window, Qt::LeftButton, {},
                      remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2)).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(session.store->manualURLs().isEmpty(), patience);
    QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), 1, patience);
}

// Goes through the conditions under which the sheet's main button may be pressed: not during a
// refresh, not with blank text. It ends with the two ways to cancel.
void TestWindow::addSheetRules()
{
    Session session;
    // The slow search gives the test time to open the sheet and type while the store is still
    // refreshing.
    session.gh().setRules(rules({}, {}, 1.5));
    QQuickWindow *window = session.open();
    QVERIFY(window);
    AppStore &store = *session.store;
    QTRY_VERIFY_WITH_TIMEOUT(store.refreshing(), patience);

    store.setAddPRVisible(true);
    QObject *sheet = session.openedSheet(u"addPRSheet"_s);
    QVERIFY(sheet);
    QQuickItem *field = session.find(u"linkField"_s, sheet);
    QQuickItem *watch = session.find(u"watchButton"_s, sheet);
    // The field takes the focus by itself, so typing can begin at once; typeText below depends on
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), patience);
    QCOMPARE(field->property("placeholderText").toString(),
             u"https://"_s + FixedValues::gitHubWebHost + u"/owner/repo/pull/123"_s);

    // Typed while a refresh runs: a valid link waits for the refresh.
    typeText(window, prURL(9));
    QCOMPARE(Session::text(field), prURL(9));
    QVERIFY(!watch->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!store.refreshing(), patience);
    QVERIFY(session.caughtUp());
    QVERIFY(watch->isEnabled());

    // Blank text: disabled, and Return does nothing.
    field->setProperty("text", u"  \t "_s);
    QVERIFY(!watch->isEnabled());
    QTest::keyClick(window, Qt::Key_Return);
    // Return might have sent a request that is still on its way, so both ends are brought level
    // before the store is looked at.
    QVERIFY(session.caughtUp());
    QVERIFY(!store.addingPR());
    QVERIFY(store.addPRVisible());

    // Escape is the cancel button; the next opening starts afresh.
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!store.addPRVisible(), patience);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->property("visible").toBool(), patience);
    store.setAddPRVisible(true);
    QTRY_VERIFY_WITH_TIMEOUT(sheet->property("opened").toBool(), patience);
    // The sheet object is kept between openings, so its text has to be emptied on purpose.
    QCOMPARE(Session::text(field), QString());
    session.click(session.find(u"cancelButton"_s, sheet));
    QTRY_VERIFY_WITH_TIMEOUT(!store.addPRVisible(), patience);
}

// However narrow, no line of the sheet's help starts with its dash, and a
// screen reader hears the sentence as written.
// The sheets' controls draw with the window's palette, set in one place,
// and follow it when the appearance changes.
// The switch shows whether Tovrin starts at login each time the sheet
// opens, asks the desktop only when pressed, and shows what the desktop did.
void TestWindow::startAtLoginSwitch()
{
    Session session;
    QVERIFY(session.open());
    AppStore &store = *session.store;
    store.setSettingsVisible(true);
    QObject *sheet = session.openedSheet(u"settingsSheet"_s);
    QVERIFY(sheet);
    QQuickItem *toggle = session.find(u"loginSwitch"_s, sheet);
    QVERIFY(toggle);
    QVERIFY(!toggle->property("checked").toBool());

    session.click(toggle);
    QTRY_VERIFY_WITH_TIMEOUT(session.desktop->startsAtLogin, patience);
    // One press is one request to the desktop.
    QCOMPARE(session.desktop->loginChanges, 1);
    QTRY_VERIFY_WITH_TIMEOUT(toggle->property("checked").toBool(), patience);

    // Changed elsewhere while the sheet was closed: it opens showing that.
    store.setSettingsVisible(false);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->property("visible").toBool(), patience);
    // Changes the desktop's own state behind the program's back, as a change made in the system's
    // settings would.
    session.desktop->startsAtLogin = false;
    store.setSettingsVisible(true);
    QTRY_VERIFY_WITH_TIMEOUT(sheet->property("opened").toBool(), patience);
    QTRY_VERIFY_WITH_TIMEOUT(!toggle->property("checked").toBool(), patience);
    // Still one: reopening read the state but did not write it.
    QCOMPARE(session.desktop->loginChanges, 1);
    session.screenshot(u"settings-login"_s);
}

void TestWindow::sheetsTakeTheWindowsPalette()
{
    Session session;
    QVERIFY(session.open());
    session.store->setAddPRVisible(true);
    QObject *sheet = session.sheet(u"addPRSheet"_s);
    QVERIFY(sheet);
    // Evaluated as an expression in the sheet's own context, so the answer is the palette that the
    // controls in the sheet would see.
    const auto colour = [sheet](const QString &role) {
        return QQmlExpression(qmlContext(sheet), sheet, u"palette."_s + role).evaluate().value<QColor>();
    };
    for (const bool dark : {false, true}) {
        session.theme->setDark(dark);
        // Only the first colour is waited for; the others come from the same change and are read
        // right after it.
        QTRY_COMPARE_WITH_TIMEOUT(colour(u"buttonText"_s), session.theme->primaryText(), patience);
        QCOMPARE(colour(u"placeholderText"_s), session.theme->secondaryText());
        QCOMPARE(colour(u"base"_s), session.theme->card());
        QCOMPARE(colour(u"highlight"_s), session.theme->accent());
        QCOMPARE(colour(u"mid"_s), session.theme->border());
    }
}

void TestWindow::addSheetHelpKeepsItsDash()
{
    Session session;
    QVERIFY(session.open());
    session.store->setAddPRVisible(true);
    QObject *sheet = session.sheet(u"addPRSheet"_s);
    QVERIFY(sheet);
    QQuickItem *help = session.arrived(u"addHelp"_s, sheet);
    QVERIFY(help);
    // Written without the joining characters that the displayed text carries, which are removed
    // below before comparing.
    const QString sentence =
        u"Paste a GitHub PR link. It doesn’t need a label or have to be yours—just one you can access."_s;
    // The accessible name has no joiners in it, so a screen reader is handed the bare sentence.
    QCOMPARE(QAccessible::queryAccessibleInterface(help)->text(QAccessible::Name), sentence);
    QString shown = Session::text(help);
    // U+2060 is the word joiner: it has no width and forbids a line break where it stands, which
    // is what ties the dash to the word before it.
    shown.remove(QChar(0x2060));
    QCOMPARE(shown, sentence);

    const QFont font = help->property("font").value<QFont>();
    // Lays the text out afresh at 146 widths, from 120 to 700 in steps of 4, without having to
    // resize the window each time.
    for (int width = 120; width <= 700; width += 4) {
        QTextLayout layout(Session::text(help), font);
        QTextOption option;
        // Breaks at word boundaries first and inside a word only when it does not fit a line, so
        // even very narrow columns are filled.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides how much text the line takes and so where the next one begins; it
            // is set before the line's start is read.
            line.setLineWidth(width);
            QVERIFY2(Session::text(help).at(line.textStart()) != u'—', qPrintable(u"at %1 px"_s.arg(width)));
        }
        layout.endLayout();
    }
}

// First sends something that is not a link and checks how the error looks and is read out, then
// corrects it and expects the sheet to close by itself.
void TestWindow::addSheetShowsErrorsAndClosesOnSuccess()
{
    Session session;
    session.gh().setRules(rules({}, {{.number = 4}}));
    QQuickWindow *window = session.open();
    QVERIFY(window);
    AppStore &store = *session.store;
    QTRY_VERIFY_WITH_TIMEOUT(store.lastUpdated().isValid() && !store.refreshing(), patience);

    session.click(session.find(u"addPRButton"_s));
    QObject *sheet = session.openedSheet(u"addPRSheet"_s);
    QVERIFY(sheet);
    QQuickItem *field = session.find(u"linkField"_s, sheet);
    QQuickItem *errorRow = session.find(u"errorRow"_s, sheet);
    QVERIFY(!Session::shown(errorRow));
    session.settle();
    // Measured before any error shows, to compare with the height once the message is there.
    const qreal sheetHeight = sheet->property("height").toReal();

    // A short reference instead of a full link, which the store turns down with a hint.
    typeText(window, u"octo/app#4"_s);
    QTest::keyClick(window, Qt::Key_Return);
    const QString hint =
        u"Paste a full GitHub PR link, such as https://"_s + FixedValues::gitHubWebHost + u"/owner/repo/pull/123."_s;
    QTRY_COMPARE_WITH_TIMEOUT(Session::text(session.find(u"errorText"_s, sheet)), hint, patience);
    QVERIFY(Session::shown(errorRow));
    // An error of two lines takes the room kept for it: the sheet does not jump.
    session.settle();
    QVERIFY(session.find(u"errorText"_s, sheet)->property("lineCount").toInt() <= 2);
    QCOMPARE(sheet->property("height").toReal(), sheetHeight);
    QCOMPARE(session.find(u"errorText"_s, sheet)->property("color").value<QColor>(), session.theme->failureTint());
    // What was typed stays in the field, so the user can correct it instead of starting again.
    QCOMPARE(Session::text(field), u"octo/app#4"_s);
    QVERIFY(store.addPRVisible());
    session.screenshot(u"add-pr-error"_s);
    // A screen reader hears it as it appears, and with the field, which has
    // the focus again.
    QTRY_COMPARE_WITH_TIMEOUT(window->activeFocusItem(), field, patience);
    QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description), hint);
    QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(errorRow);
    QCOMPARE(alert->role(), QAccessible::AlertMessage);
    QCOMPARE(alert->text(QAccessible::Name), hint);

    // Trying again takes the old error away at once.
    field->setProperty("text", u" "_s + prURL(4) + u" "_s);
    session.click(session.find(u"watchButton"_s, sheet));
    // Checked without waiting: the old message goes with the click and not with the answer.
    QVERIFY(!Session::shown(errorRow));
    QTRY_VERIFY_WITH_TIMEOUT(!store.addPRVisible(), patience);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->property("visible").toBool(), patience);
    QCOMPARE(store.manualURLs(), QStringList{prURL(4)});
    QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), 1, patience);
}

void TestWindow::addSheetCannotCloseWhileChecking()
{
    Session session;
    // The search is quick and the lookup slow, so the sheet stays in its checking state while its
    // controls are examined.
    session.gh().setRules(rules({}, {{.number = 4}}, 0, -1, 1.5));
    QQuickWindow *window = session.open();
    QVERIFY(window);
    AppStore &store = *session.store;
    QTRY_VERIFY_WITH_TIMEOUT(store.lastUpdated().isValid() && !store.refreshing(), patience);

    store.setAddPRVisible(true);
    QObject *sheet = session.openedSheet(u"addPRSheet"_s);
    QVERIFY(sheet);
    typeText(window, prURL(4));
    session.click(session.find(u"watchButton"_s, sheet));
    QTRY_VERIFY_WITH_TIMEOUT(store.addingPR(), patience);
    QVERIFY(session.caughtUp());
    QVERIFY(Session::shown(session.find(u"checkingRow"_s, sheet)));
    for (const QString &name : {u"linkField"_s, u"cancelButton"_s, u"watchButton"_s})
        QVERIFY2(!session.find(name, sheet)->isEnabled(), qPrintable(name));
    session.screenshot(u"add-pr-checking"_s);
    // Escape would normally cancel. During the check it must do nothing, and the check must go on
    // to its end.
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(session.caughtUp());
    QVERIFY(store.addingPR());
    QVERIFY(store.addPRVisible());
    QVERIFY(sheet->property("visible").toBool());
    // Once the check is through, the sheet closes by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!store.addingPR(), patience);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->property("visible").toBool(), patience);
}

// Fills the fields with padded values, picks another interval and saves. The store must end up
// with the trimmed texts and the new interval.
void TestWindow::settingsSheetSavesTrimmed()
{
    Session session;
    session.gh().setRules(rules({}));
    QQuickWindow *window = session.open();
    QVERIFY(window);
    AppStore &store = *session.store;
    QTRY_VERIFY_WITH_TIMEOUT(store.lastUpdated().isValid() && !store.refreshing(), patience);
    const QString defaultLogin = store.botLogin();

    session.click(session.find(u"settingsButton"_s));
    QObject *sheet = session.openedSheet(u"settingsSheet"_s);
    QVERIFY(sheet);
    QQuickItem *scope = session.find(u"scopeField"_s, sheet);
    QQuickItem *bot = session.find(u"botField"_s, sheet);
    QQuickItem *check = session.find(u"checkField"_s, sheet);
    QQuickItem *save = session.find(u"saveButton"_s, sheet);
    QCOMPARE(Session::text(bot), defaultLogin);
    QCOMPARE(Session::text(session.find(u"notificationStatus"_s, sheet)), u"Notifications not enabled"_s);

    // Blank login or check name: nothing to save.
    const struct {
        QString bot;
        QString check;
        bool enabled;
    } rulesTable[] = {
        {u"   "_s, checkName, false},
        {defaultLogin, u"\n "_s, false},
        {u"  "_s + defaultLogin + u"\t"_s, u" "_s + checkName + u" "_s, true},
    };
    // The last row leaves valid padded values in both fields, and those are what is saved further
    // down.
    for (const auto &row : rulesTable) {
        bot->setProperty("text", row.bot);
        check->setProperty("text", row.check);
        QCOMPARE(save->isEnabled(), row.enabled);
    }
    scope->setProperty("text", u"  author:@me \n"_s);

    // "5 minutes", then save with the mouse.
    auto *picker = session.find(u"intervalPicker"_s, sheet);
    // Sends the signal that a user's choice from the list would send. The third of the choices 60,
    // 120 and 300 has index 2.
    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 2));
    QCOMPARE(picker->property("currentIndex").toInt(), 2);
    session.click(save);
    QTRY_VERIFY_WITH_TIMEOUT(!store.settingsVisible(), patience);
    QVERIFY(session.caughtUp());
    QCOMPARE(store.scope(), u"author:@me"_s);
    QCOMPARE(store.botLogin(), defaultLogin);
    QCOMPARE(store.completionCheck(), checkName);
    // Five minutes, in seconds.
    QCOMPARE(store.interval(), 300.0);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->property("visible").toBool(), patience);
}

void TestWindow::settingsSheetCancelKeepsStore()
{
    Session session;
    // No rules are set, so the first pass ends in an error; this test needs only that it ends.
    QQuickWindow *window = session.open();
    QVERIFY(window);
    AppStore &store = *session.store;
    QTRY_VERIFY_WITH_TIMEOUT(!store.refreshing(), patience);
    // Kept for comparison, since Cancel must bring exactly these values back into the sheet.
    const double interval = store.interval();
    const QString scope = store.scope();

    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    QObject *sheet = session.openedSheet(u"settingsSheet"_s);
    QVERIFY(sheet);
    auto *picker = session.find(u"intervalPicker"_s, sheet);
    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 2));
    session.find(u"scopeField"_s, sheet)->setProperty("text", u"org:elsewhere"_s);

    // The sample-data switch acts at once; Cancel does not undo it.
    QQuickItem *demo = session.find(u"demoSwitch"_s, sheet);
    QVERIFY(!demo->property("checked").toBool());
    session.click(demo);
    QTRY_VERIFY_WITH_TIMEOUT(store.demo(), patience);
    QVERIFY(session.caughtUp());
    QVERIFY(demo->property("checked").toBool());
    session.screenshot(u"settings"_s);
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!store.settingsVisible(), patience);
    QVERIFY(session.caughtUp());
    QVERIFY(store.demo());
    QCOMPARE(store.interval(), interval);
    QCOMPARE(store.scope(), scope);

    // Reopened: the stored choice again, and the switch still on.
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->property("visible").toBool(), patience);
    store.setSettingsVisible(true);
    QTRY_VERIFY_WITH_TIMEOUT(sheet->property("opened").toBool(), patience);
    // The expected index is worked out from the stored interval: a value of 120 stands second and
    // gives 1.
    QCOMPARE(picker->property("currentIndex").toInt(), (QList<double>{60, 120, 300}.indexOf(interval)));
    QCOMPARE(Session::text(session.find(u"scopeField"_s, sheet)), scope);
    QVERIFY(demo->property("checked").toBool());
    session.click(session.find(u"cancelButton"_s, sheet));
    QTRY_VERIFY_WITH_TIMEOUT(!store.settingsVisible(), patience);
}

void TestWindow::settingsSheetKeepsOddInterval()
{
    Session session;
    {
        // The inner block ends the life of this object before the program opens, so the value has
        // been written to the file by then.
        QSettings preferences(session.preferencesPath(), QSettings::IniFormat);
        preferences.setValue(
            u"settings"_s,
            QByteArray(R"({"scope":"","botLogin":"previewbot","completionCheck":"Deploy","interval":90})"));
    }
    QVERIFY(session.open({u"--demo"_s}));
    AppStore &store = *session.store;
    QCOMPARE(store.interval(), 90.0);
    store.setSettingsVisible(true);
    QObject *sheet = session.openedSheet(u"settingsSheet"_s);
    QVERIFY(sheet);
    auto *picker = session.find(u"intervalPicker"_s, sheet);
    // 90 is none of the offered choices, so the picker has no current entry and shows an empty
    // text instead of a wrong one.
    QCOMPARE(picker->property("currentIndex").toInt(), -1);
    QCOMPARE(picker->property("displayText").toString(), QString());
    session.click(session.find(u"saveButton"_s, sheet));
    QTRY_VERIFY_WITH_TIMEOUT(!store.settingsVisible(), patience);
    QVERIFY(session.caughtUp());
    // Saving without having picked anything keeps the stored interval and does not replace it with
    // one of the offered ones.
    QCOMPARE(store.interval(), 90.0);
}

namespace {

// Names the three sheets in test rows. Rows that deal with a card's menu carry a default value
// that the test does not use.
enum class Sheet { settings, addPR, readyAlert };

// Asks the store for `sheet`, or to put it away, as the program's own parts do.
void askForSheet(AppStore &store, Sheet sheet, bool shown)
{
    switch (sheet) {
    case Sheet::settings:
        store.setSettingsVisible(shown);
        break;
    case Sheet::addPR:
        store.setAddPRVisible(shown);
        break;
    case Sheet::readyAlert:
        // The alert has no flag of its own: a message shows it and an empty one puts it away.
        store.setNotificationMessage(shown ? u"Alerts are off."_s : QString());
        break;
    }
}

} // namespace

void TestWindow::returnPressesTheFocusedButton_data()
{
    QTest::addColumn<Sheet>("sheet");
    QTest::addColumn<QString>("sheetName");
    QTest::addColumn<QString>("focused"); // empty: the first text field
    // Whether Return should carry out the sheet's main action, by its button or from a field, or
    // merely close the sheet.
    QTest::addColumn<bool>("defaultAction");
    QTest::newRow("settings, Cancel") << Sheet::settings << u"settingsSheet"_s << u"cancelButton"_s << false;
    QTest::newRow("settings, Save") << Sheet::settings << u"settingsSheet"_s << u"saveButton"_s << true;
    QTest::newRow("settings, a field") << Sheet::settings << u"settingsSheet"_s << QString() << true;
    QTest::newRow("add PR, Cancel") << Sheet::addPR << u"addPRSheet"_s << u"cancelButton"_s << false;
    QTest::newRow("add PR, the field") << Sheet::addPR << u"addPRSheet"_s << QString() << true;
    QTest::newRow("alert, Not now") << Sheet::readyAlert << u"readyAlert"_s << u"notNowButton"_s << false;
    QTest::newRow("alert, Open Notification Settings")
        << Sheet::readyAlert << u"readyAlert"_s << u"openSettingsButton"_s << true;
}

// Return presses the button that has the keyboard focus; the default button
// takes it only from a field. Cancelled settings are never saved.
void TestWindow::returnPressesTheFocusedButton()
{
    QFETCH(Sheet, sheet);
    QFETCH(QString, sheetName);
    QFETCH(QString, focused);
    QFETCH(bool, defaultAction);

    Session session;
    session.gh().setRules(rules({{.number = 1}}, {{.number = 7}}));
    QQuickWindow *window = session.open();
    QVERIFY(window);
    AppStore &store = *session.store;
    QTRY_VERIFY_WITH_TIMEOUT(store.lastUpdated().isValid() && !store.refreshing(), patience);
    const QString scope = store.scope();

    askForSheet(store, sheet, true);
    QObject *shown = session.openedSheet(sheetName);
    QVERIFY(shown);
    // The fields get values that differ from the stored ones, so a save or an add that should not
    // happen would leave a trace in the store.
    if (sheet != Sheet::readyAlert) {
        QQuickItem *text = session.find(sheet == Sheet::settings ? u"scopeField"_s : u"linkField"_s, shown);
        QVERIFY(text);
        text->setProperty("text", sheet == Sheet::settings ? u"org:elsewhere"_s : prURL(7));
        // The focus for the rows that name no button: there Return is pressed in the field.
        text->forceActiveFocus();
    }
    if (!focused.isEmpty()) {
        QQuickItem *button = session.find(focused, shown);
        QVERIFY(button);
        button->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(button->hasActiveFocus());
    }
    QTest::keyClick(window, Qt::Key_Return);

    if (sheet == Sheet::settings) {
        QTRY_VERIFY_WITH_TIMEOUT(!store.settingsVisible(), patience);
        QVERIFY(session.caughtUp());
        // After Save the new scope is in the store, after Cancel the old one.
        QCOMPARE(store.scope(), defaultAction ? u"org:elsewhere"_s : scope);
    } else if (sheet == Sheet::addPR) {
        if (defaultAction) {
            QTRY_COMPARE_WITH_TIMEOUT(store.manualURLs(), QStringList{prURL(7)}, patience);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!store.addPRVisible(), patience);
            QVERIFY(session.caughtUp());
            QVERIFY(store.manualURLs().isEmpty());
            QVERIFY(!store.addingPR());
        }
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(store.notificationMessage().isEmpty(), patience);
        QVERIFY(session.caughtUp());
        // The count of times the desktop's notification settings were opened: once for the main
        // button, not at all for the other.
        QCOMPARE(session.desktop->settings, defaultAction ? 1 : 0);
    }
}

// Has the desktop refuse permission twice and answers the explaining alert in both ways. Each
// round starts with the settings sheet open, since a refusal has to close it first.
void TestWindow::readyAlertShowsAndClears()
{
    Session session;
    session.notifications->enableAnswer = false;
    QQuickWindow *window = session.open();
    QVERIFY(window);
    AppStore &store = *session.store;
    QTRY_VERIFY_WITH_TIMEOUT(!store.refreshing(), patience);

    // `settingsOpened` is the running total after each round: none after "Not now", one after the
    // other button.
    const struct {
        bool accept;
        int settingsOpened;
    } answers[] = {{false, 0}, {true, 1}};
    for (const auto &answer : answers) {
        store.setSettingsVisible(true);
        QObject *settings = session.openedSheet(u"settingsSheet"_s);
        QVERIFY(settings);
        // A refused request closes the settings and explains in the alert.
        session.click(session.find(u"alertsButton"_s));
        QVERIFY(session.caughtUp());
        QVERIFY(!store.requestingNotifications()); // the modal sheet took the click
        store.requestEnableNotifications();
        QTRY_VERIFY_WITH_TIMEOUT(!store.notificationMessage().isEmpty(), patience);
        QVERIFY(!store.settingsVisible());
        QObject *alert = session.openedSheet(u"readyAlert"_s);
        QVERIFY(alert);
        QCOMPARE(Session::text(session.find(u"alertMessage"_s, alert)), store.notificationMessage());
        if (!answer.accept)
            session.screenshot(u"ready-alert"_s);
        session.click(session.find(answer.accept ? u"openSettingsButton"_s : u"notNowButton"_s, alert));
        QTRY_VERIFY_WITH_TIMEOUT(store.notificationMessage().isNull(), patience);
        QVERIFY(session.caughtUp());
        QCOMPARE(session.desktop->settings, answer.settingsOpened);
        QTRY_VERIFY_WITH_TIMEOUT(!alert->property("visible").toBool(), patience);
        // Lifts the refusal and lets the store look again, so that the second round starts from
        // the same state as the first.
        session.notifications->denied = false;
        store.requestNotificationStatus();
        QTRY_VERIFY_WITH_TIMEOUT(!store.notificationsBlocked(), patience);
    }
}

void TestWindow::focusComesBackWhenAPopupCloses_data()
{
    QTest::addColumn<QString>("popupName");
    QTest::addColumn<Sheet>("sheet"); // for a sheet
    QTest::addColumn<bool>("removing"); // for the card's menu: its item is chosen
    QTest::newRow("settings") << u"settingsSheet"_s << Sheet::settings << false;
    QTest::newRow("add PR") << u"addPRSheet"_s << Sheet::addPR << false;
    QTest::newRow("ready alert") << u"readyAlert"_s << Sheet::readyAlert << false;
    // The sheet column is only filler in the menu rows; the test goes by the popup's name.
    QTest::newRow("card menu") << u"contextMenu"_s << Sheet{} << false;
    QTest::newRow("card menu, removing the card") << u"contextMenu"_s << Sheet{} << true;
}

// A sheet or a card's menu that closes gives the keyboard focus back to the
// control that had it, so that Tab goes on from there; when that control
// went with its card, the card in its place takes it. Either way the list's
// keys work again at once.
void TestWindow::focusComesBackWhenAPopupCloses()
{
    QFETCH(QString, popupName);
    QFETCH(Sheet, sheet);
    QFETCH(bool, removing);

    Session session;
    QList<Pull> pulls;
    for (int number = 1; number <= 10; ++number)
        pulls.append(Pull{.number = number});
    // Number 77 is added by hand below, because only such cards have a menu.
    session.gh().setRules(rules(pulls, {{.number = 77}}));
    QQuickWindow *window = session.open();
    QVERIFY(window);
    window->resize(730, 560);
    QVERIFY(QTest::qWaitForWindowActive(window));
    AppStore &store = *session.store;
    QTRY_VERIFY_WITH_TIMEOUT(store.lastUpdated().isValid() && !store.refreshing(), patience);
    store.setAddPRVisible(true);
    store.requestAddManualPR(prURL(77));
    QTRY_COMPARE_WITH_TIMEOUT(store.manualURLs(), QStringList{prURL(77)}, patience);
    QTRY_VERIFY_WITH_TIMEOUT(!store.addingPR() && !store.refreshing(), patience);
    QObject *addSheet = session.sheet(u"addPRSheet"_s);
    QVERIFY(addSheet);
    QTRY_VERIFY_WITH_TIMEOUT(!addSheet->property("visible").toBool(), patience);
    QVERIFY(session.caughtUp());

    QQuickItem *list = session.find(u"cards"_s);
    // A list of eleven does not build every card at this height, so if this one is not there the
    // list is scrolled to its end.
    if (!session.find(u"card-77"_s))
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QPointer<QQuickItem> card = session.arrived(u"card-77"_s);
    QVERIFY(card);
    // Remembered now, because the card that could tell its place will be gone after the removal.
    const int place = card->property("index").toInt();
    QPointer<QQuickItem> before = session.find(u"numberLink"_s, card);
    QVERIFY(before);
    before->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(before->hasActiveFocus());
    session.settle();

    QObject *popup = nullptr;
    if (popupName == u"contextMenu"_s) {
        // The Menu key opens the menu of the card that has the focus, without the mouse.
        QTest::keyClick(window, Qt::Key_Menu);
        popup = session.arrived<QObject>(popupName, card);
        QVERIFY(popup);
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), patience);
        if (removing) {
            QQuickItem *remove = session.find(u"removeManual"_s, popup);
            QTest::keyClick(window, Qt::Key_Down);
            QTRY_VERIFY_WITH_TIMEOUT(remove->property("highlighted").toBool(), patience);
            QTest::keyClick(window, Qt::Key_Space);
        } else {
            QTest::keyClick(window, Qt::Key_Escape);
        }
    } else {
        askForSheet(store, sheet, true);
        popup = session.openedSheet(popupName);
        QVERIFY(popup);
        QTest::keyClick(window, Qt::Key_Escape);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!popup || !popup->property("visible").toBool(), patience);
    if (removing) {
        QTRY_VERIFY_WITH_TIMEOUT(store.manualURLs().isEmpty(), patience);
        QTRY_VERIFY_WITH_TIMEOUT(!card, patience);
        // The card that takes its place has the focus, shown (the one
        // before, had the removed card been the last).
        const auto inItsPlace = [list, place] {
            QQuickItem *card = nullptr;
            // After the removal of the last of 11 cards, place 10, the list counts 10 and the
            // smaller of 10 and 9 is taken: the new last card. For any other card its old place is
            // used.
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, card),
                                      Q_ARG(int, std::min(place, list->property("count").toInt() - 1)));
            return card;
        };
        QTRY_VERIFY_WITH_TIMEOUT(inItsPlace() && window->activeFocusItem()
                                     && inItsPlace()->isAncestorOf(window->activeFocusItem()),
                                 patience);
        QVERIFY(window->activeFocusItem()->property("visualFocus").toBool());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(window->activeFocusItem(), before.data(), patience);
        // Tab goes on from the control, not from the window's first button.
        QTest::keyClick(window, Qt::Key_Tab);
        QTRY_VERIFY_WITH_TIMEOUT(window->activeFocusItem() != before.data(), patience);
        // In the order of a card's controls the copy button follows the number, so Tab went on
        // from the right spot.
        QCOMPARE(window->activeFocusItem()->objectName(), u"copyButton"_s);
        QVERIFY(card->isAncestorOf(window->activeFocusItem()));
    }

    // End and Home have to work without a click into the list first.
    QTest::keyClick(window, Qt::Key_End);
    QTRY_VERIFY_WITH_TIMEOUT(list->property("atYEnd").toBool(), patience);
    QTest::keyClick(window, Qt::Key_Home);
    QTRY_VERIFY_WITH_TIMEOUT(list->property("atYBeginning").toBool(), patience);
}

void TestWindow::sheetsAreBuiltWhenFirstAskedFor_data()
{
    QTest::addColumn<Sheet>("sheet");
    QTest::addColumn<QString>("name");

    QTest::newRow("settings") << Sheet::settings << u"settingsSheet"_s;
    QTest::newRow("add PR") << Sheet::addPR << u"addPRSheet"_s;
    QTest::newRow("ready alert") << Sheet::readyAlert << u"readyAlert"_s;
}

// No sheet may exist before it is asked for, and asking for one must not build the others. Once
// built, a sheet is kept and used again.
void TestWindow::sheetsAreBuiltWhenFirstAskedFor()
{
    QFETCH(Sheet, sheet);
    QFETCH(QString, name);

    Session session;
    session.gh().setRules(rules({}));
    QVERIFY(session.open());
    AppStore &store = *session.store;
    QTRY_VERIFY_WITH_TIMEOUT(store.lastUpdated().isValid() && !store.refreshing(), patience);
    const QStringList all{u"settingsSheet"_s, u"addPRSheet"_s, u"readyAlert"_s};
    for (const QString &any : all)
        QVERIFY2(!session.popup(any), qPrintable(any));

    const auto ask = [&](bool shown) { askForSheet(store, sheet, shown); };
    ask(true);
    // A QPointer, so that a sheet destroyed on closing would show up as null and not as a stale
    // pointer.
    QPointer<QObject> built = session.sheet(name);
    QVERIFY(built);
    QTRY_VERIFY_WITH_TIMEOUT(built->property("opened").toBool(), patience);
    QVERIFY(session.caughtUp());
    for (const QString &other : all) {
        if (other != name)
            QVERIFY2(!session.popup(other), qPrintable(other));
    }

    // Closed and asked for again: the same sheet, kept.
    ask(false);
    QTRY_VERIFY_WITH_TIMEOUT(!built->property("visible").toBool(), patience);
    ask(true);
    QTRY_VERIFY_WITH_TIMEOUT(built->property("opened").toBool(), patience);
    // Compared by identity: a new sheet of the same name would not do.
    QCOMPARE(session.popup(name), built.data());
}

// Counts how often the store asks for the notification status as the window gains and loses the
// focus. Each comparison comes after caughtUp() or waits for the count, so a request on its way is
// not overlooked.
void TestWindow::activationRefreshesStatusAfterTheFirst()
{
    Session session;
    QQuickWindow *window = session.open({u"--demo"_s});
    QVERIFY(window);
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Only the store's own look as the window starts it: the first
    // activation is part of appearing and asks nothing.
    QVERIFY(session.caughtUp());
    const int atFirst = session.notifications->statusChecks;
    QCOMPARE(atFirst, 1);

    // Another window takes the focus; coming back asks once.
    QWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(session.caughtUp());
    QCOMPARE(session.notifications->statusChecks, atFirst);
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Back from another window the status may have changed in the system's settings, so it is
    // asked for once more.
    QTRY_COMPARE_WITH_TIMEOUT(session.notifications->statusChecks, atFirst + 1, patience);

    // Hidden and shown again: that first activation is part of appearing.
    window->hide();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(session.caughtUp());
    QCOMPARE(session.notifications->statusChecks, atFirst + 1);
}

namespace {

// The contrast ratio of two colours as accessibility guidelines define it,
// from 1 (alike) to 21 (black on white).
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &colour) {
        const auto linear = [](double value) {
            // Undoes the curve of a stored colour value, so that the channels can be added up as
            // amounts of light.
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double first = luminance(a);
    const double second = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White on
    // black gives (1 + 0.05) / (0 + 0.05) = 21, and the added 0.05 also keeps the divisor above
    // zero.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// `colour` drawn at `opacity` (its own alpha included) over `under`.
QColor over(const QColor &colour, qreal opacity, const QColor &under)
{
    // The two kinds of transparency multiply. Black with alpha 0.5 at opacity 0.5 covers a
    // quarter, so over white each channel comes out as 0.25 * 0 + 0.75 * 1 = 0.75.
    const qreal alpha = colour.alphaF() * opacity;
    const auto mix = [alpha](qreal top, qreal bottom) { return alpha * top + (1 - alpha) * bottom; };
    return QColor::fromRgbF(float(mix(colour.redF(), under.redF())), float(mix(colour.greenF(), under.greenF())),
                            float(mix(colour.blueF(), under.blueF())));
}

// The colour `item` is drawn on: its nearest ancestor that fills itself.
QColor surfaceUnder(const QQuickItem *item)
{
    // Starts at the parent, as an item's own fill is not what it is drawn on. Rectangles that are
    // not fully opaque are passed over.
    for (const QQuickItem *at = item->parentItem(); at; at = at->parentItem()) {
        const QColor colour = at->property("color").value<QColor>();
        if (at->inherits("QQuickRectangle") && colour.alpha() == 255)
            return colour;
    }
    // No opaque ancestor: the colour is invalid, which equals none of the theme's colours.
    return {};
}

// The item's box in the window's coordinates, which are also the pixel positions in a grabbed
// image at a scale of 1.
QRectF sceneBox(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Every palette of the window: each colour theme, light and dark.
struct Palette {
    QString choice;
    bool dark;
    [[nodiscard]] QString name() const { return choice + (dark ? u" dark"_s : u" light"_s); }
};
// Eight in all, four choices in light and dark. Tests that go through them set the choice and then
// the mode, and wait for a frame.
QList<Palette> everyPalette()
{
    QList<Palette> palettes;
    for (const QString &choice : {u"green"_s, u"purple"_s, u"pink"_s, u"teal"_s}) {
        for (const bool dark : {false, true})
            palettes.append({choice, dark});
    }
    return palettes;
}

// Assistive technology at work for as long as this lives.
class AssistiveTechnology
{
public:
    // Qt keeps this switch for the whole program, so the destructor turns it off again for later
    // tests, even when a check fails halfway.
    AssistiveTechnology() { QAccessible::setActive(true); }
    ~AssistiveTechnology() { QAccessible::setActive(false); }
    // A copy would switch accessibility off when it was destroyed, while the original was still in
    // use.
    AssistiveTechnology(const AssistiveTechnology &) = delete;
    AssistiveTechnology &operator=(const AssistiveTechnology &) = delete;
};

QAccessible::State accessibleState(QQuickItem *item)
{
    // An item with no accessible interface yields a state with every flag off, so checks for a set
    // flag fail instead of crashing.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    return accessible ? accessible->state() : QAccessible::State();
}

} // namespace

void TestWindow::settingsSheetFitsOrScrolls_data()
{
    QTest::addColumn<bool>("smallest");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("default size") << false << false;
    QTest::newRow("smallest size") << true << true;
}

// At the window's first size the whole settings form shows; in a window too
// short for it, a scroll bar says there is more, and scrolling shows it.
void TestWindow::settingsSheetFitsOrScrolls()
{
    QFETCH(bool, smallest);
    QFETCH(bool, scrolls);

    Session session;
    QQuickWindow *window = session.open({u"--demo"_s});
    QVERIFY(window);
    if (smallest) {
        window->resize(window->minimumSize());
        // The window's size follows the request a little later, and the sheet's room depends on
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(window->size(), window->minimumSize(), patience);
    }
    session.store->setSettingsVisible(true);
    QObject *sheet = session.openedSheet(u"settingsSheet"_s);
    QVERIFY(sheet);
    session.settle();

    auto *form = session.find(u"settingsForm"_s, sheet);
    QVERIFY(form);
    QQuickItem *bar = nullptr;
    // The scroll bar is found by class and direction, since it is one of the form's own parts and
    // not named here.
    for (QQuickItem *child : form->childItems()) {
        if (child->inherits("QQuickScrollBar") && child->property("orientation").toInt() == Qt::Vertical)
            bar = child;
    }
    QVERIFY(bar);
    const QRectF windowBox(QPointF(), window->size());
    // A popup is no item, but the parent of its content is the one that draws it, so that gives
    // the sheet's box.
    const QRectF sheetBox = sceneBox(sheet->property("contentItem").value<QQuickItem *>()->parentItem());
    QVERIFY2(windowBox.contains(sheetBox), qPrintable(u"sheet at %1,%2 %3×%4"_s.arg(sheetBox.x())
                                                          .arg(sheetBox.y())
                                                          .arg(sheetBox.width())
                                                          .arg(sheetBox.height())));
    // The form scrolls exactly when it needs more height than it has, and the row says which of
    // the two to expect at this size.
    const qreal needed = form->property("contentHeight").toReal();
    const qreal room = form->property("availableHeight").toReal();
    QVERIFY2((needed > room) == scrolls, qPrintable(u"the form needs %1 and has %2"_s.arg(needed).arg(room)));
    // Named after the row, with spaces replaced: "default size" becomes settings-default-size.
    session.screenshot(u"settings-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));

    // The scroll bar shows exactly when there is more, beside the form and
    // inside the sheet, in a colour that stands out from the sheet.
    auto *thumb = bar->property("contentItem").value<QQuickItem *>();
    QVERIFY(thumb);
    // The bar may be present but fully transparent, so its thumb's opacity counts as well.
    QCOMPARE(Session::shown(bar) && thumb->opacity() > 0, scrolls);
    if (scrolls) {
        const QRectF barBox = sceneBox(bar);
        QVERIFY(sheetBox.contains(barBox));
        QVERIFY(barBox.left() >= sceneBox(form).right());
        const QColor sheetColour =
            sheet->property("background").value<QQuickItem *>()->property("color").value<QColor>();
        // The thumb may be see-through, so its colour is mixed with the sheet's before the
        // contrast is measured.
        const QColor thumbColour = over(thumb->property("color").value<QColor>(), thumb->opacity(), sheetColour);
        QVERIFY2(contrast(thumbColour, sheetColour) >= 3.0, qPrintable(thumbColour.name()));
    }

    // Every control of the form can be seen: at once, or after scrolling to
    // the end for the last of them.
    auto *flickable = form->property("contentItem").value<QQuickItem *>();
    QVERIFY(flickable);
    // The whole control has to lie inside the form's box; one that is cut off does not count.
    const auto visible = [&](const QString &name) {
        QQuickItem *control = session.find(name, sheet);
        return control && sceneBox(form).contains(sceneBox(control));
    };
    const QStringList controls{u"scopeField"_s, u"intervalPicker"_s, u"checkField"_s,
                               u"botField"_s,   u"testAlert"_s,      u"demoSwitch"_s};
    if (scrolls) {
        QVERIFY(visible(controls.first()));
        // The last control has to start out of sight, or the scrolling below would prove nothing.
        QVERIFY(!visible(controls.last()));
        // The furthest the form can scroll: all of its content less the height of the visible
        // part.
        flickable->setProperty("contentY", needed - flickable->height());
        session.settle();
        QVERIFY(visible(controls.last()));
    } else {
        for (const QString &name : controls)
            QVERIFY2(visible(name), qPrintable(name));
    }
    // The two buttons stand outside the scrolling form, so they must be on the sheet at either
    // size.
    for (const QString &name : {u"cancelButton"_s, u"saveButton"_s})
        QVERIFY2(sheetBox.contains(sceneBox(session.find(name, sheet))), qPrintable(name));
}

// The interval list's row under the keyboard can be read, and told from the
// others, in every palette.
void TestWindow::intervalChoiceUnderTheKeyboardIsReadable()
{
    Session session;
    QVERIFY(session.open({u"--demo"_s}));
    session.store->setSettingsVisible(true);
    QObject *sheet = session.openedSheet(u"settingsSheet"_s);
    QVERIFY(sheet);
    QQuickItem *picker = session.find(u"intervalPicker"_s, sheet);
    QVERIFY(picker);
    // The drop-down list is a popup of its own, reached through the picker's property.
    auto *list = picker->property("popup").value<QObject *>();
    QVERIFY(list);
    QMetaObject::invokeMethod(list, "open");
    QTRY_VERIFY_WITH_TIMEOUT(list->property("opened").toBool(), patience);
    // Down the list from the current choice, as the arrow key goes.
    QMetaObject::invokeMethod(picker, "incrementCurrentIndex");
    QTRY_COMPARE_WITH_TIMEOUT(picker->property("highlightedIndex").toInt(),
                              picker->property("currentIndex").toInt() + 1, patience);

    for (const Palette &palette : everyPalette()) {
        session.theme->setChoice(palette.choice);
        session.theme->setDark(palette.dark);
        session.settle();
        const QColor listColour = list->property("background").value<QQuickItem *>()->property("color").value<QColor>();
        QList<QObject *> rows;
        // Collected anew for each palette, so no row is looked at through an old pointer.
        collect(list->property("contentItem").value<QObject *>(), rows);
        int highlighted = 0;
        for (QObject *object : std::as_const(rows)) {
            auto *row = qobject_cast<QQuickItem *>(object);
            if (!row || !row->inherits("QQuickItemDelegate") || !row->property("highlighted").toBool())
                continue;
            ++highlighted;
            const auto *background = row->property("background").value<QQuickItem *>();
            // A highlighted row without a visible background has the list's own colour and so
            // fails the check that it stands out.
            const QColor rowColour =
                background && background->isVisible()
                    ? over(background->property("color").value<QColor>(), background->opacity(), listColour)
                    : listColour;
            const QColor textColour =
                row->property("contentItem").value<QQuickItem *>()->property("color").value<QColor>();
            const QString what = palette.name() + u": "_s + textColour.name() + u" on "_s + rowColour.name();
            // Two measures: the text needs 4.5 against its row, and the row needs 3 against the
            // list, so that it can be told from its neighbours.
            QVERIFY2(contrast(textColour, rowColour) >= 4.5, qPrintable(what));
            QVERIFY2(contrast(rowColour, listColour) >= 3.0, qPrintable(palette.name() + u": the row stands out"_s));
        }
        // Exactly one row was examined; without this, a palette in which none was highlighted
        // would pass.
        QCOMPARE(highlighted, 1);
        if (palette.choice == u"pink"_s)
            session.screenshot(u"interval-list-"_s + QString(palette.name()).replace(u' ', u'-'));
    }
}

// A swatch with keyboard focus wears a ring around itself; the selected
// swatch's mark stays inside its own circle. Seen in the drawn pixels, in
// every palette.
void TestWindow::swatchFocusLooksUnlikeItsSelection()
{
    Session session;
    QVERIFY(session.open({u"--demo"_s}));
    // Two steps up from a swatch lies the capsule that holds them all, whose colour is the ground
    // for the comparisons.
    QQuickItem *picker = session.find(u"swatch-green"_s)->parentItem()->parentItem();
    QVERIFY(picker);

    for (const Palette &palette : everyPalette()) {
        session.theme->setChoice(palette.choice);
        session.theme->setDark(palette.dark);
        // Any swatch that is not the selected one will do: green, except when green itself is
        // selected.
        const QString otherChoice = palette.choice == u"green"_s ? u"purple"_s : u"green"_s;
        QQuickItem *selected = session.find(u"swatch-"_s + palette.choice);
        QQuickItem *other = session.find(u"swatch-"_s + otherChoice);
        QVERIFY(selected->property("selected").toBool() && !other->property("selected").toBool());
        const QColor capsule = picker->property("color").value<QColor>();

        const auto centre = [](QQuickItem *swatch) {
            return swatch->mapToScene(QPointF(swatch->width() / 2, swatch->height() / 2));
        };
        // Focus elsewhere, given by the mouse, which shows no ring.
        session.find(u"settingsButton"_s)->forceActiveFocus(Qt::MouseFocusReason);
        QVERIFY(!other->hasActiveFocus());
        session.settle();
        // Two pictures that differ only in where the focus is, so whatever changes between them
        // around the swatch is the ring.
        const QImage plain = session.window->grabWindow();
        other->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(other->property("visualFocus").toBool());
        session.settle();
        const QImage focused = session.window->grabWindow();
        if (palette.choice == u"teal"_s)
            session.screenshot(u"swatch-focus-"_s + QString(palette.name()).replace(u' ', u'-'));

        // What focus adds to the other swatch, beyond the circle a
        // selection fills.
        int ringPixels = 0;
        const QPointF otherCentre = centre(other);
        // A square of 29 by 29 pixels around the swatch's centre, large enough for the circle and
        // a ring outside it.
        for (int dy = -14; dy <= 14; ++dy) {
            for (int dx = -14; dx <= 14; ++dx) {
                const QPoint at = (otherCentre + QPointF(dx, dy)).toPoint();
                // Half a pixel is added to measure from the pixel's middle. Beyond 9.5 lies what
                // is outside the swatch's own circle.
                const qreal distance = QLineF(otherCentre, QPointF(at) + QPointF(0.5, 0.5)).length();
                if (distance > 9.5 && contrast(focused.pixelColor(at), plain.pixelColor(at)) >= 3.0)
                    ++ringPixels;
            }
        }
        // At least 50 changed pixels, so a few stray ones at the circle's edge do not pass for a
        // ring.
        QVERIFY2(ringPixels >= 50,
                 qPrintable(palette.name() + u": focus adds %1 pixels outside the circle"_s.arg(ringPixels)));

        // Just outside the selected swatch's circle lies the bare capsule.
        const QPointF selectedCentre = centre(selected);
        for (const QPointF direction : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)}) {
            // One point on each side of the selected swatch, 10.5 pixels from its centre and so
            // just past the circle. Its colour must be nearly that of the capsule, which leaves a
            // ring there to mean focus alone.
            const QPoint at = (selectedCentre + 10.5 * direction).toPoint();
            QVERIFY2(contrast(plain.pixelColor(at), capsule) < 1.2,
                     qPrintable(palette.name() + u": beside the selection "_s + plain.pixelColor(at).name()));
        }
    }
}

void TestWindow::focusRingShowsOnEveryKindOfButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("filled: a card's main button") << u"actionButton"_s;
    QTest::newRow("bordered: Enable alerts") << u"alertsButton"_s;
    QTest::newRow("borderless: the order") << u"sortButton"_s;
    QTest::newRow("icon: settings") << u"settingsButton"_s;
    QTest::newRow("bare: a card's number") << u"numberLink"_s;
    QTest::newRow("round: a card's copy button") << u"copyButton"_s;
    QTest::newRow("on a disc: another nudge") << u"shuffleButton"_s;
}

// Keyboard focus on a button draws a ring that stands out from what was
// there before by at least 3 : 1, all the way round, in every palette: on a
// button filled with the theme's colour as on a bare one.
void TestWindow::focusRingShowsOnEveryKindOfButton()
{
    QFETCH(QString, button);

    Session session;
    session.gh().setRules(rules({{.number = 1}}));
    QQuickWindow *window = session.open();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(session.store->lastUpdated().isValid() && !session.store->refreshing(), patience);
    // Some of these buttons belong to a card, which may be built a little after the store is done.
    QQuickItem *control = session.arrived(button);
    QVERIFY(control);
    QVERIFY(control->isEnabled());
    QQuickItem *elsewhere = session.find(u"refreshButton"_s);
    // The focus has to rest on some other control for the first picture, so the refresh button is
    // not among the rows.
    QVERIFY(elsewhere && elsewhere != control);

    for (const Palette &palette : everyPalette()) {
        session.theme->setChoice(palette.choice);
        session.theme->setDark(palette.dark);
        // Focus elsewhere, given by the mouse, which shows no ring.
        elsewhere->forceActiveFocus(Qt::MouseFocusReason);
        // Each palette needs a new picture without the ring, as all the colours have changed.
        session.settle();
        const QImage plain = window->grabWindow();
        control->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(control->property("visualFocus").toBool());
        session.settle();
        const QImage focused = window->grabWindow();
        if (palette.choice == u"green"_s)
            session.screenshot(u"focus-"_s + button + (palette.dark ? u"-dark"_s : u"-light"_s));

        // The button's box and six pixels around it, where a ring may lie, cut to the picture so
        // that no pixel outside it is read.
        const QRect around = sceneBox(control).toAlignedRect().adjusted(-6, -6, 6, 6) & plain.rect();
        int ringPixels = 0;
        for (int y = around.top(); y <= around.bottom(); ++y) {
            for (int x = around.left(); x <= around.right(); ++x) {
                if (contrast(focused.pixelColor(x, y), plain.pixelColor(x, y)) >= 3.0)
                    ++ringPixels;
            }
        }
        // A line of one pixel round the largest ellipse inside the button.
        const int perimeter = int(std::numbers::pi / 2 * (control->width() + control->height()));
        QVERIFY2(ringPixels >= perimeter,
                 qPrintable(palette.name()
                            + u": focus changes %1 pixels around a %2×%3 button"_s.arg(ringPixels)
                                  .arg(control->width())
                                  .arg(control->height())));
    }
}

// The sample-data switch shows its edge against its card, off or on, in
// every palette: at least 3 : 1, as a control's boundary must. Read from the
// drawn pixels, coming into the track from the card above and below it.
void TestWindow::switchEdgeStandsOutFromItsCard()
{
    Session session;
    QVERIFY(session.open());
    session.store->setSettingsVisible(true);
    QObject *sheet = session.openedSheet(u"settingsSheet"_s);
    QVERIFY(sheet);
    QQuickItem *demo = session.find(u"demoSwitch"_s, sheet);
    QVERIFY(demo);
    // The track is the part of the switch that the user sees as its outline; the item around it
    // may be larger.
    auto *track = demo->property("indicator").value<QQuickItem *>();
    QVERIFY(track);

    // The weakest contrast with the card of the first drawn pixels (two, for
    // a blended edge) met going into each column across the track's middle.
    const auto weakestEdge = [](const QImage &image, const QRectF &box, const QColor &card, int step) {
        // Starts at the highest ratio there is, so the first column already brings it down.
        double weakest = 21;
        // Only the middle stretch, from 30 to 70 percent of the width: towards its ends the track
        // curves away from a straight edge.
        for (int x = int(box.left() + 0.3 * box.width()); x <= int(box.left() + 0.7 * box.width()); ++x) {
            double strongest = 1;
            int drawn = 0;
            // Begins just outside the track, above it when going down and below it when going up,
            // so the card's own pixels come first.
            int y = step > 0 ? int(std::floor(box.top())) - 2 : int(std::ceil(box.bottom())) + 1;
            for (int passed = 0; passed < box.height() / 2 + 2 && drawn < 2; ++passed, y += step) {
                const double against = contrast(image.pixelColor(x, y), card);
                // From a ratio of 1.1 on, a pixel counts as drawn, and the next one is taken with
                // it. Ratios of 1.0, 1.0, 1.6 and 3.4 stop at the fourth pixel, and the column
                // counts as 3.4. A column where nothing is drawn stays at 1 and fails the caller's
                // check.
                if (drawn > 0 || against >= 1.1) {
                    strongest = std::max(strongest, against);
                    ++drawn;
                }
            }
            weakest = std::min(weakest, strongest);
        }
        return weakest;
    };
    for (const bool on : {false, true}) {
        // The switch follows the store, so both of its positions are reached without a click.
        session.store->setDemo(on);
        QTRY_COMPARE_WITH_TIMEOUT(demo->property("checked").toBool(), on, patience);
        for (const Palette &palette : everyPalette()) {
            session.theme->setChoice(palette.choice);
            session.theme->setDark(palette.dark);
            session.settle();
            const QColor card = surfaceUnder(demo);
            // Confirms that the ground found for the switch is the card, so the ratios are
            // measured against the right colour.
            QCOMPARE(card, session.theme->card());
            const QImage drawn = session.window->grabWindow();
            const QRectF box = sceneBox(track);
            // Down from above the track gives its top edge, up from below gives the bottom one.
            for (const int step : {1, -1}) {
                const double edge = weakestEdge(drawn, box, card, step);
                QVERIFY2(edge >= 3.0, qPrintable(palette.name() + (on ? u", on, "_s : u", off, "_s)
                                                 + (step > 0 ? u"top"_s : u"bottom"_s) + u": %1 : 1"_s.arg(edge)));
            }
        }
    }
}

// What a screen reader is told: a disabled control is neither enabled nor
// focusable, until it is enabled; the chosen swatch is checked.
void TestWindow::assistiveTechnologyHearsEnabledAndChecked()
{
    WatcherApp::exposeEnabledState(); // as the window's program does
    Session session;
    session.gh().setRules(rules({}));
    QVERIFY(session.open({u"--demo"_s}));
    const AssistiveTechnology assistive; // a screen reader starts once the window is there
    QQuickItem *card = session.arrived<QQuickItem>(u"card-128"_s);
    QVERIFY(card);

    // In sample mode the first four are off and the last two on, so both answers are met in one
    // window.
    const struct {
        QQuickItem *control;
        bool enabled;
    } controls[] = {
        {session.find(u"addPRButton"_s), false},      {session.find(u"refreshButton"_s), false},
        {session.find(u"numberLink"_s, card), false}, {session.find(u"copyButton"_s, card), false},
        {session.find(u"settingsButton"_s), true},    {session.find(u"shuffleButton"_s), true},
    };
    for (const auto &row : controls) {
        QVERIFY(row.control);
        QCOMPARE(row.control->isEnabled(), row.enabled);
        const QAccessible::State state = accessibleState(row.control);
        // The flags are single bits in the state, turned into bool to be compared.
        QVERIFY2(bool(state.disabled) == !row.enabled, qPrintable(row.control->objectName()));
        QVERIFY2(bool(state.focusable) == row.enabled, qPrintable(row.control->objectName()));
    }

    // The theme picker: checkable swatches, the chosen one checked; pressing
    // or toggling another through its actions chooses it.
    for (const QString &choice : {u"green"_s, u"purple"_s, u"pink"_s, u"teal"_s}) {
        const QAccessible::State state = accessibleState(session.find(u"swatch-"_s + choice));
        QVERIFY2(state.checkable, qPrintable(choice));
        QCOMPARE(bool(state.checked), choice == session.theme->choice());
    }
    for (const QString &action :
         {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()}) {
        // Never the present choice, so the action has something to change each time round.
        const QString next = session.theme->choice() == u"teal"_s ? u"pink"_s : u"teal"_s;
        QAccessibleInterface *swatch = QAccessible::queryAccessibleInterface(session.find(u"swatch-"_s + next));
        QVERIFY(swatch && swatch->actionInterface());
        // Both actions have to choose the swatch. Toggling the one just chosen is not tried here.
        swatch->actionInterface()->doAction(action);
        QTRY_COMPARE_WITH_TIMEOUT(session.theme->choice(), next, patience);
        for (const QString &choice : {u"green"_s, u"purple"_s, u"pink"_s, u"teal"_s})
            QVERIFY2(bool(accessibleState(session.find(u"swatch-"_s + choice)).checked) == (choice == next),
                     qPrintable(action + u" "_s + choice));
    }

    // Out of demo mode the buttons work again, and say so.
    QQuickItem *addPR = session.find(u"addPRButton"_s);
    session.store->setDemo(false);
    QTRY_VERIFY_WITH_TIMEOUT(addPR->isEnabled(), patience);
    // The state is read again after the change, which shows that it follows the control and was
    // not fixed when first asked for.
    QVERIFY(!accessibleState(addPR).disabled);
    QVERIFY(accessibleState(addPR).focusable);
}

void TestWindow::sheetsAreNamedDialogs_data()
{
    QTest::addColumn<Sheet>("sheet");
    QTest::addColumn<QString>("sheetName");
    QTest::addColumn<QString>("title");
    QTest::newRow("settings") << Sheet::settings << u"settingsSheet"_s << u"Make Tovrin yours"_s;
    QTest::newRow("add PR") << Sheet::addPR << u"addPRSheet"_s << u"Watch a pull request"_s;
    QTest::newRow("ready alert") << Sheet::readyAlert << u"readyAlert"_s << u"Ready alerts"_s;
}

// A screen reader meets each sheet as a dialog called by its heading.
void TestWindow::sheetsAreNamedDialogs()
{
    QFETCH(Sheet, sheet);
    QFETCH(QString, sheetName);
    QFETCH(QString, title);

    Session session;
    session.gh().setRules(rules({}));
    QVERIFY(session.open());
    // Switched on once the window is there, as in the test above, and switched off again when the
    // test ends.
    const AssistiveTechnology assistive;
    QTRY_VERIFY_WITH_TIMEOUT(!session.store->refreshing(), patience);
    askForSheet(*session.store, sheet, true);
    QObject *shown = session.openedSheet(sheetName);
    QVERIFY(shown);

    // The item that draws the popup carries its role and name, and it is the parent of the popup's
    // content.
    QQuickItem *dialog = shown->property("contentItem").value<QQuickItem *>()->parentItem();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(dialog);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Dialog);
    QCOMPARE(accessible->text(QAccessible::Name), title);
    // The heading shows the same words.
    QList<QObject *> all;
    collect(shown, all);
    // Some text in the sheet has to read exactly like the dialog's name, so what is heard and what
    // is seen agree.
    QVERIFY(std::any_of(all.cbegin(), all.cend(), [&](const QObject *object) {
        return object->inherits("QQuickText") && Session::text(object) == title;
    }));
}

void TestWindow::sheetsFocusAControlAsTheyOpen_data()
{
    QTest::addColumn<Sheet>("sheet");
    QTest::addColumn<QString>("sheetName");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("description");
    // The two forms have no description. The alert has its message there, and its focus goes to
    // the button for the main action.
    QTest::newRow("settings") << Sheet::settings << u"settingsSheet"_s << u"scopeField"_s << QString();
    QTest::newRow("add PR") << Sheet::addPR << u"addPRSheet"_s << u"linkField"_s << QString();
    QTest::newRow("ready alert") << Sheet::readyAlert << u"readyAlert"_s << u"openSettingsButton"_s
                                 << u"Alerts are off."_s;
}

// Each sheet puts the keyboard focus on its first control each time it
// opens, as a keyboard would, so that a screen reader says where the user
// is; the alert's message is read with its name.
void TestWindow::sheetsFocusAControlAsTheyOpen()
{
    QFETCH(Sheet, sheet);
    QFETCH(QString, sheetName);
    QFETCH(QString, focused);
    QFETCH(QString, description);

    Session session;
    session.gh().setRules(rules({{.number = 1}}));
    QQuickWindow *window = session.open();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    const AssistiveTechnology assistive;
    QTRY_VERIFY_WITH_TIMEOUT(session.store->lastUpdated().isValid() && !session.store->refreshing(), patience);

    // Twice, because the first opening builds the sheet and the second uses the one that was kept.
    for (int opening = 1; opening <= 2; ++opening) {
        askForSheet(*session.store, sheet, true);
        QObject *shown = session.openedSheet(sheetName);
        QVERIFY(shown);
        QQuickItem *control = session.find(focused, shown);
        QVERIFY(control);
        QTRY_COMPARE_WITH_TIMEOUT(window->activeFocusItem(), control, patience);
        // A button shows its ring, as when Tab reached it.
        if (control->property("visualFocus").isValid())
            QVERIFY(control->property("visualFocus").toBool());

        QQuickItem *dialog = shown->property("contentItem").value<QQuickItem *>()->parentItem();
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(dialog);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Description), description);

        askForSheet(*session.store, sheet, false);
        QTRY_VERIFY_WITH_TIMEOUT(!shown->property("visible").toBool(), patience);
        // The focus has to leave the sheet in between, or the second round would find it already
        // in place.
        QTRY_VERIFY_WITH_TIMEOUT(window->activeFocusItem() != control, patience);
    }
}

// The icons the views name, as the image provider draws them: the artwork
// in the colour the name carries, at the size asked for; nothing for a
// symbol or colour it does not know.
void TestWindow::symbolImagesDrawInTheirColour_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QColor>("colour"); // invalid: no image

    // The name is a symbol and a colour, separated by a slash. Eight digits put the alpha first:
    // 805b6cff is alpha 80 with 5b, 6c and ff.
    QTest::newRow("opaque") << u"checkmark/2f9e44"_s << QColor(0x2f, 0x9e, 0x44);
    QTest::newRow("translucent") << u"link/805b6cff"_s << QColor(0x5b, 0x6c, 0xff, 0x80);
    QTest::newRow("unknown symbol") << u"no.such.symbol/2f9e44"_s << QColor();
    QTest::newRow("no colour") << u"checkmark"_s << QColor();
    QTest::newRow("not a colour") << u"checkmark/green"_s << QColor();
}

void TestWindow::symbolImagesDrawInTheirColour()
{
    QFETCH(QString, id);
    QFETCH(QColor, colour);

    SymbolImages images;
    QSize size;
    // Converted to a format whose colours are not multiplied by alpha, so translucent pixels can
    // be compared with the plain colour. A null image stays null.
    const QImage image = images.requestImage(id, &size, QSize(20, 20)).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.isNull(), !colour.isValid());
    // Holds for the refused names too: an untouched QSize is -1 by -1 and a null image 0 by 0, so
    // the provider has to report the size in either case.
    QCOMPARE(size, image.size());
    if (image.isNull())
        return;
    QCOMPARE(image.size(), QSize(20, 20));
    // Every pixel drawn at all is the colour, edges only fainter.
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            strongest = std::max(strongest, pixel.alpha());
            // Very faint pixels are left out, as rounding leaves too little of their colour to
            // compare.
            if (pixel.alpha() < 64)
                continue;
            const int off = std::max({std::abs(pixel.red() - colour.red()), std::abs(pixel.green() - colour.green()),
                                      std::abs(pixel.blue() - colour.blue())});
            QVERIFY2(off <= 3, qPrintable(u"%1,%2 is %3"_s.arg(x).arg(y).arg(pixel.name(QColor::HexArgb))));
        }
    }
    // The most solid pixel has the alpha that was asked for: 128 in the translucent row, give or
    // take 2. Twice applied transparency would come out far lower.
    QVERIFY(std::abs(strongest - colour.alpha()) <= 2);
}

// Produces the pictures of the main states. Its only checks are that each state was reached and
// that each file could be saved.
void TestWindow::screenshots()
{
    Session session;
    QVERIFY(session.open({u"--demo"_s}));
    for (const QString &choice : {u"green"_s, u"purple"_s, u"pink"_s, u"teal"_s}) {
        for (const bool dark : {false, true}) {
            session.theme->setChoice(choice);
            session.theme->setDark(dark);
            session.screenshot(u"demo-"_s + choice + (dark ? u"-dark"_s : u"-light"_s));
        }
    }
    session.theme->setChoice(u"green"_s);
    session.theme->setDark(false);
    // The add sheet belongs to the real mode, so the samples are left first.
    session.store->setDemo(false);
    session.store->setAddPRVisible(true);
    QVERIFY(session.sheet(u"addPRSheet"_s));
    QTRY_VERIFY_WITH_TIMEOUT(session.popup(u"addPRSheet"_s)->property("opened").toBool(), patience);
    session.screenshot(u"add-pr"_s);
    session.store->setAddPRVisible(false);
    session.store->setSettingsVisible(true);
    QVERIFY(session.sheet(u"settingsSheet"_s));
    QTRY_VERIFY_WITH_TIMEOUT(session.popup(u"settingsSheet"_s)->property("opened").toBool(), patience);
    session.screenshot(u"settings-light"_s);
    session.theme->setDark(true);
    session.screenshot(u"settings-dark"_s);
    session.theme->setDark(false);
    session.store->setSettingsVisible(false);
    // The sheet has to be gone before the next picture, which shows the window behind it.
    QTRY_VERIFY_WITH_TIMEOUT(!session.popup(u"settingsSheet"_s)->property("visible").toBool(), patience);

    session.gh().setRules(failingSearch());
    session.store->requestRefresh();
    QTRY_VERIFY_WITH_TIMEOUT(!session.store->error().isEmpty() && !session.store->refreshing(), patience);
    session.screenshot(u"connection"_s);
    session.gh().setRules(rules({}, {}, 0, 40));
    session.store->requestRefresh();
    // The error has to be cleared as well as the pass ended, or the picture could still show the
    // error card.
    QTRY_VERIFY_WITH_TIMEOUT(session.store->error().isEmpty() && !session.store->refreshing(), patience);
    session.screenshot(u"empty"_s);
    // The window's smallest size, with the samples in the dark colours.
    session.window->resize(650, 560);
    session.theme->setDark(true);
    session.store->setDemo(true);
    QTRY_COMPARE_WITH_TIMEOUT(session.cards().size(), 3, patience);
    session.screenshot(u"demo-smallest"_s);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
