import QtQuick
import Tovrin

// Asks for the window's tooltip over `target`, saying `text`, while `shown`.
QtObject {
    required property Item target
    property string text
    property bool shown: false

    readonly property bool wanted: shown && text !== ""

    onWantedChanged: wanted ? Tips.show(target, text) : Tips.hide(target)
    // A tooltip says what its item says at the moment it shows.
    onTextChanged: if (wanted) Tips.show(target, text)
    Component.onDestruction: Tips.hide(target)
}
