import QtQuick
import QtQuick.Controls.Basic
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
                Accessible.checkable: true
                Accessible.checked: selected
                onClicked: Theme.choice = modelData.id

                contentItem: Item {
                    Rectangle {
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        radius: 9
                        color: swatch.selected ? Theme.softFill : "transparent"
                        border.width: swatch.selected || swatch.visualFocus ? 1 : 0
                        border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, swatch.visualFocus ? 1 : 0.6)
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
