import QtQuick
import QtQuick.Layouts
import Tovrin

// The main window's content. It owns nothing but view state, the nudge deck
// and the copy confirmations: what it shows comes from the store, and every
// button asks the store to act.
Rectangle {
    id: dashboard

    readonly property alias nudges: deck
    // How long a card confirms a copy, in milliseconds.
    property int copyConfirmation: 2000
    // The pull requests whose links were copied lately, by link, each with
    // the moment its confirmation ends. Kept here rather than in the cards,
    // which come and go as they scroll and as the list changes.
    property var copiedLinks: ({})

    // Confirms a copy for `copyConfirmation` from now, however recent the
    // last one.
    function confirmCopy(link) {
        const links = Object.assign({}, copiedLinks);
        links[link] = Date.now() + copyConfirmation;
        copiedLinks = links;
        copyReset.schedule();
    }

    // The window shrinks no narrower than this: the footer never wraps, and
    // grows by the time of the last check once there is one.
    implicitWidth: Math.max(650, statusFooter.implicitWidth + statusFooter.Layout.leftMargin + statusFooter.Layout.rightMargin)
    implicitHeight: 560
    color: Theme.background
    // Takes the keys nothing inside takes, such as Page Down with focus on
    // a card's button.
    focus: true

    // Page Up and Down, Home and End scroll the list from wherever focus is.
    Keys.onPressed: event => {
        const page = cards.height - 2 * cards.spacing;
        if (event.key === Qt.Key_PageDown)
            cards.scrollTo(cards.contentY + page);
        else if (event.key === Qt.Key_PageUp)
            cards.scrollTo(cards.contentY - page);
        else if (event.key === Qt.Key_Home)
            cards.scrollTo(-Infinity);
        else if (event.key === Qt.Key_End)
            cards.scrollTo(Infinity);
        else
            return;
        event.accepted = true;
    }

    // Focus moved by Tab may land on a control below the fold. Focus that
    // falls to the list itself, which shows none, moves on to a control.
    Connections {
        target: dashboard.Window.window
        function onActiveFocusItemChanged() {
            const focused = dashboard.Window.activeFocusItem;
            if (cards.lostFocus()) {
                refocusSoon.restart();
                return;
            }
            cards.reveal(focused);
            if (cards.holds(focused)) {
                cards.lastFocused = focused;
                cards.focusFromKeyboard = focused.visualFocus === true;
            }
        }
    }
    // A control that waited, disabled, for the focus to come back may be
    // hidden instead (a check that ends well hides "Try again").
    Connections {
        target: cards.lastFocused
        function onVisibleChanged() {
            if (cards.lostFocus())
                refocusSoon.restart();
        }
    }

    NudgeDeck {
        id: deck
    }

    // Once the list has settled after what took the focus from it.
    Timer {
        id: refocusSoon
        interval: 0
        onTriggered: cards.refocus()
    }

    // Every card's main button is as wide as the widest the list shows, so
    // that the copy buttons before them line up. Measured on a button of
    // the same kind that is never shown.
    readonly property real actionWidth: widestAction.implicitWidth
    CardActionButton {
        id: widestAction
        visible: false
        Accessible.ignored: true
        text: {
            let widest = "";
            for (const title of PullRequests.actionTitles) {
                if (actionLabels.advanceWidth(title) > actionLabels.advanceWidth(widest))
                    widest = title;
            }
            return widest;
        }
        FontMetrics {
            id: actionLabels
            font: widestAction.font
        }
    }


    // Ends each confirmation in turn: one timer, set for the soonest end.
    Timer {
        id: copyReset
        objectName: "copyReset"

        function schedule() {
            const ends = Object.values(dashboard.copiedLinks);
            if (ends.length === 0) {
                stop();
                return;
            }
            interval = Math.max(1, Math.min(...ends) - Date.now());
            restart();
        }

        onTriggered: {
            const now = Date.now();
            const links = {};
            for (const [link, end] of Object.entries(dashboard.copiedLinks)) {
                if (end > now)
                    links[link] = end;
            }
            dashboard.copiedLinks = links;
            schedule();
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        NudgeHeader {
            deck: dashboard.nudges
            Layout.fillWidth: true
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.border
        }

        // The cards are built as they scroll into view; what sits above
        // and below them scrolls along as the list's header and footer.
        // Between any two shown parts there are 12 pixels: the header
        // keeps them below itself, the footer above itself after cards.
        ListView {
            id: cards
            objectName: "cards"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The list's height, which grows as cards are built, would
            // resize the list while it builds them; the layout gives the
            // room left instead.
            implicitHeight: 0

            // Read from the store rather than the view, which counts its
            // rows while it builds them.
            readonly property bool listed: Store.error === "" && PullRequests.count > 0
            // Until the store's state has come over the link, its list is
            // not known to be empty: the window is built meanwhile, and
            // would build the empty card only to drop it.
            readonly property bool known: Store.state === Store.Valid
            readonly property bool empty: known && Store.error === "" && PullRequests.count === 0
            // Whether the footer holds the empty card or the notice line.
            readonly property bool footerFilled: empty || Store.notice !== ""

            topMargin: 22
            bottomMargin: 22
            spacing: 12
            clip: true
            pixelAligned: true
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick
            model: Store.error === "" ? PullRequests : null
            // No card is current: the view would keep a current card built
            // however far it scrolled away. Nor do the arrow keys choose one.
            currentIndex: -1
            keyNavigationEnabled: false

            // The place of a card that left the list with the focus inside.
            property int refocusIndex: -1
            // What last had the focus in the list, and whether it came from
            // the keyboard (then where it moves on to shows it too).
            property Item lastFocused: null
            property bool focusFromKeyboard: false
            // The focus fell to the list: its card was removed, or scrolled
            // so far that the list let it go, or the list was emptied. The
            // card in the removed one's place takes it (the one before when
            // it was the last), or else the first card in view, or else the
            // next control in the window. A control disabled for a while
            // (as a check runs) takes it back itself once enabled.
            function refocus() {
                let index = Math.min(refocusIndex, count - 1);
                refocusIndex = -1;
                if (!lostFocus())
                    return;
                if (lastFocused && lastFocused.visible && !lastFocused.enabled)
                    return;
                const reason = focusFromKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason;
                if (index < 0)
                    index = firstIndexInView();
                if (index >= 0) {
                    positionViewAtIndex(index, ListView.Contain);
                    const card = itemAtIndex(index) as PRCard;
                    if (card)
                        card.focusEdge(true, reason);
                    // A card with nothing to focus (samples' buttons are off).
                    if (!lostFocus())
                        return;
                }
                (nextItemInFocusChain(true) ?? dashboard).forceActiveFocus(reason);
            }
            // Whether the focus lies on the list itself, or on a part of it
            // that has been hidden (a section whose button had it): no
            // control shows it.
            function lostFocus(): bool {
                const focused = dashboard.Window.activeFocusItem;
                return focused === cards || (holds(focused) && !focused.visible);
            }
            // Whether `item` lies in what the list shows.
            function holds(item: Item): bool {
                for (let at = item; at; at = at.parent) {
                    if (at === contentItem)
                        return true;
                }
                return false;
            }
            // The first card whose top is in view, or the first in view at all; -1 for none.
            function firstIndexInView(): int {
                let partly = -1;
                for (let y = contentY; y < contentY + height; y += spacing) {
                    const index = indexAt(width / 2, y);
                    if (index < 0)
                        continue;
                    if (itemAtIndex(index).y >= contentY)
                        return index;
                    if (partly < 0)
                        partly = index;
                }
                return partly;
            }

            // On the list's edge and over it, not in what scrolls: the
            // wheel over the bar still scrolls the list.
            ThinScrollBar {
                parent: cards
                list: cards
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                onScrollRequested: contentY => cards.scrollTo(contentY)
            }

            // Scrolls to `y`, kept within the list's ends.
            function scrollTo(y) {
                const first = originY - topMargin;
                const last = Math.max(first, originY + contentHeight + bottomMargin - height);
                contentY = Math.max(first, Math.min(y, last));
            }
            // Brings `item` into view, with a little room around it, if
            // it lies inside the list.
            function reveal(item) {
                if (!holds(item))
                    return;
                const top = item.mapToItem(contentItem, 0, 0).y - spacing;
                const bottom = top + item.height + 2 * spacing;
                if (top < contentY)
                    scrollTo(top);
                else if (bottom > contentY + height)
                    scrollTo(bottom - height);
            }

            // The card, header and footer reach this file's ids, as
            // components declared inline may. The tools would need the
            // components bound to the file to see that, and Qt 6.4
            // cannot build bound components for a list view.
            // qmllint disable unqualified
            delegate: PRCard {
                id: card
                x: 22
                width: cards.width - 44
                copied: dashboard.copiedLinks[card.url] !== undefined
                actionWidth: dashboard.actionWidth
                focusHome: dashboard
                onLinkCopied: dashboard.confirmCopy(card.url)
                Component.onCompleted: Qt.callLater(cards.orderForTab)
                onIndexChanged: Qt.callLater(cards.orderForTab)
            }

            // Tab follows the order of the list's children, and the list
            // adds each card it builds as the last of them: scrolled down and
            // back up, Tab would visit the cards in the order they were
            // built. They are put back in the order they are shown, between
            // the header and the footer.
            function orderForTab() {
                let previous = headerItem;
                for (let i = 0; i < count; ++i) {
                    const card = itemAtIndex(i);
                    if (!card)
                        continue;
                    TabOrder.placeAfter(card, previous);
                    previous = card;
                }
                TabOrder.placeAfter(footerItem, previous);
            }

            header: Item {
                width: cards.width
                implicitHeight: headerColumn.implicitHeight > 0 && (cards.listed || cards.footerFilled)
                                ? headerColumn.implicitHeight + 12 : headerColumn.implicitHeight

                ColumnLayout {
                    id: headerColumn
                    x: 22
                    width: parent.width - 44
                    spacing: 12

                    ListSection {
                        objectName: "sampleBanner"
                        visible: Store.demo
                        source: "SampleBanner.qml"
                    }

                    ListSection {
                        objectName: "connectionCard"
                        visible: Store.error !== ""
                        source: "ConnectionCard.qml"
                    }

                    SummaryRow {
                        objectName: "summaryRow"
                        visible: Store.error === "" && PullRequests.count > 0
                        Layout.fillWidth: true
                    }

                }
            }

            footer: Item {
                width: cards.width
                implicitHeight: footerColumn.implicitHeight > 0 && cards.listed
                                ? footerColumn.implicitHeight + 12 : footerColumn.implicitHeight

                ColumnLayout {
                    id: footerColumn
                    x: 22
                    y: parent.height - height
                    width: parent.width - 44
                    spacing: 12

                    ListSection {
                        objectName: "emptyCard"
                        visible: cards.empty
                        source: "EmptyCard.qml"
                    }

                    ListSection {
                        objectName: "noticeLine"
                        visible: Store.notice !== ""
                        Layout.topMargin: 4
                        Layout.bottomMargin: 4
                        source: "NoticeLine.qml"
                    }
                }
            }
            // qmllint enable unqualified
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.border
        }

        StatusFooter {
            id: statusFooter
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.topMargin: 12
            Layout.bottomMargin: 12
        }
    }
}
