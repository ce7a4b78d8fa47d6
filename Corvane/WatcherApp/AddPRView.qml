import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovrin

// The sheet that watches a pull request by its link.
Sheet {
    id: sheet

    // What went wrong with the last try, shown under the field.
    property string error
    // This sheet asked the store to add, so the answer is ours to show.
    property bool waiting: false
    readonly property bool canWatch: field.text.trim() !== "" && !Store.addingPR && !Store.refreshing

    function watch() {
        if (!canWatch)
            return;
        error = "";
        waiting = true;
        Store.requestAddManualPR(field.text);
    }
    function cancel() {
        if (!Store.addingPR)
            Store.addPRVisible = false;
    }

    objectName: "addPRSheet"
    title: "Watch a pull request"
    width: 480
    shown: Store.addPRVisible && !Store.settingsVisible
    onDefaultRequested: watch()
    onCancelRequested: cancel()
    onAboutToShow: {
        field.text = "";
        error = "";
        waiting = false;
    }
    onOpened: field.forceActiveFocus()

    Connections {
        target: Store
        function onAddManualPRFinished(message) {
            if (!sheet.waiting)
                return;
            sheet.waiting = false;
            sheet.error = message;
        }
    }

    // The sheet is built when first wanted, so its content may as well be
    // built with it rather than deferred.
    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 16

        Label {
            text: sheet.title
            textFormat: Text.PlainText
            font.pixelSize: 23
            font.weight: Font.DemiBold
            font.family: Format.roundedFamily
            color: Theme.primaryText
        }
        Label {
            objectName: "addHelp"
            // Word joiners hold the dash to the words around it: no line
            // starts with it. A screen reader hears the sentence as written.
            text: "Paste a GitHub PR link. It doesn’t need a label or have to be yours\u2060—\u2060just one you can access."
            Accessible.name: "Paste a GitHub PR link. It doesn’t need a label or have to be yours—just one you can access."
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.secondaryText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        TextField {
            id: field
            objectName: "linkField"
            Layout.fillWidth: true
            placeholderText: "https://" + Format.gitHubWebHost + "/owner/repo/pull/123"
            enabled: !Store.addingPR
            font.pixelSize: 13
            color: Theme.primaryText
            selectByMouse: true
            Accessible.name: "Pull request link"
            // Heard with the field, to which the focus returns after a check.
            Accessible.description: sheet.error
            background: Rectangle {
                implicitHeight: 28
                radius: 6
                color: Theme.card
                border.width: field.activeFocus ? 2 : 1
                border.color: field.activeFocus ? Theme.accent : Theme.border
            }
        }
        // An error or the progress of a check shows here. Two lines are kept
        // for them, as long as most errors are, so that the sheet does not
        // jump as they come and go.
        Item {
            Layout.fillWidth: true
            implicitHeight: Math.max(2 * errorLines.lineSpacing, checkingRow.implicitHeight,
                                     errorRow.visible ? errorRow.implicitHeight : 0)

            FontMetrics {
                id: errorLines
                font: errorText.font
            }

            RowLayout {
                id: errorRow
                objectName: "errorRow"
                visible: sheet.error !== ""
                spacing: 6
                width: parent.width
                // Read out as it appears.
                Accessible.role: Accessible.AlertMessage
                Accessible.name: sheet.error

                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    symbol: "exclamationmark.circle"
                    size: 13
                    color: Theme.failureTint
                }
                Label {
                    id: errorText
                    objectName: "errorText"
                    text: sheet.error
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.failureTint
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
            RowLayout {
                id: checkingRow
                objectName: "checkingRow"
                visible: Store.addingPR
                spacing: 6

                BusySpinner {
                    objectName: "checkingProgress"
                }
                Label {
                    text: "Checking this PR…"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.secondaryText
                }
            }
        }
        Label {
            text: "Saved between launches. To remove it later, right-click its card and choose Remove manual tracking."
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Theme.secondaryText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.fillWidth: true

            TextButton {
                objectName: "cancelButton"
                text: "Cancel"
                enabled: !Store.addingPR
                onClicked: sheet.cancel()
            }
            Item {
                Layout.fillWidth: true
            }
            TextButton {
                objectName: "watchButton"
                kind: "prominent"
                text: "Watch PR"
                enabled: sheet.canWatch
                onClicked: sheet.watch()
            }
        }
    }
}
