import QtQuick
import QtQuick.Controls.Basic
import Tovrin

// The settings sheet's on/off switches. Off, an outlined track with its knob
// in the secondary text colour; on, filled with the accent. Either way its
// edge stands out from the card.
Switch {
    id: control

    // Built with its switch rather than deferred: the focus ring follows
    // the track by its id, and the switch shows at once with its sheet.
    indicator: Rectangle { // qmllint disable deferred-property-id
        id: track
        implicitWidth: 40
        implicitHeight: 22
        x: control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? Theme.accent : "transparent"
        border.width: 1
        border.color: control.checked ? Theme.accent : Theme.secondaryText

        FocusRing {
            shape: track
            visible: control.visualFocus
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
