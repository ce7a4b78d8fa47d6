import QtQuick
import Tovrin

// A borderless button that is only an icon; `tip` is its tooltip and,
// unless told otherwise, its accessible name.
PlainButton {
    id: control

    property string symbol
    property real iconSize: 14
    property color iconColor: Theme.secondaryText

    implicitWidth: 24
    implicitHeight: 24

    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            symbol: control.symbol
            size: control.iconSize
            color: control.iconColor
            opacity: control.enabled ? (control.pressed ? 0.6 : 1) : 0.4
        }
    }
    background: Rectangle {
        id: box
        radius: 6
        color: control.hovered && control.enabled ? Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g, Theme.secondaryText.b, 0.12) : "transparent"

        FocusRing {
            shape: box
            visible: control.visualFocus
        }
    }
}
