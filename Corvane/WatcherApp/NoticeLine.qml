import QtQuick
import QtQuick.Layouts
import Tovrin

// A passing notice below the cards, such as a pull request that could not
// be read.
RowLayout {
    spacing: 6

    SymbolIcon {
        Layout.alignment: Qt.AlignTop
        symbol: "info.circle"
        size: 13
        color: Theme.secondaryText
    }
    TextLabel {
        objectName: "noticeText"
        text: Store.notice
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: Theme.secondaryText
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
