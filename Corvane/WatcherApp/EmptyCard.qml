import QtQuick
import QtQuick.Layouts
import Tovrin

// Shown in place of the cards when no pull request is watched.
Rectangle {
    implicitHeight: empty.implicitHeight + 72
    radius: 16
    color: Theme.card

    ColumnLayout {
        id: empty
        anchors.fill: parent
        anchors.margins: 36
        spacing: 14

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            symbol: "tray"
            size: 32
            color: Theme.secondaryText
        }
        TextLabel {
            objectName: "emptyTitle"
            Layout.alignment: Qt.AlignHCenter
            text: Store.refreshing ? "Looking for your previews…" : "All clear for now"
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: Font.DemiBold
            font.family: Format.roundedFamily
            color: Theme.primaryText
        }
        TextLabel {
            Layout.fillWidth: true
            text: "Open PRs matching your scope and labeled “preview changes” appear here automatically."
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.secondaryText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        TextLabel {
            objectName: "scopeText"
            Layout.fillWidth: true
            text: "Scope: " + (Store.scope === "" ? "all accessible repositories" : Store.scope)
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.family: Format.monospacedFamily
            color: Theme.secondaryText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            TextButton {
                objectName: "changeScope"
                text: "Change scope"
                onClicked: Store.settingsVisible = true
            }
            TextButton {
                objectName: "seeSamples"
                text: "See sample data"
                onClicked: Store.demo = true
            }
        }
    }
}
