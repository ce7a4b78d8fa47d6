import QtQuick
import QtQuick.Layouts
import Tovrin

// The footer: alerts, when the list was last checked, refresh, theme,
// settings and the credit line.
RowLayout {
    spacing: 7

    RowLayout {
        spacing: 6

        SymbolIcon {
            objectName: "bell"
            symbol: Store.notificationsEnabled ? "bell.badge" : "bell.slash"
            size: 14
            color: Store.notificationsEnabled ? Theme.accent : Theme.secondaryText
        }
        TextLabel {
            id: alertsOn
            objectName: "alertsOn"
            visible: Store.notificationsEnabled
            text: "Alerts on"
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Theme.secondaryText
            HoverHandler {
                id: alertsOnHover
            }
            TipRequest {
                target: alertsOn
                text: "We’ll notify you when a new preview is ready."
                shown: alertsOnHover.hovered
            }
        }
        TextButton {
            id: alertsButton
            objectName: "alertsButton"
            visible: !Store.notificationsEnabled
            small: true
            fontSize: 11
            text: Store.requestingNotifications ? "Enabling…" : Store.notificationsBlocked ? "Allow in Settings" : "Enable alerts"
            tip: "We’ll notify you when a new preview is ready."
            enabled: !Store.requestingNotifications
            // Gone once alerts are on, with the focus it had (or had before
            // it was disabled, and would take back hidden): the next control
            // takes it, as it came.
            onVisibleChanged: {
                if (!alertsButton.visible && alertsButton.focus)
                    alertsButton.nextItemInFocusChain(true).forceActiveFocus(alertsButton.focusReason);
            }
            onClicked: {
                if (Store.notificationsBlocked)
                    Store.openNotificationSettings();
                else
                    Store.requestEnableNotifications();
            }
        }
        FooterDivider {}
        TextLabel {
            objectName: "refreshStatus"
            readonly property string checkedAt: Format.shortTime(Store.lastUpdated)
            text: Store.refreshing ? "Checking…" : checkedAt !== "" ? "Checked " + checkedAt : ""
            textFormat: Text.PlainText
            visible: text !== ""
            font.pixelSize: 11
            color: Theme.secondaryText
            wrapMode: Text.NoWrap
        }
        IconButton {
            objectName: "refreshButton"
            symbol: "arrow.clockwise"
            tip: "Refresh pull requests"
            enabled: !Store.refreshing && !Store.demo
            onClicked: Store.requestRefresh()
        }
    }

    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 10
    }

    RowLayout {
        spacing: 7

        ThemePicker {
            objectName: "themePicker"
        }
        FooterDivider {}
        IconButton {
            objectName: "settingsButton"
            symbol: "gearshape"
            tip: "Tovrin settings"
            onClicked: Store.settingsVisible = true
        }
    }

    FooterDivider {}

    TextLabel {
        objectName: "credit"
        text: "Made with care for people who wait on previews"
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: Theme.secondaryText
        wrapMode: Text.NoWrap
    }
}
