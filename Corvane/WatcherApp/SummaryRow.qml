import QtQuick
import QtQuick.Layouts
import Tovrin

// Above the cards: how many are watched and ready, whether a refresh is
// running, and the sort order.
RowLayout {
    spacing: 6

    TextLabel {
        objectName: "watchingText"
        text: "Watching " + PullRequests.count + " " + (PullRequests.count === 1 ? "PR" : "PRs")
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.Medium
        color: Theme.secondaryText
    }
    TextLabel {
        text: "·"
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Theme.secondaryText
        // Only a separator to the eye: a screen reader would read "middle dot".
        Accessible.ignored: true
    }
    TextLabel {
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
