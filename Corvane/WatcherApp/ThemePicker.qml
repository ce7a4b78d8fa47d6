import QtQuick
import Tovrin

// One swatch per colour theme, on a capsule.
Rectangle {
    implicitWidth: swatches.implicitWidth + 8
    implicitHeight: swatches.implicitHeight + 4
    radius: height / 2
    color: Theme.card

    Row {
        id: swatches
        anchors.centerIn: parent
        spacing: 2

        Repeater {
            model: Theme.choices

            PlainButton {
                id: swatch

                required property var modelData
                readonly property bool selected: Theme.choice === modelData.id

                tip: modelData.title + " theme"
                objectName: "swatch-" + modelData.id
                implicitWidth: 20
                implicitHeight: 20
                Accessible.name: "Use " + modelData.title.toLowerCase() + " theme"
                Accessible.description: selected ? "Selected" : ""
                // A check box to assistive technology, checked one at a
                // time: that is how it tells the chosen swatch. Toggling it
                // chooses the theme, as pressing does.
                Accessible.role: Accessible.CheckBox
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.onToggleAction: if (swatch.enabled) swatch.clicked()
                onClicked: Theme.choice = modelData.id

                contentItem: Item {
                    Rectangle {
                        id: disc
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        radius: 9
                        color: swatch.selected ? Theme.softFill : "transparent"
                        border.width: swatch.selected ? 1 : 0
                        border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.6)
                    }
                    // Keyboard focus is a bold ring around the swatch, where
                    // the selection is a tinted disc inside it: the two never
                    // look alike.
                    FocusRing {
                        shape: disc
                        visible: swatch.visualFocus
                    }
                    Text {
                        anchors.centerIn: parent
                        text: swatch.modelData.symbol
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.family: "Noto Color Emoji"
                    }
                }
                background: null
            }
        }
    }
}
