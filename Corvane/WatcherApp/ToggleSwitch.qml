import QtQuick
import QtQuick.Controls.Basic
import Tovrin

// The settings sheet's on/off switches. Off, an outlined track with its knob
// in the secondary text colour; on, filled with the accent. Either way its
// edge stands out from the card.
Switch {
    id: control

    indicator: Rectangle {
        implicitWidth: 40
        implicitHeight: 22
        x: control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? Theme.accent : "transparent"
        border.width: 1
        border.color: control.checked ? Theme.accent : Theme.secondaryText

        // Keyboard focus rings the track, as it does a swatch.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: height / 2
            visible: control.visualFocus
            color: "transparent"
            border.width: 2
            border.color: Theme.accent
        }

        Rectangle {
            width: 14
            height: 14
            radius: 7
            x: 4 + control.visualPosition * (parent.width - width - 8)
            anchors.verticalCenter: parent.verticalCenter
            color: control.checked ? Theme.card : Theme.secondaryText

            Behavior on x {
                enabled: !control.down
                SmoothedAnimation {
                    velocity: 200
                }
            }
        }
    }
}
