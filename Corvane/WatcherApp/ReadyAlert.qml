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

    contentItem: ColumnLayout {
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
                objectName: "openSettingsButton"
                kind: "prominent"
                text: "Open Notification Settings"
                onClicked: alert.defaultRequested()
            }
        }
    }
}
