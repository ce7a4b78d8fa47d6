import QtQuick
import Tovrin

// The small upright bar between the footer's groups.
Item {
    implicitWidth: 7
    implicitHeight: 14
    Accessible.ignored: true

    Rectangle {
        anchors.centerIn: parent
        width: 1
        height: 14
        color: Theme.border
    }
}
