import QtQuick
import QtQuick.Layouts
import Tovrin

// The window's text buttons in their four looks: "standard" (bordered),
// "prominent" (filled with the theme's button colour), "link" and
// "borderless". An optional icon sits before the text, or after it with
// `iconAfter`.
PlainButton {
    id: control

    property string text
    property string kind: "standard"
    property string symbol
    property bool iconAfter: false
    property real iconSize: 12
    property real fontSize: 13
    property color textColor: kind === "prominent" ? "white"
                             : kind === "link" ? Theme.accent
                             : kind === "borderless" ? Theme.secondaryText
                             : Theme.primaryText
    property bool small: false

    // The label's font, for measuring.
    readonly property font font: label.font
    readonly property bool framed: kind === "standard" || kind === "prominent"

    horizontalPadding: framed ? (small ? 8 : 12) : 2
    verticalPadding: framed ? (small ? 3 : 5) : 2
    Accessible.name: text

    contentItem: RowLayout {
        spacing: control.iconAfter ? 6 : 5
        opacity: control.enabled ? 1 : 0.45
        layoutDirection: control.iconAfter ? Qt.RightToLeft : Qt.LeftToRight

        SymbolIcon {
            visible: control.symbol !== ""
            symbol: control.symbol
            size: control.iconSize
            color: control.textColor
        }
        TextLabel {
            id: label
            text: control.text
            // The button itself is named by its text.
            Accessible.ignored: true
            textFormat: Text.PlainText
            font.pixelSize: control.fontSize
            color: control.textColor
            // Never shortened: a shortened label's implicit width follows
            // what it shows, and the window's smallest size follows the
            // buttons' implicit widths.
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
        }
    }

    background: Rectangle {
        id: box
        implicitHeight: control.framed ? (control.small ? 20 : 26) : 0
        radius: control.small ? 5 : 6
        visible: control.framed || control.visualFocus
        color: control.kind === "prominent"
               ? (control.pressed ? Qt.darker(Theme.button, 1.15) : Theme.button)
               : control.kind === "standard"
                 ? (control.pressed ? Theme.softFill : control.hovered && control.enabled ? Qt.rgba(Theme.softFill.r, Theme.softFill.g, Theme.softFill.b, 0.6) : Theme.card)
                 : "transparent"
        opacity: control.enabled || control.kind !== "prominent" ? 1 : 0.5
        border.width: control.kind === "standard" ? 1 : 0
        border.color: Theme.border

        FocusRing {
            shape: box
            visible: control.visualFocus
        }
    }
}
