import QtQuick
import QtQuick.Controls.Basic

// The base of every button drawn by hand (shuffle, a card's number and copy
// buttons, the swatches, the icon buttons): keyboard focus, the tooltip
// `tip`, and a press through assistive technology that, like a click, does
// nothing while the button is disabled.
AbstractButton {
    id: control

    property string tip

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: tip
    Accessible.onPressAction: if (control.enabled) control.clicked()
    ToolTip.visible: hovered && tip !== ""
    ToolTip.text: tip
    ToolTip.delay: 600
}
