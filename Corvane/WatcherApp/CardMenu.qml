import QtQuick
import QtQuick.Controls.Basic
import Tovrin

// The menu of a card the user added by its link. Built the first time it is
// asked for: it is the one part of a card drawn with the style's controls,
// which the window need not load before.
Menu {
    id: menu

    // Where the keyboard focus goes on closing when what had it on opening
    // is gone.
    property Item home: null

    // The user asks for the pull request to be no longer watched.
    signal removeRequested

    objectName: "contextMenu"
    padding: 4
    font.pixelSize: 13
    background: Rectangle {
        implicitWidth: 200
        radius: 8
        color: Theme.card
        border.color: Theme.border
    }
    FocusReturn {
        popup: menu
        home: menu.home
    }
    MenuItem {
        id: removeItem
        objectName: "removeManual"
        text: "Remove manual tracking"
        enabled: !Store.refreshing && !Store.addingPR
        onTriggered: menu.removeRequested()
        background: Rectangle {
            implicitHeight: 32
            radius: 5
            color: removeItem.down ? Qt.darker(Theme.softFill, 1.08)
                                   : removeItem.highlighted ? Theme.softFill : "transparent"
        }
    }
}
