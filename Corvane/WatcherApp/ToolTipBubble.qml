import QtQuick
import Tovrin

// The window's one tooltip: over what it is about (under it at the window's
// top edge), once the pointer has rested there a moment, in a box drawn
// like the window's own. Titles, errors and links come from outside, and
// markup in them would be drawn and its images fetched: it shows them as
// plain text, whatever they hold.
Rectangle {
    id: bubble

    readonly property Item target: Tips.target
    readonly property real margin: 6
    readonly property real padding: 6
    // Rested long enough on the target to show.
    property bool due: false

    objectName: "toolTip"
    z: 1000
    visible: due && target !== null
    width: label.width + 2 * padding
    height: label.implicitHeight + 2 * padding
    x: {
        if (!target)
            return 0;
        const centre = target.mapToItem(parent, target.width / 2, 0).x;
        return Math.max(margin, Math.min(centre - width / 2, parent.width - width - margin));
    }
    y: {
        if (!target)
            return 0;
        const above = target.mapToItem(parent, 0, 0).y - height - 3;
        return above >= margin ? above : target.mapToItem(parent, 0, target.height).y + 3;
    }
    radius: 6
    color: Theme.card
    border.color: Theme.border
    Accessible.role: Accessible.ToolTip
    Accessible.name: label.text

    onTargetChanged: {
        due = false;
        if (target)
            delay.restart();
        else
            delay.stop();
    }

    Timer {
        id: delay
        interval: 600
        onTriggered: bubble.due = true
    }

    Text {
        id: label
        objectName: "toolTipText"
        x: bubble.padding
        y: bubble.padding
        width: Math.min(implicitWidth, bubble.parent ? bubble.parent.width - 2 * (bubble.margin + bubble.padding) : implicitWidth)
        text: Tips.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: Theme.primaryText
        Accessible.ignored: true
    }
}
