import QtQuick
import Tovrin

// Keyboard focus on a control: an accent ring just outside the control's
// shape, its parent, with a pixel of whatever lies beneath between them.
// Outside the control it stands against the surface the control sits on,
// which every palette keeps apart from its accent, so it shows the same on
// a button filled with the accent as on a bordered or a bare one.
Rectangle {
    // The shape the ring goes around.
    required property Rectangle shape

    anchors.fill: shape
    anchors.margins: -3
    radius: shape.radius + 3
    color: "transparent"
    border.width: 2
    border.color: Theme.accent
}
