import QtQuick
import QtQuick.Layouts

// A part of the list that only some states show: built when it shows,
// dropped when it hides, so that a window shows up without building what
// it does not show.
Loader {
    active: visible
    Layout.fillWidth: true
}
