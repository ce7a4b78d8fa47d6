// The window's buttons: what clicks them and what does not, the states
// their looks follow, and how their parts are laid out. Real input through
// a real window, offscreen.
#include "ButtonBase.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Each value is a whole gesture from first press to last release, played by Scene::give. A new
// value needs a case there and a row in clicks_data.
enum class Input {
    click,
    rightClick,
    pressLeaveRelease,
    pressLeaveReturnRelease,
    space,
    spaceHeld,
    shiftSpace,
    returnKey,
    pressThenFocusElsewhere,
};

// A window with one button, focused and under nothing else, and a second
// item to take focus away.
struct Scene {
    // Declared first, because the two items below are built as children of its content item, which
    // owns them from then on.
    QQuickWindow window;
    ButtonBase *button = new ButtonBase(window.contentItem());
    QQuickItem *elsewhere = new QQuickItem(window.contentItem());

    // The button covers x 50 to 110 and y 50 to 80. The other item has no size, so the pointer
    // cannot land on it; it takes focus only by call or by the Tab chain.
    Scene()
    {
        window.resize(200, 200);
        button->setPosition({50, 50});
        button->setSize({60, 30});
        elsewhere->setActiveFocusOnTab(true);
        window.show();
    }

    // The middle of the button in window coordinates: 50 + 60 / 2 = 80 and 50 + 30 / 2 = 65.
    [[nodiscard]] QPoint centre() const { return {80, 65}; }
    // Off the button but still within the 200 by 200 window, so the window goes on getting the
    // pointer's events.
    [[nodiscard]] static QPoint outside() { return {150, 150}; }

    // Builds the event by hand so that it can be marked as an auto-repeat. sendEvent delivers it
    // before returning, so a caller can check the button's state on the next line. The key reaches
    // whichever item has the active focus.
    void sendKey(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        QKeyEvent event(type, key, modifiers, key == Qt::Key_Space ? QStringLiteral(" ") : QString(), autoRepeat);
        QGuiApplication::sendEvent(&window, &event);
    }

    // Plays one gesture from start to end. Key gestures need the button focused beforehand; mouse
    // gestures are aimed by position.
    void give(Input input)
    {
        switch (input) {
        case Input::click:
            QTest::mouseClick(&window, Qt::LeftButton, {}, centre());
            break;
        case Input::rightClick:
            QTest::mouseClick(&window, Qt::RightButton, {}, centre());
            break;
        case Input::pressLeaveRelease:
            QTest::mousePress(&window, Qt::LeftButton, {}, centre());
            QTest::mouseMove(&window, outside());
            QTest::mouseRelease(&window, Qt::LeftButton, {}, outside());
            break;
        case Input::pressLeaveReturnRelease:
            QTest::mousePress(&window, Qt::LeftButton, {}, centre());
            QTest::mouseMove(&window, outside());
            QTest::mouseMove(&window, centre());
            QTest::mouseRelease(&window, Qt::LeftButton, {}, centre());
            break;
        case Input::space:
            sendKey(QEvent::KeyPress, Qt::Key_Space);
            sendKey(QEvent::KeyRelease, Qt::Key_Space);
            break;
        // One real press, three repeats each played as a marked release and press, and one real
        // release: eight events that must amount to a single click. A button that ignored the
        // repeat mark would click on each release.
        case Input::spaceHeld:
            sendKey(QEvent::KeyPress, Qt::Key_Space);
            for (int repeat = 0; repeat < 3; ++repeat) {
                sendKey(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, true);
                sendKey(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, true);
            }
            sendKey(QEvent::KeyRelease, Qt::Key_Space);
            break;
        case Input::shiftSpace:
            sendKey(QEvent::KeyPress, Qt::Key_Space, Qt::ShiftModifier);
            sendKey(QEvent::KeyRelease, Qt::Key_Space, Qt::ShiftModifier);
            break;
        case Input::returnKey:
            sendKey(QEvent::KeyPress, Qt::Key_Return);
            sendKey(QEvent::KeyRelease, Qt::Key_Return);
            break;
        // The focus leaves and returns while the key is down. Losing it must void the press, so
        // the release that follows finds nothing to complete.
        case Input::pressThenFocusElsewhere:
            sendKey(QEvent::KeyPress, Qt::Key_Space);
            elsewhere->forceActiveFocus(Qt::TabFocusReason);
            button->forceActiveFocus(Qt::TabFocusReason);
            sendKey(QEvent::KeyRelease, Qt::Key_Space);
            break;
        }
    }
};

} // namespace

// Lets the gestures travel through the test's data table as a column type. The macro specialises a
// global template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Input)

class TestButtonBase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clicks_data();
    void clicks();
    void pressedWhileHeldOverIt();
    void visualFocus_data();
    void visualFocus();
    void hoveredFollowsThePointer();
    void partsFillItInsideItsPaddings();
    void replacedPartGoes();
};

// Runs once before the tests. The graphics API has to be chosen before the first window is made,
// and the software renderer needs no graphics hardware.
void TestButtonBase::initTestCase()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

// A click needs press and release of the left button, both over the button, or of the plain space
// bar with the focus kept throughout. Return and a modified space do nothing, nor does a disabled
// button.
void TestButtonBase::clicks_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("clicks");
    QTest::newRow("click") << Input::click << true << 1;
    QTest::newRow("right click") << Input::rightClick << true << 0;
    QTest::newRow("press, leave, release outside") << Input::pressLeaveRelease << true << 0;
    QTest::newRow("press, leave, come back, release") << Input::pressLeaveReturnRelease << true << 1;
    QTest::newRow("space") << Input::space << true << 1;
    QTest::newRow("space held down") << Input::spaceHeld << true << 1;
    QTest::newRow("shift+space") << Input::shiftSpace << true << 0;
    QTest::newRow("return") << Input::returnKey << true << 0;
    QTest::newRow("space, focus away and back, release") << Input::pressThenFocusElsewhere << true << 0;
    QTest::newRow("click, disabled") << Input::click << false << 0;
    QTest::newRow("space, disabled") << Input::space << false << 0;
}

void TestButtonBase::clicks()
{
    QFETCH(Input, input);
    QFETCH(bool, enabled);

    Scene scene;
    QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
    // The focus is given while the button is still enabled, so the disabled rows begin with a
    // button that had it, and "space, disabled" tests more than a button that was never focused.
    scene.button->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(scene.button->hasActiveFocus());
    scene.button->setEnabled(enabled);
    QSignalSpy clicked(scene.button, &ButtonBase::clicked);

    scene.give(input);
    // Compares with the "clicks" column of the current row.
    QTEST(int(clicked.size()), "clicks");
    // No gesture may leave the button stuck down, whether or not it clicked.
    QVERIFY(!scene.button->isPressed());
}

// Follows the pressed state step by step, first with the mouse and then with the space bar, where
// clicks looks only at the outcome.
void TestButtonBase::pressedWhileHeldOverIt()
{
    Scene scene;
    QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
    QSignalSpy pressedChanged(scene.button, &ButtonBase::pressedChanged);

    QTest::mousePress(&scene.window, Qt::LeftButton, {}, scene.centre());
    QVERIFY(scene.button->isPressed());
    // Pressed by the mouse, the button takes the focus, without a ring.
    QVERIFY(scene.button->hasActiveFocus());
    // The same focus arriving by Tab would show a ring; the reason for the focus makes the
    // difference.
    QVERIFY(!scene.button->hasVisualFocus());
    QTest::mouseMove(&scene.window, Scene::outside());
    QVERIFY(!scene.button->isPressed());
    QTest::mouseMove(&scene.window, scene.centre());
    QVERIFY(scene.button->isPressed());
    // Disabled while held, it lets go.
    scene.button->setEnabled(false);
    QVERIFY(!scene.button->isPressed());
    QTest::mouseRelease(&scene.window, Qt::LeftButton, {}, scene.centre());
    // Four changes: down on the press, up on leaving, down on return, up on being disabled. The
    // release that came after that adds none.
    QCOMPARE(pressedChanged.size(), 4);

    // Held down, the space bar keeps the button pressed through the
    // keyboard's repeats, and clicks it once let go.
    scene.button->setEnabled(true);
    scene.button->forceActiveFocus(Qt::TabFocusReason);
    QSignalSpy clicked(scene.button, &ButtonBase::clicked);
    scene.sendKey(QEvent::KeyPress, Qt::Key_Space);
    QVERIFY(scene.button->isPressed());
    for (int repeat = 0; repeat < 3; ++repeat) {
        scene.sendKey(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, true);
        scene.sendKey(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, true);
        QVERIFY(scene.button->isPressed());
    }
    // The repeats contain releases, yet none of them may click while the key is held.
    QCOMPARE(clicked.size(), 0);
    scene.sendKey(QEvent::KeyRelease, Qt::Key_Space);
    QVERIFY(!scene.button->isPressed());
    QCOMPARE(clicked.size(), 1);
}

// The ring is for those who move by keyboard, so Tab, Backtab and shortcuts show it, while the
// mouse and focus set by the program do not.
void TestButtonBase::visualFocus_data()
{
    QTest::addColumn<Qt::FocusReason>("reason");
    QTest::addColumn<bool>("shown");
    QTest::newRow("tab") << Qt::TabFocusReason << true;
    QTest::newRow("backtab") << Qt::BacktabFocusReason << true;
    QTest::newRow("shortcut") << Qt::ShortcutFocusReason << true;
    QTest::newRow("mouse") << Qt::MouseFocusReason << false;
    QTest::newRow("other") << Qt::OtherFocusReason << false;
}

// Only focus that came from the keyboard shows, and it goes with the focus.
void TestButtonBase::visualFocus()
{
    QFETCH(Qt::FocusReason, reason);
    QFETCH(bool, shown);

    Scene scene;
    QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
    scene.button->forceActiveFocus(reason);
    QVERIFY(scene.button->hasActiveFocus());
    // Having the focus and showing it are separate: the button holds the active focus in each row,
    // and only the ring varies.
    QCOMPARE(scene.button->hasVisualFocus(), shown);

    // Disabled for a while, as buttons are while a check runs: the focus
    // comes back as it was, ring and all.
    scene.button->setEnabled(false);
    QVERIFY(!scene.button->hasActiveFocus());
    QVERIFY(!scene.button->hasVisualFocus());
    scene.button->setEnabled(true);
    QVERIFY(scene.button->hasActiveFocus());
    QCOMPARE(scene.button->hasVisualFocus(), shown);
    // Unless the focus went elsewhere meanwhile.
    scene.button->setEnabled(false);
    // Moves the focus while the button is disabled, so enabling it again must not take the focus
    // back.
    scene.elsewhere->forceActiveFocus(Qt::MouseFocusReason);
    scene.button->setEnabled(true);
    QVERIFY(!scene.button->hasActiveFocus());
    // The focus now returns for a reason that shows no ring, so a ring remembered from an earlier
    // Tab must not reappear with it.
    scene.button->forceActiveFocus(Qt::OtherFocusReason);
    QVERIFY(!scene.button->hasVisualFocus());

    scene.elsewhere->forceActiveFocus(Qt::MouseFocusReason);
    QVERIFY(!scene.button->hasVisualFocus());
    // Tab moves focus along the chain: onto the button, with a ring.
    QTest::keyClick(&scene.window, Qt::Key_Backtab);
    QVERIFY(scene.button->hasActiveFocus());
    QVERIFY(scene.button->hasVisualFocus());
}

void TestButtonBase::hoveredFollowsThePointer()
{
    Scene scene;
    QVERIFY(QTest::qWaitForWindowExposed(&scene.window));

    // From wherever the pointer was left, over the button and off it.
    QTest::mouseMove(&scene.window, Scene::outside());
    QTest::mouseMove(&scene.window, scene.centre());
    // Tried repeatedly, because hover may be worked out on a later pass of the event loop than the
    // move itself.
    QTRY_VERIFY(scene.button->isHovered());
    QTest::mouseMove(&scene.window, Scene::outside());
    QTRY_VERIFY(!scene.button->isHovered());

    QTest::mouseMove(&scene.window, scene.centre());
    QTRY_VERIFY(scene.button->isHovered());
    // A disabled button hears nothing of the pointer.
    scene.button->setEnabled(false);
    // Checked at once and without a pointer move: being disabled must itself end the hover, as no
    // further event will come to do it.
    QVERIFY(!scene.button->isHovered());
}

// The background fills the whole button whatever the paddings; the content fills what they leave.
void TestButtonBase::partsFillItInsideItsPaddings()
{
    Scene scene;
    auto *background = new QQuickItem;
    background->setImplicitWidth(40);
    background->setImplicitHeight(26);
    auto *content = new QQuickItem;
    content->setImplicitWidth(30);
    content->setImplicitHeight(14);
    QSignalSpy contentSize(scene.button, &ButtonBase::implicitContentSizeChanged);

    // The sizes were set in the scene and the parts and paddings come after, so each setter must
    // lay the parts out again by itself.
    scene.button->setBackground(background);
    scene.button->setContentItem(content);
    scene.button->setHorizontalPadding(12);
    scene.button->setVerticalPadding(5);

    QCOMPARE(background->parentItem(), scene.button);
    QCOMPARE(content->parentItem(), scene.button);
    // Both parts are children of the button, so their z values decide that the content is drawn
    // over the background, whichever was set first.
    QVERIFY(background->z() < content->z());
    QCOMPARE(QRectF(background->position(), background->size()), QRectF(0, 0, 60, 30));
    // The padding counts on both sides: 60 - 2 * 12 = 36 wide and 30 - 2 * 5 = 20 high, starting
    // at (12, 5).
    QCOMPARE(QRectF(content->position(), content->size()), QRectF(12, 5, 36, 20));
    QCOMPARE(scene.button->implicitBackgroundWidth(), 40.0);
    QCOMPARE(scene.button->implicitBackgroundHeight(), 26.0);
    QCOMPARE(scene.button->implicitContentWidth(), 30.0);
    QCOMPARE(scene.button->implicitContentHeight(), 14.0);

    // The parts follow the button's size, and the button hears of its
    // content's.
    scene.button->setSize({100, 40});
    QCOMPARE(QRectF(background->position(), background->size()), QRectF(0, 0, 100, 40));
    // Only the size changes, to 100 - 24 = 76 by 40 - 10 = 30; the corner stays at the paddings.
    QCOMPARE(QRectF(content->position(), content->size()), QRectF(12, 5, 76, 30));
    // Drops the signals sent while the parts were being set, so that the count below is for this
    // one change.
    contentSize.clear();
    content->setImplicitWidth(50);
    QCOMPARE(contentSize.size(), 1);
    QCOMPARE(scene.button->implicitContentWidth(), 50.0);

    // Paddings wider than the button leave the content no room, never less.
    scene.button->setHorizontalPadding(60);
    // The sum would be 100 - 2 * 60 = -20, which has to be held at zero.
    QCOMPARE(content->width(), 0.0);
}

// A part the button made goes with it when replaced; one it was lent is
// given back, no longer its child.
void TestButtonBase::replacedPartGoes()
{
    Scene scene;
    // Made as the button's child, so the button owns it. The QPointer turns null when the item is
    // deleted, which makes the deletion visible.
    QPointer<QQuickItem> made = new QQuickItem(scene.button);
    scene.button->setContentItem(made);
    // Lives on the stack without a parent, so the button must not delete it. Declared after the
    // scene, it is also destroyed before it.
    QQuickItem lent;
    scene.button->setBackground(&lent);

    scene.button->setContentItem(new QQuickItem);
    scene.button->setBackground(nullptr);
    // Tried repeatedly, since the deletion may be left to the event loop.
    QTRY_VERIFY(made.isNull());
    // A lent item that remained a child would still be drawn in the button.
    QCOMPARE(lent.parentItem(), nullptr);
    // Without a background its implicit size counts as zero, rather than staying at the last
    // part's.
    QCOMPARE(scene.button->implicitBackgroundWidth(), 0.0);
}

// Windows and input need a GUI application object, which this macro creates, unlike its guiless
// counterpart.
QTEST_MAIN(TestButtonBase)
#include "tst_buttonbase.moc"
