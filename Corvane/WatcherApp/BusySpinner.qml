import QtQuick
import Tovrin

// The small busy indicator beside a line of text: the refresh symbol,
// turning. It turns only while it is visible in a window someone can see,
// and it moves on the GUI thread: an animator in a window that draws no
// frames never ends, waking the program every frame until the window is
// shown again.
Item {
    id: control

    readonly property bool running: visible && (Window.window?.shown ?? false)

    implicitWidth: 14
    implicitHeight: 14
    Accessible.role: Accessible.Indicator

    SymbolIcon {
        anchors.fill: parent
        symbol: "arrow.clockwise"
        size: 14
        color: Theme.secondaryText
        opacity: control.running ? 1 : 0
        Behavior on opacity {
            NumberAnimation {
                duration: 250
            }
        }
        RotationAnimation on rotation {
            running: control.running
            loops: Animation.Infinite
            from: 0
            to: 360
            duration: 1000
        }
    }
}
