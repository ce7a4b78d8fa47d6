pragma Singleton
import QtQuick

// What the window's one tooltip is about, as the views ask for it: the item
// hovered and what its tooltip says. The window draws it (ToolTipBubble);
// items ask through a TipRequest.
QtObject {
    // The item the tooltip is about, while one wants it shown.
    property Item target: null
    property string text: ""

    function show(item: Item, tipText: string) {
        text = tipText;
        target = item;
    }

    function hide(item: Item) {
        if (target === item)
            target = null;
    }
}
