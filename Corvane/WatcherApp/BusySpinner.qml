import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.Basic.impl // qmllint disable import

// The small busy indicator beside a line of text. It turns only while it is
// visible in a window someone can see. It looks like the style's own, but
// fades on the GUI thread: the style's fade is an animator, and an animator
// in a window that draws no frames never ends, waking the program every
// frame until the window is shown again.
BusyIndicator {
    id: control

    running: visible && (Window.window?.shown ?? false)
    implicitWidth: 14
    implicitHeight: 14
    padding: 0

    // Qt 6.4's style implementation module gives the QML tools no type
    // information for its parts.
    // qmllint disable
    contentItem: BusyIndicatorImpl {
        pen: control.palette.dark
        fill: control.palette.dark
        running: control.running
        opacity: control.running ? 1 : 0
        Behavior on opacity {
            NumberAnimation {
                duration: 250
            }
        }
    }
    // qmllint enable
}
