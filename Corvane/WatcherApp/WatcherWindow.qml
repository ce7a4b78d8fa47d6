import QtQuick
import Tovrin

// The main window. It is a program of its own: closing it ends it, and
// Tovrin lives on in the tray.
Window {
    id: window

    // Whether the window has been active since it last appeared: the
    // activation that comes with appearing is not a return to the window.
    property bool activeSinceShown: false
    // Whether anyone can see the window. Whatever moves on its own (a busy
    // indicator) runs only while this holds: a hidden or minimised window
    // is never drawn, yet its animations would wake the program every frame.
    readonly property bool shown: visible && visibility !== Window.Minimized
    // Said in place of everything else when Tovrin is gone, just before the
    // window closes.
    property string farewell: ""

    objectName: "watcher"
    title: "Tovrin"
    width: 730
    height: 710
    minimumWidth: dashboard.implicitWidth
    minimumHeight: dashboard.implicitHeight
    visible: true
    color: Theme.background

    // The one palette of the window's controls, sheets included.
    palette.window: Theme.background
    palette.windowText: Theme.primaryText
    palette.text: Theme.primaryText
    palette.base: Theme.card
    palette.button: Theme.card
    palette.buttonText: Theme.primaryText
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.card
    palette.placeholderText: Theme.secondaryText
    palette.toolTipBase: Theme.card
    palette.toolTipText: Theme.primaryText
    palette.mid: Theme.border
    palette.dark: Theme.secondaryText
    palette.light: Theme.card

    onVisibleChanged: {
        if (visible)
            Store.start();
        else
            activeSinceShown = false;
    }
    onActiveChanged: {
        if (!active)
            return;
        if (activeSinceShown)
            Store.requestNotificationStatus();
        activeSinceShown = true;
    }
    Component.onCompleted: {
        if (visible)
            Store.start();
    }

    Dashboard {
        id: dashboard
        objectName: "dashboard"
        anchors.fill: parent
    }

    Rectangle {
        objectName: "farewell"
        z: 100
        anchors.fill: parent
        visible: window.farewell !== ""
        color: Theme.background
        // Read out as it appears: nothing else in the window works any more.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: window.farewell

        Text {
            anchors.centerIn: parent
            width: parent.width - 88
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.primaryText
            font.pixelSize: 15
            text: window.farewell
        }
        // Nothing behind it answers any more.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
    }

    // A sheet is built the first time the store asks for it, and kept.
    component SheetLoader: Loader {
        id: sheetLoader

        property bool wanted: false
        // Takes the focus back from a closing sheet when what had it is gone.
        property Item home: null

        active: false
        onWantedChanged: if (wanted) active = true
        Component.onCompleted: if (wanted) active = true

        Binding {
            target: sheetLoader.item
            property: "home"
            value: sheetLoader.home
        }
    }
    SheetLoader {
        wanted: Store.settingsVisible
        home: dashboard
        source: "SettingsView.qml"
    }
    SheetLoader {
        wanted: Store.addPRVisible
        home: dashboard
        source: "AddPRView.qml"
    }
    SheetLoader {
        wanted: Store.notificationMessage !== ""
        home: dashboard
        source: "ReadyAlert.qml"
    }

    // Every tooltip of the window's views.
    ToolTipBubble {}

    Shortcut {
        sequence: "Ctrl+,"
        onActivated: Store.settingsVisible = true
    }
    Shortcut {
        sequence: "Ctrl+R"
        onActivated: Store.requestRefresh()
    }
    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: Qt.quit()
    }
}
