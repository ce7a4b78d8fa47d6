import QtQuick
import QtQuick.Layouts
import Tovrin

// Shown in place of the cards while GitHub cannot be reached: what went
// wrong and how to sign in.
Rectangle {
    implicitHeight: connection.implicitHeight + 44
    radius: 16
    color: Theme.card

    ColumnLayout {
        id: connection
        anchors.fill: parent
        anchors.margins: 22
        spacing: 14

        RowLayout {
            spacing: 8
            SymbolIcon {
                symbol: "person.crop.circle.badge.exclamationmark"
                size: 20
                color: Theme.primaryText
            }
            TextLabel {
                text: "Let’s connect GitHub"
                textFormat: Text.PlainText
                font.pixelSize: 19
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
        }
        TextLabel {
            objectName: "errorText"
            text: Store.error
            // Read out as it appears, in place of the cards.
            Accessible.role: Accessible.AlertMessage
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.secondaryText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        TextLabel {
            text: "Sign in through GitHub CLI in Terminal. The app uses that connection to read your PRs and build results."
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.secondaryText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            spacing: 8
            TextButton {
                objectName: "copySignIn"
                kind: "prominent"
                text: "Copy sign-in command & open Terminal"
                onClicked: Store.copySignIn()
            }
            TextButton {
                objectName: "tryAgain"
                text: "Try again"
                enabled: !Store.refreshing
                onClicked: Store.requestRefresh()
            }
        }
        TextButton {
            objectName: "exploreSamples"
            kind: "link"
            text: "Explore with sample data"
            onClicked: Store.demo = true
        }
    }
}
