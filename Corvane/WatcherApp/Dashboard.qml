import QtQuick
import QtQuick.Controls.Basic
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

    implicitWidth: 650
    implicitHeight: 560
    color: Theme.background

    NudgeDeck {
        id: deck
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

        // Header
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 52
            color: Theme.headerBackground

            RowLayout {
                id: header
                anchors.fill: parent
                anchors.margins: 26
                spacing: 12

                ColumnLayout {
                    id: nudgeColumn
                    spacing: 7
                    Layout.alignment: Qt.AlignTop
                    Layout.fillWidth: true

                    RowLayout {
                        spacing: 9

                        Label {
                            objectName: "nudgeTitle"
                            text: deck.title
                            textFormat: Text.PlainText
                            font.pixelSize: 26
                            font.weight: Font.DemiBold
                            font.family: Format.roundedFamily
                            color: Theme.primaryText
                            wrapMode: Text.Wrap
                            // As wide as the words need, the shuffle button right after them.
                            Layout.preferredWidth: Math.min(implicitWidth, nudgeColumn.width - 9 - 28)
                        }
                        PlainButton {
                            id: shuffle
                            objectName: "shuffleButton"
                            tip: "Another little nudge"
                            implicitWidth: 28
                            implicitHeight: 28
                            Accessible.name: "Show another joke or self-care reminder"
                            onClicked: deck.nextNudge()
                            contentItem: Item {
                                Rectangle {
                                    anchors.centerIn: parent
                                    width: 20
                                    height: 20
                                    radius: 10
                                    color: Theme.softFill
                                    border.width: shuffle.visualFocus ? 1 : 0
                                    border.color: Theme.accent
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
                    Label {
                        objectName: "nudgeSubtitle"
                        text: deck.subtitle
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: Theme.secondaryText
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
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

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.border
        }

        ScrollView {
            id: scroll
            objectName: "scrollArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The list's height, which grows as cards are built, would
            // resize the list while it builds them; the layout gives the
            // room left instead.
            implicitHeight: 0
            ScrollBar.vertical.policy: cards.contentHeight + cards.topMargin + cards.bottomMargin > cards.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            // The cards are built as they scroll into view; what sits above
            // and below them scrolls along as the list's header and footer.
            // Between any two shown parts there are 12 pixels: the header
            // keeps them below itself, the footer above itself after cards.
            ListView {
                id: cards
                objectName: "cards"

                // Read from the store rather than the view, which counts its
                // rows while it builds them.
                readonly property bool listed: Store.error === "" && PullRequests.count > 0
                // Whether the footer holds the empty card or the notice line.
                readonly property bool footerFilled: (Store.error === "" && PullRequests.count === 0) || Store.notice !== ""

                topMargin: 22
                bottomMargin: 22
                spacing: 12
                clip: true
                pixelAligned: true
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick
                model: Store.error === "" ? PullRequests : null
                // No card is current: the view would keep a current card built
                // however far it scrolled away.
                currentIndex: -1

                delegate: PRCard {
                    id: card
                    x: 22
                    width: cards.width - 44
                    copied: dashboard.copiedLinks[card.url] !== undefined
                    onLinkCopied: dashboard.confirmCopy(card.url)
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

                        // Sample-data banner
                        Rectangle {
                            objectName: "sampleBanner"
                            visible: Store.demo
                            Layout.fillWidth: true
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
                                Label {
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

                        // Connection card
                        Rectangle {
                            objectName: "connectionCard"
                            visible: Store.error !== ""
                            Layout.fillWidth: true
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
                                    Label {
                                        text: "Let’s connect GitHub"
                                        textFormat: Text.PlainText
                                        font.pixelSize: 19
                                        font.weight: Font.DemiBold
                                        color: Theme.primaryText
                                    }
                                }
                                Label {
                                    objectName: "errorText"
                                    text: Store.error
                                    textFormat: Text.PlainText
                                    font.pixelSize: 13
                                    color: Theme.secondaryText
                                    wrapMode: Text.Wrap
                                    Layout.fillWidth: true
                                }
                                Label {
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

                        // Summary row
                        RowLayout {
                            objectName: "summaryRow"
                            visible: Store.error === "" && PullRequests.count > 0
                            Layout.fillWidth: true
                            spacing: 6

                            Label {
                                objectName: "watchingText"
                                text: "Watching " + PullRequests.count + " " + (PullRequests.count === 1 ? "PR" : "PRs")
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: Theme.secondaryText
                            }
                            Label {
                                text: "·"
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: Theme.secondaryText
                                // Only a separator to the eye: a screen reader would read "middle dot".
                                Accessible.ignored: true
                            }
                            Label {
                                objectName: "readyText"
                                text: Store.readyCount + " " + (Store.readyCount === 1 ? "preview" : "previews") + " ready"
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: Theme.accent
                            }
                            BusySpinner {
                                objectName: "summaryProgress"
                                visible: Store.refreshing
                                Accessible.name: "Refreshing"
                            }
                            Item {
                                Layout.fillWidth: true
                            }
                            TextButton {
                                objectName: "sortButton"
                                kind: "borderless"
                                text: Store.oldestFirst ? "Oldest first" : "Newest first"
                                symbol: "arrow.up.arrow.down"
                                fontSize: 11
                                iconSize: 11
                                tip: Store.oldestFirst ? "Show newest PRs first" : "Show oldest PRs first"
                                onClicked: Store.toggleSortOrder()
                            }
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

                        // Empty card
                        Rectangle {
                            objectName: "emptyCard"
                            visible: Store.error === "" && PullRequests.count === 0
                            Layout.fillWidth: true
                            implicitHeight: empty.implicitHeight + 72
                            radius: 16
                            color: Theme.card

                            ColumnLayout {
                                id: empty
                                anchors.fill: parent
                                anchors.margins: 36
                                spacing: 14

                                SymbolIcon {
                                    Layout.alignment: Qt.AlignHCenter
                                    symbol: "tray"
                                    size: 32
                                    color: Theme.secondaryText
                                }
                                Label {
                                    objectName: "emptyTitle"
                                    Layout.alignment: Qt.AlignHCenter
                                    text: Store.refreshing ? "Looking for your previews…" : "All clear for now"
                                    textFormat: Text.PlainText
                                    font.pixelSize: 20
                                    font.weight: Font.DemiBold
                                    font.family: Format.roundedFamily
                                    color: Theme.primaryText
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: "Open PRs matching your scope and labeled “preview changes” appear here automatically."
                                    textFormat: Text.PlainText
                                    font.pixelSize: 13
                                    color: Theme.secondaryText
                                    wrapMode: Text.Wrap
                                    horizontalAlignment: Text.AlignHCenter
                                }
                                Label {
                                    objectName: "scopeText"
                                    Layout.fillWidth: true
                                    text: "Scope: " + (Store.scope === "" ? "all accessible repositories" : Store.scope)
                                    textFormat: Text.PlainText
                                    font.pixelSize: 11
                                    font.family: Format.monospacedFamily
                                    color: Theme.secondaryText
                                    wrapMode: Text.Wrap
                                    horizontalAlignment: Text.AlignHCenter
                                }
                                RowLayout {
                                    Layout.alignment: Qt.AlignHCenter
                                    spacing: 8
                                    TextButton {
                                        objectName: "changeScope"
                                        text: "Change scope"
                                        onClicked: Store.settingsVisible = true
                                    }
                                    TextButton {
                                        objectName: "seeSamples"
                                        text: "See sample data"
                                        onClicked: Store.demo = true
                                    }
                                }
                            }
                        }

                        // Notice line
                        RowLayout {
                            objectName: "noticeLine"
                            visible: Store.notice !== ""
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            Layout.bottomMargin: 4
                            spacing: 6

                            SymbolIcon {
                                Layout.alignment: Qt.AlignTop
                                symbol: "info.circle"
                                size: 13
                                color: Theme.secondaryText
                            }
                            Label {
                                objectName: "noticeText"
                                text: Store.notice
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: Theme.secondaryText
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.border
        }

        // Footer
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 7

            RowLayout {
                spacing: 6

                SymbolIcon {
                    objectName: "bell"
                    symbol: Store.notificationsEnabled ? "bell.badge" : "bell.slash"
                    size: 14
                    color: Store.notificationsEnabled ? Theme.accent : Theme.secondaryText
                }
                Label {
                    objectName: "alertsOn"
                    visible: Store.notificationsEnabled
                    text: "Alerts on"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Theme.secondaryText
                    HoverHandler {
                        id: alertsOnHover
                    }
                    ToolTip.visible: alertsOnHover.hovered
                    ToolTip.text: "We’ll notify you when a new preview is ready."
                    ToolTip.delay: 600
                }
                TextButton {
                    objectName: "alertsButton"
                    visible: !Store.notificationsEnabled
                    small: true
                    fontSize: 11
                    text: Store.requestingNotifications ? "Enabling…" : Store.notificationsBlocked ? "Allow in Settings" : "Enable alerts"
                    tip: "We’ll notify you when a new preview is ready."
                    enabled: !Store.requestingNotifications
                    onClicked: {
                        if (Store.notificationsBlocked)
                            Store.openNotificationSettings();
                        else
                            Store.requestEnableNotifications();
                    }
                }
                FooterDivider {}
                Label {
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

            Label {
                objectName: "credit"
                text: "Made with care for people who wait on previews"
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Theme.secondaryText
                wrapMode: Text.NoWrap
            }
        }
    }
}
