import QtQuick
import Tovrin

// "Opened May 1": the prefix and a date in the user's locale, the full date
// and time on hover.
TextLabel {
    id: label

    property string prefix
    property var date
    readonly property string tip: prefix + " " + Format.fullDateTime(date)

    text: prefix + " " + Format.shortDate(date)
    font.pixelSize: 10
    color: Theme.secondaryText
    wrapMode: Text.NoWrap

    HoverHandler {
        id: hover
    }
    TipRequest {
        target: label
        text: label.tip
        shown: hover.hovered
    }
}
