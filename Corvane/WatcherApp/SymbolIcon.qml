import QtQuick
import Tovrin

// An icon named by its symbol, drawn in one colour.
Image {
    property string symbol
    property real size: 14
    property color color: Theme.primaryText

    // Drawn in its colour by the program (see SymbolImages): a change of
    // colour is a new image, and each is drawn once for every icon that
    // shows it.
    source: symbol === "" ? "" : "image://symbol/" + symbol + "/" + color.toString().slice(1)
    sourceSize.width: size
    sourceSize.height: size
    width: size
    height: size
    fillMode: Image.PreserveAspectFit
    Accessible.ignored: true
}
