import QtQuick
import Tovrin

// A card's main button: it opens the preview, the build or the pull request.
TextButton {
    kind: "prominent"
    symbol: "arrow.up.right"
    iconAfter: true
    iconSize: 10
}
