import QtQuick
import Tovrin

// The list's scroll bar: a thin rounded handle on the list's edge while the
// list is longer than its view. It shows how much of the list is in view
// and where; dragging the handle moves the list with it, and a press on the
// track brings that part of the list into view.
Item {
    id: bar

    required property Flickable list
    // The whole length the list scrolls through, margins included.
    readonly property real whole: list.contentHeight + list.topMargin + list.bottomMargin
    readonly property real track: height - 4
    // Where the handle would stand for the list's top at `contentY`.
    function handleAt(contentY: real): real {
        return 2 + (contentY - list.originY + list.topMargin) / whole * track;
    }

    // Asks for the list's top at `contentY`; the list keeps it within its ends.
    signal scrollRequested(real contentY)

    implicitWidth: 10
    visible: whole > list.height

    Rectangle {
        id: handle
        objectName: "scrollHandle"
        x: 2
        width: bar.width - 4
        height: Math.max(width, Math.min(bar.track, bar.list.height / bar.whole * bar.track))
        y: Math.max(2, Math.min(bar.handleAt(bar.list.contentY), bar.height - 2 - height))
        radius: width / 2
        readonly property color shade: dragArea.pressed ? Theme.secondaryText : Theme.border
        // Three quarters of the shade over the list's background, painted
        // opaque: a see-through fill this tall takes the software painter's
        // blending path, which on the first frame starts a pool of threads.
        color: Qt.tint(Theme.background, Qt.rgba(shade.r, shade.g, shade.b, 0.75))
    }

    MouseArea {
        id: dragArea

        property real pressedAt
        property real startedAt

        anchors.fill: parent
        onPressed: mouse => {
            // A press on the track first centres the handle there.
            if (mouse.y < handle.y || mouse.y > handle.y + handle.height)
                bar.scrollRequested(bar.list.contentY + (mouse.y - handle.y - handle.height / 2) / bar.track * bar.whole);
            pressedAt = mouse.y;
            startedAt = bar.list.contentY;
        }
        onPositionChanged: mouse => bar.scrollRequested(startedAt + (mouse.y - pressedAt) / bar.track * bar.whole)
    }
}
