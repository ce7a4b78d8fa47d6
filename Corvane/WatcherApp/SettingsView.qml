import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovrin

// The settings sheet. Edits stay in the fields until "Save settings"; the
// test alert and the sample-data switch act at once.
Sheet {
    id: sheet

    // The interval being edited, in seconds. A stored value other than the
    // three choices shows no choice and is saved unchanged.
    property real draftInterval: 60
    readonly property var intervals: [60, 120, 300]
    readonly property bool canSave: botField.text.trim() !== "" && checkField.text.trim() !== ""

    function save() {
        if (!canSave)
            return;
        scopeField.text = scopeField.text.trim();
        botField.text = botField.text.trim();
        checkField.text = checkField.text.trim();
        Store.saveSettings(scopeField.text, botField.text, checkField.text, draftInterval);
    }
    function cancel() {
        Store.settingsVisible = false;
    }

    objectName: "settingsSheet"
    title: "Make Tovrin yours"
    width: 570
    height: Math.min(650, (parent ? parent.height : 650) - 20)
    shown: Store.settingsVisible
    onDefaultRequested: save()
    onCancelRequested: cancel()
    onAboutToShow: {
        scopeField.text = Store.scope;
        botField.text = Store.botLogin;
        checkField.text = Store.completionCheck;
        draftInterval = Store.interval;
        form.contentItem.contentY = 0;
    }
    // The first field takes the focus, so that a screen reader says where
    // the user is, and Return saves.
    onOpened: scopeField.forceActiveFocus(Qt.TabFocusReason)

    component SectionHeader: Label {
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Theme.secondaryText
        Layout.topMargin: 4
    }
    component Caption: Label {
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Theme.secondaryText
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    component Group: Rectangle {
        default property alias rows: groupColumn.data
        Layout.fillWidth: true
        implicitHeight: groupColumn.implicitHeight + 24
        radius: 10
        color: Theme.card
        border.width: 1
        border.color: Theme.border
        ColumnLayout {
            id: groupColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: 8
        }
    }
    component FormField: TextField {
        id: formField
        Layout.fillWidth: true
        font.pixelSize: 13
        color: Theme.primaryText
        selectByMouse: true
        background: Rectangle {
            implicitHeight: 26
            radius: 6
            color: Theme.background
            border.width: formField.activeFocus ? 2 : 1
            border.color: formField.activeFocus ? Theme.accent : Theme.border
        }
    }
    component FieldLabel: Label {
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: Theme.primaryText
        Layout.preferredWidth: 170
    }

    // The sheet is built when first wanted, so its content may as well be
    // built with it rather than deferred.
    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 18

        Label {
            text: sheet.title
            textFormat: Text.PlainText
            font.pixelSize: 23
            font.weight: Font.DemiBold
            font.family: Format.roundedFamily
            color: Theme.primaryText
        }

        ScrollView {
            id: form
            objectName: "settingsForm"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            // Shown whenever the form runs past the sheet, in the sheet's
            // right margin beside the groups rather than over them.
            ScrollBar.vertical: ScrollBar {
                parent: form
                x: form.width + (sheet.rightPadding - width) / 2
                y: form.topPadding
                height: form.availableHeight
                policy: form.contentHeight > form.availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                palette.mid: Theme.secondaryText
                palette.dark: Theme.primaryText
            }

            ColumnLayout {
                width: form.availableWidth
                spacing: 6

                SectionHeader {
                    text: "Discover pull requests"
                    Layout.topMargin: 0
                }
                Group {
                    RowLayout {
                        Layout.fillWidth: true
                        FieldLabel {
                            text: "Search scope"
                        }
                        FormField {
                            id: scopeField
                            objectName: "scopeField"
                            Accessible.name: "Search scope"
                        }
                    }
                    Caption {
                        text: "Use author:@me for yours, repo:OWNER/REPO for a repository, or org:NAME for a team. Open PRs with “preview changes” are always included in the search conditions."
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        FieldLabel {
                            text: "Check every"
                        }
                        ComboBox {
                            id: intervalPicker
                            objectName: "intervalPicker"
                            Layout.preferredWidth: 160
                            model: ["1 minute", "2 minutes", "5 minutes"]
                            currentIndex: sheet.intervals.indexOf(sheet.draftInterval)
                            displayText: currentIndex < 0 ? "" : currentText
                            font.pixelSize: 13
                            Accessible.name: "Check every"
                            palette.button: Theme.background
                            palette.buttonText: Theme.primaryText
                            palette.text: Theme.primaryText
                            palette.dark: Theme.secondaryText
                            palette.mid: Theme.softFill
                            palette.window: Theme.card
                            palette.base: Theme.card
                            palette.highlight: Theme.accent
                            onActivated: index => sheet.draftInterval = sheet.intervals[index]

                            // The row the keyboard or the pointer is on (the
                            // list's current item) is filled with the accent,
                            // its text in the card's colour, so the choice can
                            // be read in every theme.
                            delegate: ItemDelegate {
                                id: choice

                                required property string modelData

                                width: ListView.view.width
                                text: modelData
                                font.pixelSize: 13
                                highlighted: ListView.isCurrentItem

                                contentItem: Label {
                                    text: choice.text
                                    textFormat: Text.PlainText
                                    font: choice.font
                                    color: choice.highlighted ? Theme.card : Theme.primaryText
                                    elide: Text.ElideRight
                                    verticalAlignment: Text.AlignVCenter
                                }
                                background: Rectangle {
                                    color: choice.highlighted ? Theme.accent : "transparent"
                                }
                            }
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                    }
                }

                SectionHeader {
                    text: "Recognize your preview"
                }
                Group {
                    RowLayout {
                        Layout.fillWidth: true
                        FieldLabel {
                            text: "Completion check name"
                        }
                        FormField {
                            id: checkField
                            objectName: "checkField"
                            Accessible.name: "Completion check name"
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        FieldLabel {
                            text: "Preview bot login"
                        }
                        FormField {
                            id: botField
                            objectName: "botField"
                            Accessible.name: "Preview bot login"
                        }
                    }
                    Caption {
                        text: "Use the exact check that confirms deployment is complete. Preview links are verified against the latest commit. Quenlar branch previews are checked against their deployed commit marker."
                    }
                }

                SectionHeader {
                    text: "Ready alerts"
                }
                Group {
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            objectName: "notificationStatus"
                            text: Store.notificationsEnabled ? "Notifications allowed" : "Notifications not enabled"
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: Theme.primaryText
                            Layout.fillWidth: true
                        }
                        TextButton {
                            objectName: "testAlert"
                            text: "Send test alert"
                            onClicked: Store.requestTestNotification()
                        }
                    }
                    Caption {
                        text: "One alert per PR and commit, remembered across restarts. The app must be running and your computer awake to check for previews."
                    }
                }

                Group {
                    Layout.topMargin: 6
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            text: "Explore sample data"
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: Theme.primaryText
                            Layout.fillWidth: true
                        }
                        ToggleSwitch {
                            objectName: "demoSwitch"
                            checked: Store.demo
                            Accessible.name: "Explore sample data"
                            onToggled: Store.demo = checked
                        }
                        // Beside the sample-data switch rather than below
                        // it: the sheet's height is fixed, and a row more
                        // would no longer fit at the window's first size.
                        Item {
                            implicitWidth: 16
                        }
                        Label {
                            text: "Start at login"
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: Theme.primaryText
                            Layout.fillWidth: true
                        }
                        ToggleSwitch {
                            objectName: "loginSwitch"
                            checked: Store.startAtLogin
                            Accessible.name: "Start at login"
                            // The store says what the desktop did: the
                            // switch follows it, not the press.
                            onToggled: {
                                Store.requestStartAtLogin(checked);
                                checked = Qt.binding(() => Store.startAtLogin);
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Item {
                Layout.fillWidth: true
            }
            TextButton {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: sheet.cancel()
            }
            TextButton {
                objectName: "saveButton"
                kind: "prominent"
                text: "Save settings"
                enabled: sheet.canSave
                onClicked: sheet.save()
            }
        }
    }
}
