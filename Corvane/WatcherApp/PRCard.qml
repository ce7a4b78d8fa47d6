import QtQuick
import QtQuick.Layouts
import Tovrin

// One watched pull request, a delegate of the store's list model. The list
// builds and drops cards as they scroll, so whether its link was copied
// lately is kept by the list, which it tells of each copy.
Rectangle {
    id: card

    required property string title
    required property string url
    required property int number
    required property string repository
    required property string headSHA
    required property string state
    required property string stateTitle
    required property string symbol
    required property string explanation
    required property string actionTitle
    required property string actionURL
    required property string previewURL
    required property var createdAt
    // Added by the user by its link, so the user may remove it.
    required property bool manual

    // The link was copied lately; the list decides how long that lasts.
    property bool copied: false
    // How wide the widest main button in the list is: this card's is as
    // wide, so that the copy buttons line up.
    property real actionWidth
    // Counts copies; each one plays the icon's bounce once.
    property int copyAnimation: 0
    // Takes the keyboard focus when the menu closes and what had it is gone.
    property Item focusHome: null
    // The card's place in its list.
    required property int index

    readonly property color tint: Theme.badges[state] ?? Theme.secondaryText
    readonly property string copyTip: copied ? "Link copied" : (previewURL !== "" ? "Copy preview link" : "Copy PR link")
    readonly property string openedText: Format.shortDate(createdAt)

    signal linkCopied

    function copyLink() {
        Store.copyText(previewURL !== "" ? previewURL : url);
        copyAnimation += 1;
        linkCopied();
    }

    objectName: "card-" + number
    implicitHeight: column.implicitHeight + 36
    color: Theme.card
    radius: 15
    border.width: 1
    border.color: Theme.border
    Accessible.role: Accessible.Grouping
    Accessible.name: "#" + number + " " + title

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: mouse => card.showMenu(mouse.x, mouse.y)
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 18
        spacing: 12

        RowLayout {
            spacing: 7
            Layout.fillWidth: true

            SymbolIcon {
                symbol: card.symbol
                size: 13
                color: card.tint
            }
            TextLabel {
                objectName: "badge"
                text: card.stateTitle
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: card.tint
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            PlainButton {
                id: numberLink
                Keys.onTabPressed: event => event.accepted = card.leaves(true)
                Keys.onBacktabPressed: event => event.accepted = card.leaves(false)
                objectName: "numberLink"
                tip: "Open pull request on GitHub"
                enabled: !Store.demo
                horizontalPadding: 2
                verticalPadding: 2
                Accessible.name: "Open pull request #" + card.number + " on GitHub"
                onClicked: Store.open(card.url)
                contentItem: Row {
                    spacing: 4
                    opacity: numberLink.enabled ? 1 : 0.5
                    TextLabel {
                        objectName: "numberText"
                        text: "#" + card.number
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.family: Format.monospacedFamily
                        color: Theme.secondaryText
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    SymbolIcon {
                        symbol: "arrow.up.right"
                        size: 9
                        color: Theme.secondaryText
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                background: Rectangle {
                    id: numberBox
                    radius: 4
                    color: "transparent"

                    FocusRing {
                        shape: numberBox
                        visible: numberLink.visualFocus
                    }
                }
            }
        }

        TextLabel {
            objectName: "title"
            text: card.title
            textFormat: Text.PlainText
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: Theme.primaryText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        TextLabel {
            objectName: "explanation"
            text: card.explanation
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.secondaryText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        RowLayout {
            spacing: 8
            Layout.fillWidth: true

            TextLabel {
                id: repositoryLabel
                objectName: "repository"
                text: card.repository
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Theme.secondaryText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                // The first thing to give way when the row runs short, and
                // only then. An elided label's own implicit width shrinks to
                // what it shows, so the whole name is measured apart.
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.maximumWidth: Math.ceil(repositoryWidth.advanceWidth) + 1

                TextMetrics {
                    id: repositoryWidth
                    font: repositoryLabel.font
                    text: repositoryLabel.text
                }
                HoverHandler {
                    id: repositoryHover
                }
                TipRequest {
                    target: repositoryLabel
                    text: card.repository
                    shown: repositoryHover.hovered
                }
            }
            TextLabel {
                visible: card.headSHA !== ""
                text: "•"
                textFormat: Text.PlainText
                font.pixelSize: 9
                color: Theme.secondaryText
                Accessible.ignored: true
            }
            TextLabel {
                objectName: "commit"
                visible: card.headSHA !== ""
                text: card.headSHA.substring(0, 7)
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.family: Format.monospacedFamily
                color: Theme.secondaryText
            }
            TextLabel {
                visible: card.openedText !== ""
                text: "•"
                textFormat: Text.PlainText
                font.pixelSize: 9
                color: Theme.secondaryText
                Accessible.ignored: true
            }
            DateLabel {
                objectName: "opened"
                visible: card.openedText !== ""
                prefix: "Opened"
                date: card.createdAt
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredWidth: 0
            }

            PlainButton {
                id: copyButton
                Keys.onTabPressed: event => event.accepted = card.leaves(true)
                Keys.onBacktabPressed: event => event.accepted = card.leaves(false)
                objectName: "copyButton"
                tip: card.copyTip
                enabled: !Store.demo
                implicitWidth: 22
                implicitHeight: 22
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                onClicked: card.copyLink()

                // The icons' own size, which a copy bounces.
                property real iconScale: 1

                scale: card.copied ? 1.12 : 1
                Behavior on scale {
                    NumberAnimation {
                        // A spring going in, a plain ease-out coming back.
                        duration: card.copied ? 300 : 200
                        easing.type: card.copied ? Easing.OutBack : Easing.OutCubic
                        easing.overshoot: 2.2
                    }
                }

                background: Rectangle {
                    id: copyCircle
                    radius: width / 2
                    color: card.copied ? Theme.softFill : "transparent"
                    Behavior on color {
                        ColorAnimation {
                            duration: 200
                        }
                    }

                    FocusRing {
                        shape: copyCircle
                        visible: copyButton.visualFocus
                    }
                }
                contentItem: Item {
                    opacity: copyButton.enabled ? 1 : 0.45
                    scale: copyButton.iconScale

                    SymbolIcon {
                        anchors.centerIn: parent
                        symbol: "link"
                        size: 12
                        color: Theme.accent
                        opacity: card.copied ? 0 : 1
                        Behavior on opacity {
                            NumberAnimation {
                                duration: 150
                            }
                        }
                    }
                    SymbolIcon {
                        objectName: "copiedIcon"
                        anchors.centerIn: parent
                        symbol: "checkmark"
                        size: 12
                        color: Theme.accent
                        opacity: card.copied ? 1 : 0
                        Behavior on opacity {
                            NumberAnimation {
                                duration: 150
                            }
                        }
                    }
                }

                SequentialAnimation {
                    id: bounce
                    objectName: "bounce"
                    NumberAnimation {
                        target: copyButton
                        property: "iconScale"
                        from: 1
                        to: 1.2
                        duration: 120
                        easing.type: Easing.OutQuad
                    }
                    NumberAnimation {
                        target: copyButton
                        property: "iconScale"
                        to: 1
                        duration: 160
                        easing.type: Easing.InOutQuad
                    }
                }
                Connections {
                    target: card
                    function onCopyAnimationChanged() {
                        bounce.restart();
                    }
                }
            }

            Item {
                id: actionArea
                // Disabled buttons take no hover, so the tooltip lives on this wrapper.
                implicitWidth: Math.max(actionButton.implicitWidth, card.actionWidth)
                implicitHeight: actionButton.implicitHeight
                HoverHandler {
                    id: actionHover
                }
                TipRequest {
                    target: actionArea
                    text: actionButton.tip
                    shown: actionHover.hovered || actionButton.visualFocus
                }

                CardActionButton {
                    id: actionButton
                    Keys.onTabPressed: event => event.accepted = card.leaves(true)
                    Keys.onBacktabPressed: event => event.accepted = card.leaves(false)
                    objectName: "actionButton"
                    anchors.fill: parent
                    text: card.actionTitle
                    tip: Store.demo ? "Sample data; no real preview is connected." : card.actionTitle
                    tipShown: false
                    enabled: !Store.demo
                    onClicked: Store.open(card.actionURL)
                }
            }
        }
    }

    // Built when first asked for: most cards never show it.
    Loader {
        id: contextMenu
        active: false
        source: "CardMenu.qml"
    }
    Binding {
        target: contextMenu.item
        property: "home"
        value: card.focusHome
    }
    Connections {
        target: contextMenu.item
        function onRemoveRequested() {
            Store.requestRemoveManualPR(card.url);
        }
    }

    function showMenu(x, y) {
        // Pull requests found by the search have nothing to offer here.
        if (!manual)
            return;
        contextMenu.active = true;
        // The menu is loaded by its file name, so the tools know it only as an object.
        contextMenu.item.popup(card, x, y); // qmllint disable
    }

    // A card that leaves the list with the keyboard focus inside leaves its
    // place to the list, which hands the focus to the card that takes it.
    ListView.onRemove: {
        if (card.holds(card.Window.activeFocusItem))
            card.ListView.view.refocusIndex = card.index;
    }

    // Whether `item` lies in this card.
    function holds(item: Item): bool {
        for (let at = item; at; at = at.parent) {
            if (at === card)
                return true;
        }
        return false;
    }

    // Focus on the card's first control, or its last, for `reason`.
    function focusEdge(first: bool, reason: int) {
        let edge = card.nextItemInFocusChain(true);
        if (!first) {
            for (let next = edge; next && card.holds(next) && next !== card; next = next.nextItemInFocusChain(true))
                edge = next;
        }
        if (edge && card.holds(edge))
            edge.forceActiveFocus(reason);
    }

    // The card beside this one in the list may not be built yet, and Tab
    // would pass it by: past the edge of the card, the neighbour is built
    // and takes the focus. Past either end of the list Tab goes on as usual.
    // Each control asks, as a control handles Tab itself before its card
    // sees it.
    function leaves(forward: bool): bool {
        const focused = card.Window.activeFocusItem;
        const list = card.ListView.view;
        const next = forward ? card.index + 1 : card.index - 1;
        if (!list || !focused || card.holds(focused.nextItemInFocusChain(forward)) || next < 0 || next >= list.count)
            return false;
        list.positionViewAtIndex(next, ListView.Contain);
        const neighbour = list.itemAtIndex(next) as PRCard;
        if (!neighbour)
            return false;
        neighbour.focusEdge(forward, forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
        return true;
    }
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            card.showMenu(18, 18);
            event.accepted = true;
        }
    }
}
