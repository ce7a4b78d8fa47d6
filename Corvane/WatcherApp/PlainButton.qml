import QtQuick
import QtQuick.Templates as T

// The base of every button drawn by hand (shuffle, a card's number and copy
// buttons, the swatches, the icon buttons): keyboard focus, the tooltip
// `tip`, and a press through assistive technology that, like a click, does
// nothing while the button is disabled.
T.AbstractButton {
    id: control

    property string tip

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: tip
    Accessible.onPressAction: if (control.enabled) control.clicked()

    TipRequest {
        target: control
        text: control.tip
        shown: control.hovered
    }
}
