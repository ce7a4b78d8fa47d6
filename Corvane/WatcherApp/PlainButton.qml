import QtQuick
import Tovrin

// The base of every button of the window: keyboard focus, the tooltip
// `tip` (shown while `tipShown`: on hover unless a wrapper that also hears a
// disabled button's hover shows it, and on focus from the keyboard, so that
// an icon tells what it does without a pointer), and a press through assistive
// technology that, like a click, does nothing while the button is
// disabled. `tip` names the button unless it is given a name of its own.
ButtonBase {
    id: control

    property string tip
    property bool tipShown: hovered || visualFocus

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + 2 * horizontalPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + 2 * verticalPadding)
    Accessible.role: Accessible.Button
    Accessible.name: tip
    Accessible.onPressAction: if (control.enabled) control.clicked()

    TipRequest {
        target: control
        text: control.tip
        shown: control.tipShown
    }
}
