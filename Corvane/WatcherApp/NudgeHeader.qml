import QtQuick
import QtQuick.Layouts
import Tovrin

// The header: a nudge (a joke or a self-care reminder) that another press
// of the shuffle button replaces, and the button that adds a pull request.
Rectangle {
    id: nudgeHeader

    // The nudges to show, kept by the window so that each press moves on.
    required property NudgeDeck deck

    implicitHeight: header.implicitHeight + 52
    color: Theme.headerBackground

    RowLayout {
        id: header
        anchors.fill: parent
        anchors.margins: 26
        spacing: 12

        // Placed by hand rather than by layouts: a layout here kept the
        // width or the height of the nudge before, wrapped the next title
        // inside the old width, and kept room for lines it no longer had.
        Column {
            id: nudgeColumn
            spacing: 7
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true

            // The title as wide as its words need, the shuffle button 9
            // after them.
            Item {
                id: titleRow
                width: nudgeColumn.width
                height: Math.max(title.height, shuffle.height)

                TextLabel {
                    id: title
                    objectName: "nudgeTitle"
                    text: nudgeHeader.deck.title
                    textFormat: Text.PlainText
                    font.pixelSize: 26
                    font.weight: Font.DemiBold
                    font.family: Format.roundedFamily
                    color: Theme.primaryText
                    wrapMode: Text.Wrap
                    // A wrapped label's own implicit width follows the width
                    // it was last given, so the words are measured apart.
                    width: Math.min(Math.ceil(titleWidth.advanceWidth) + 1, titleRow.width - 9 - shuffle.width)
                    anchors.verticalCenter: parent.verticalCenter

                    TextMetrics {
                        id: titleWidth
                        font: title.font
                        text: title.text
                    }
                }
                PlainButton {
                    id: shuffle
                    objectName: "shuffleButton"
                    x: title.width + 9
                    anchors.verticalCenter: parent.verticalCenter
                    tip: "Another little nudge"
                    implicitWidth: 28
                    implicitHeight: 28
                    Accessible.name: "Show another joke or self-care reminder"
                    onClicked: nudgeHeader.deck.nextNudge()
                    contentItem: Item {
                        Rectangle {
                            id: shuffleDisc
                            anchors.centerIn: parent
                            width: 20
                            height: 20
                            radius: 10
                            color: Theme.softFill

                            FocusRing {
                                shape: shuffleDisc
                                visible: shuffle.visualFocus
                            }
                        }
                        SymbolIcon {
                            anchors.centerIn: parent
                            symbol: "shuffle"
                            size: 11
                            color: Theme.accent
                        }
                    }
                    background: null
                }
            }
            TextLabel {
                objectName: "nudgeSubtitle"
                text: nudgeHeader.deck.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Theme.secondaryText
                wrapMode: Text.Wrap
                width: nudgeColumn.width
            }
        }

        TextButton {
            objectName: "addPRButton"
            Layout.alignment: Qt.AlignTop
            text: "Add PR"
            symbol: "plus"
            tip: "Paste a GitHub PR link to watch it, with or without a label."
            enabled: !Store.demo && !Store.refreshing && !Store.addingPR
            onClicked: Store.addPRVisible = true
        }
    }
}
