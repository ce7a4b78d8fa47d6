import QtQuick
import QtQuick.Templates as T

// Gives the keyboard focus back to where it was when `popup` opened, once
// the popup has closed. Left alone, a closing popup leaves focus on the
// window's root: no key reaches the dashboard, so Page Down and Home stop
// scrolling the list, and Tab starts over at the window's first button.
QtObject {
    id: keeper

    required property T.Popup popup
    // Where focus goes when what had it is gone or hidden: the dashboard,
    // whose keys scroll the list.
    property Item home: null
    // What had the focus when the popup opened.
    property Item previous: null

    readonly property Connections tracker: Connections {
        target: keeper.popup
        function onAboutToShow() {
            const window = keeper.popup.parent ? keeper.popup.parent.Window.window : null;
            const focused = window ? window.activeFocusItem : null;
            // The root holds focus only when nothing else does.
            keeper.previous = focused !== (window ? window.contentItem : null) ? focused : null;
        }
        function onClosed() {
            const window = keeper.popup.parent ? keeper.popup.parent.Window.window : null;
            const previous = keeper.previous;
            keeper.previous = null;
            if (!window)
                return;
            // Another popup that opened meanwhile keeps the focus it took.
            const focused = window.activeFocusItem;
            if (focused && focused !== window.contentItem && !keeper.within(focused))
                return;
            // A card's control is gone once its card scrolled away or left
            // the list; a sheet's once the sheet closed.
            if (previous && previous.visible && previous.enabled && previous.Window.window === window)
                previous.forceActiveFocus(Qt.TabFocusReason);
            else if (keeper.home)
                keeper.home.forceActiveFocus(Qt.TabFocusReason);
        }
    }

    // Whether `item` lies inside the popup.
    function within(item: Item): bool {
        const root = popup.contentItem ? popup.contentItem.parent : null;
        for (let at = item; at; at = at.parent) {
            if (at === root)
                return true;
        }
        return false;
    }
}
