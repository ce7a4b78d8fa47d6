import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovrin

// "Ready alerts": why alerts could not be turned on, and the way to the
// desktop's notification settings.
Sheet {
    id: alert

    function dismiss() {
        Store.dismissNotificationMessage();
    }

    objectName: "readyAlert"
    title: "Ready alerts"
    width: 380
    shown: Store.notificationMessage !== "" && !Store.settingsVisible && !Store.addPRVisible
    onDefaultRequested: {
        Store.openNotificationSettings();
        dismiss();
    }
    onCancelRequested: dismiss()
    // Read out with the alert's name as it opens.
    description: Store.notificationMessage
    // Focus on the default button, which Return presses, so that a screen
    // reader reads the alert and where the user is; Escape stays "Not now".
    onOpened: openSettingsButton.forceActiveFocus(Qt.TabFocusReason)

    // The sheet is built when first wanted, so its content may as well be
    // built with it rather than deferred.
    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 12

        Label {
            text: alert.title
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Theme.primaryText
        }
        Label {
            objectName: "alertMessage"
            text: Store.notificationMessage
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.primaryText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: 8

            Item {
                Layout.fillWidth: true
            }
            TextButton {
                objectName: "notNowButton"
                text: "Not now"
                onClicked: alert.cancelRequested()
            }
            TextButton {
                id: openSettingsButton
                objectName: "openSettingsButton"
                kind: "prominent"
                text: "Open Notification Settings"
                onClicked: alert.defaultRequested()
            }
        }
    }
}
