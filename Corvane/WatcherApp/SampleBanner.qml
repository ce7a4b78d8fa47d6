import QtQuick
import QtQuick.Layouts
import Tovrin

// Says that the cards are samples, with the way back to real data.
Rectangle {
    implicitHeight: bannerRow.implicitHeight + 24
    radius: 10
    color: Qt.rgba(Theme.softFill.r, Theme.softFill.g, Theme.softFill.b, 0.5)

    RowLayout {
        id: bannerRow
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6

        SymbolIcon {
            symbol: "sparkles"
            size: 13
            color: Theme.primaryText
        }
        TextLabel {
            text: "Sample data · buttons are disabled"
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.primaryText
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
        TextButton {
            objectName: "connectGitHub"
            text: "Connect GitHub"
            fontSize: 12
            onClicked: Store.demo = false
        }
    }
}
