import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tovrin

// A modal sheet over the window. Return and Escape stand for the default
// and cancel buttons, except that Return on a focused button presses that
// button, as everywhere on the desktop; the sheet never closes by itself,
// so the store's flag that shows it stays the one truth about whether it is
// open.
Popup {
    id: sheet

    // Whether the sheet should be on screen; the store's flags decide.
    property bool shown: false
    // What a screen reader calls the sheet: its heading.
    property string title
    // What a screen reader says of the sheet after its name, if anything.
    property string description
    // Where the keyboard focus goes on closing when what had it on opening
    // is gone.
    property Item home: null

    signal defaultRequested
    signal cancelRequested

    // A popup ignores a close asked for while it is still fading in, so the
    // sheet catches up with `shown` whenever a transition ends.
    function follow() {
        if (shown && !visible)
            open();
        else if (!shown && visible)
            close();
    }
    onShownChanged: follow()
    onOpened: follow()
    onClosed: follow()
    Component.onCompleted: follow()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 24
    closePolicy: Popup.NoAutoClose
    // The size of the window's text, for every control inside.
    font.pixelSize: 13

    // The palette is the window's: a popup takes its window's.

    background: Rectangle {
        color: Theme.background
        radius: 12
        border.width: 1
        border.color: Theme.border
    }
    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.45 : 0.25)
    }

    enter: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: 120
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "opacity"
            from: 1
            to: 0
            duration: 100
        }
    }

    // Assistive technology meets a popup as a dialog, through the popup's
    // own item (the content's parent), which the title names.
    Binding {
        target: sheet.contentItem ? sheet.contentItem.parent : null
        property: "Accessible.name"
        value: sheet.title
    }
    Binding {
        target: sheet.contentItem ? sheet.contentItem.parent : null
        property: "Accessible.description"
        value: sheet.description
    }

    FocusReturn {
        popup: sheet
        home: sheet.home
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.opened
        onActivated: {
            const focused = sheet.contentItem.Window.activeFocusItem;
            if (focused instanceof ButtonBase || focused instanceof T.AbstractButton) {
                if (focused.enabled)
                    focused.clicked();
                return;
            }
            sheet.defaultRequested();
        }
    }
    Shortcut {
        sequence: "Escape"
        enabled: sheet.opened
        onActivated: sheet.cancelRequested()
    }
}
