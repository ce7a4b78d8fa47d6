import QtQuick
import QtQuick.Controls.impl
import Tovrin

// An icon named by its symbol, drawn in one colour.
IconImage {
    property string symbol
    property real size: 14

    source: symbol === "" ? "" : Theme.icon(symbol)
    sourceSize.width: size
    sourceSize.height: size
    width: size
    height: size
    fillMode: Image.PreserveAspectFit
    color: Theme.primaryText
    Accessible.ignored: true
}
