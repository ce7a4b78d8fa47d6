#!/usr/bin/python3
"""The window as a program of its own, end to end: it carries the program's
icon and the window class its desktop entry names, it opens where it stood
when closed (and not where it was maximized), and stays maximized when
asked for again, a launch's activation token reaches the one window opened for
that launch, which ends the launch's feedback on X11, a window that hangs
gives way to a new one when asked for, a killed window leaves the tray
program and its alerts working, Ctrl+Q in the window ends the whole
program, a window whose tray program is killed closes by itself, and the
window follows the desktop's light or dark mode, which the tray program
watches for it.

Run as: dbus-run-session -- xvfb-run -a /usr/bin/python3 window_test.py TOVRIN TOOLS_DIR
"""

import glob
import os
import signal
import sys

from gi.repository import Gio, GLib
from Xlib import X, XK, display, error, protocol
from Xlib.ext import xtest

from harness import Session, check, children, github_state, pull, run, wait_for

HEAD = "1f2e3d4c5b6a79881726354453627180918273a6"
# The green theme's window background, light and dark.
LIGHT_BACKGROUND, DARK_BACKGROUND = 0xF3F2E9, 0x18231D

PORTAL_XML = """<node><interface name="org.freedesktop.portal.Settings">
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>"""


class DesktopPortal:
    """The desktop portal's colour-scheme setting on the session bus: 1 asks
    for dark, 2 for light."""

    PATH, INTERFACE = "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings"

    def __init__(self, bus, scheme):
        self.bus, self.scheme, self.owned = bus, scheme, []
        bus.register_object(self.PATH, Gio.DBusNodeInfo.new_for_xml(PORTAL_XML).interfaces[0], self._on_call,
                            None, None)
        Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                                       lambda *a: self.owned.append(True), None)
        wait_for(lambda: self.owned, "the desktop portal is on the bus")

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        group, key = parameters.unpack()
        if (group, key) != ("org.freedesktop.appearance", "color-scheme"):
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")
            return
        invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", GLib.Variant("u", self.scheme)),)))

    def switch(self, scheme):
        self.scheme = scheme
        self.bus.emit_signal(None, self.PATH, self.INTERFACE, "SettingChanged",
                             GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme",
                                                    GLib.Variant("u", scheme))))


def background(window):
    """The colour of the window's bottom left corner, beside the status
    line, as 0xRRGGBB."""
    pixel = window.get_image(2, window.get_geometry().height - 2, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
    return pixel[2] << 16 | pixel[1] << 8 | pixel[0]


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[-1].split()[0] != "Z"
    except OSError:  # gone while we looked
        return False


def window_program(app):
    """The pid of the tray program's window program, once it runs."""
    for child in children(app.pid):
        try:
            with open(f"/proc/{child}/cmdline", "rb") as f:
                if f.read().split(b"\0")[0].endswith(b"/tovrin-window"):
                    return child
        except OSError:  # gone while we looked
            pass
    return None


class StartupMessages:
    """The startup-notification messages X11 clients send on the root
    window: how a launcher learns that a launch has ended."""

    def __init__(self):
        self.display = display.Display()
        self.begin = self.display.intern_atom("_NET_STARTUP_INFO_BEGIN")
        self.more = self.display.intern_atom("_NET_STARTUP_INFO")
        self.display.screen().root.change_attributes(event_mask=X.PropertyChangeMask)
        self.display.sync()
        self.received = []
        self.partial = b""

    def read(self):
        """Every message received so far, as text."""
        while self.display.pending_events():
            event = self.display.next_event()
            if event.type != X.ClientMessage or event.client_type not in (self.begin, self.more):
                continue
            if event.client_type == self.begin:
                self.partial = b""
            self.partial += bytes(event.data[1])
            if b"\0" in self.partial:
                self.received.append(self.partial.split(b"\0")[0].decode())
                self.partial = b""
        return self.received


def environment_variable(pid, name):
    """The value of a variable in the environment a process was started
    with, or None."""
    with open(f"/proc/{pid}/environ", "rb") as f:
        variables = dict(entry.split(b"=", 1) for entry in f.read().split(b"\0") if b"=" in entry)
    value = variables.get(name)
    return value.decode() if value is not None else None


def activation_token(pid):
    """The activation token a process was started with, or None."""
    return environment_variable(pid, b"XDG_ACTIVATION_TOKEN")


def desktop_entry(tovrin):
    """The desktop entry built beside the program, as a dict of its keys."""
    folder = os.path.dirname(os.path.abspath(tovrin))
    while not os.path.exists(os.path.join(folder, "CMakeCache.txt")):
        check(folder != "/", "the program lies in a build folder")
        folder = os.path.dirname(folder)
    entries = glob.glob(os.path.join(folder, "packaging", "*.desktop"))
    check(len(entries) == 1, f"one desktop entry is built: {entries}")
    with open(entries[0]) as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line and not line.startswith("#"))


def window_icons(screen, window):
    """The window's _NET_WM_ICON as {(width, height): [ARGB pixels]}."""
    data = window.get_full_property(screen.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
    icons = {}
    values = list(data.value) if data else []
    while len(values) >= 2:
        width, height = values[0], values[1]
        icons[(width, height)] = values[2:2 + width * height]
        values = values[2 + width * height:]
    return icons


def tovrin_window(screen):
    """Tovrin's window when it is on screen."""
    root = screen.screen().root
    try:
        for window in root.query_tree().children:
            if window.get_wm_name() == "Tovrin" and window.get_attributes().map_state == X.IsViewable \
                    and window.get_geometry().width > 1:
                return window
    except (error.BadWindow, error.BadDrawable):  # gone while we looked
        pass
    return None


def position(screen, window):
    geometry = window.get_geometry()
    at = window.translate_coords(screen.screen().root, 0, 0)
    return (-at.x, -at.y, geometry.width, geometry.height)


def close(screen, window):
    # As a window manager does when the user closes it.
    delete = screen.intern_atom("WM_DELETE_WINDOW")
    window.send_event(protocol.event.ClientMessage(window=window, client_type=screen.intern_atom("WM_PROTOCOLS"),
                                                   data=(32, [delete, X.CurrentTime, 0, 0, 0])))
    screen.flush()


def maximize(screen, window):
    """As a window manager does when the user maximizes the window."""
    state = screen.intern_atom("_NET_WM_STATE")
    maximized = [screen.intern_atom("_NET_WM_STATE_MAXIMIZED_VERT"), screen.intern_atom("_NET_WM_STATE_MAXIMIZED_HORZ")]
    window.change_property(state, screen.intern_atom("ATOM"), 32, maximized)
    screen.sync()


class WindowStateRequests:
    """What the window asks a window manager to do with its state
    (_NET_WM_STATE messages to the root window), read until the window next
    rises above a window put over it: the sign that it has been brought
    forward."""

    def __init__(self, screen, window):
        self.screen, self.window = screen, window
        self.state = screen.intern_atom("_NET_WM_STATE")
        self.requests = []
        self.raised = False
        root = screen.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask)
        self.cover = root.create_window(0, 0, 10, 10, 0, screen.screen().root_depth, override_redirect=True)
        self.cover.map()
        screen.sync()

    def until_raised(self):
        while self.screen.pending_events():
            event = self.screen.next_event()
            if event.type == X.ClientMessage and event.client_type == self.state:
                self.requests.append(list(event.data[1][:3]))
            elif event.type == X.ConfigureNotify and event.window.id == self.window.id \
                    and event.above_sibling.id == self.cover.id:
                self.raised = True
        return self.raised

    def close(self):
        self.cover.destroy()
        self.screen.screen().root.change_attributes(event_mask=0)
        self.screen.sync()


def press_ctrl_q(screen, window):
    window.set_input_focus(X.RevertToParent, X.CurrentTime)
    control = screen.keysym_to_keycode(XK.XK_Control_L)
    q = screen.keysym_to_keycode(XK.XK_q)
    for kind, code in ((X.KeyPress, control), (X.KeyPress, q), (X.KeyRelease, q), (X.KeyRelease, control)):
        xtest.fake_input(screen, kind, code)
    screen.sync()


def test():
    session = Session(sys.argv[1], sys.argv[2], github_state([pull(7, HEAD, None)]))
    screen = display.Display()
    startup = StartupMessages()
    try:
        portal = DesktopPortal(session.bus, 1)
        app = session.start_tovrin(environment={"XDG_ACTIVATION_TOKEN": "launch-1"})
        item = session.tray_item()
        window = wait_for(lambda: tovrin_window(screen), "the window opens at the first start")
        wait_for(lambda: "#7 · View build" in session.labels(item), "the first pass lists the pull request")
        check(activation_token(window_program(app)) == "launch-1", "the first window has the launch's token")
        wait_for(lambda: background(window) == DARK_BACKGROUND, "the window is dark on a dark desktop")
        portal.switch(2)
        wait_for(lambda: background(window) == LIGHT_BACKGROUND, "the open window turns light with the desktop")
        tunables = environment_variable(window_program(app), b"GLIBC_TUNABLES")
        # glibc cuts the copy of the variable that /proc shows at its first tunable.
        check(tunables and tunables.startswith("glibc.malloc."),
              f"the window is started with its allocator tuned for start-up: {tunables}")
        # On X11 the launch's feedback ends as its window shows.
        wait_for(lambda: "remove: ID=launch-1" in startup.read(), "the first window ends its launch's feedback")

        # Task bars and window switchers match the window to the desktop
        # entry by its class, and show the icon it carries.
        entry = desktop_entry(sys.argv[1])
        check(window.get_wm_class() == ("tovrin", "Tovrin"), f"the window's class: {window.get_wm_class()}")
        check(entry.get("StartupWMClass") == "Tovrin",
              f"the desktop entry names the window's class: {entry.get('StartupWMClass')}")
        # Given once the window is on screen.
        icons = wait_for(lambda: window_icons(screen, window), "the window carries an icon")
        check((128, 128) in icons and len(icons[(128, 128)]) == 128 * 128, f"the window has an icon: {list(icons)}")
        check(icons[(128, 128)][64 * 128 + 14] == 0xff436748, "the window's icon is the program's green tile")

        # Moved and closed, it opens where it stood.
        window.configure(x=140, y=90, width=760, height=720)
        screen.sync()
        wait_for(lambda: position(screen, window) == (140, 90, 760, 720), "the window moves")
        first = window_program(app)
        check(first is not None, "the window is a program of its own")
        close(screen, window)
        wait_for(lambda: not running(first), "closing the window ends its program")
        check(app.poll() is None, "the tray program keeps running with its window closed")
        session.click(item, "Open Tovrin")
        window = wait_for(lambda: tovrin_window(screen), "Open Tovrin opens the window again")
        wait_for(lambda: position(screen, window) == (140, 90, 760, 720),
                 f"the window opens where it stood: {position(screen, window)}")
        check(activation_token(window_program(app)) is None, "a window opened later does not reuse the launch's token")

        # Maximized, the open window stays so when it is asked for again.
        requests = WindowStateRequests(screen, window)
        maximize(screen, window)
        session.click(item, "Open Tovrin")
        wait_for(requests.until_raised, "the open window comes forward")
        requests.close()
        check(requests.requests == [], f"bringing the window forward leaves its state alone: {requests.requests}")
        # What a maximized window covers is not where it stands.
        full = (0, 0, screen.screen().width_in_pixels, screen.screen().height_in_pixels)
        window.configure(x=full[0], y=full[1], width=full[2], height=full[3])
        screen.sync()
        wait_for(lambda: position(screen, window) == full, "the window is maximized")
        maximized = window_program(app)
        close(screen, window)
        wait_for(lambda: not running(maximized), "closing the maximized window ends its program")
        session.click(item, "Open Tovrin")
        window = wait_for(lambda: tovrin_window(screen), "Open Tovrin opens the window again")
        wait_for(lambda: position(screen, window) == (140, 90, 760, 720),
                 f"the window opens where it stood before it was maximized: {position(screen, window)}")

        # Asked for again as soon as it has gone from the screen, while its
        # program may still be ending: a new window opens.
        closing = window_program(app)
        close(screen, window)
        wait_for(lambda: tovrin_window(screen) is None, "the window leaves the screen")
        session.click(item, "Open Tovrin")
        wait_for(lambda: not running(closing), "the closed window's program ends")
        window = wait_for(lambda: window_program(app) and tovrin_window(screen),
                          "Open Tovrin during the close opens a new window")

        # A window that crashes takes nothing with it.
        os.kill(window_program(app), signal.SIGKILL)
        wait_for(lambda: window_program(app) is None and tovrin_window(screen) is None, "the killed window is gone")
        check(app.poll() is None, "the tray program outlives its window")
        session.set_github(github_state([pull(7, HEAD, "success")]))
        session.click(item, "Refresh")
        sent = wait_for(session.notifications, "the alert still comes after the window was killed")
        check(len(sent) == 1 and sent[0][3] == "Preview ready to review", f"one ready alert: {sent}")

        # Launched again while it runs: the second launch leaves, and its
        # token goes to the window opened for it, and to that window only.
        again = session.start_tovrin(environment={"XDG_ACTIVATION_TOKEN": "launch-2"})
        check(again.wait(timeout=30) == 0, "the second launch leaves")
        window = wait_for(lambda: tovrin_window(screen), "a second launch opens the window")
        check(activation_token(window_program(app)) == "launch-2", "the window has the second launch's token")
        wait_for(lambda: "remove: ID=launch-2" in startup.read(), "the window ends the second launch's feedback")
        launched = window_program(app)
        close(screen, window)
        wait_for(lambda: not running(launched), "closing the window ends its program")

        session.click(item, "Open Tovrin")
        window = wait_for(lambda: tovrin_window(screen), "the window opens again after a crash")
        check(activation_token(window_program(app)) is None, "the window opened next has no token")
        # With the window open, a launch's token goes to it over its link;
        # an X11 launcher's id, which a launcher gives alone, as well.
        opened = window_program(app)
        again = session.start_tovrin(environment={"XDG_ACTIVATION_TOKEN": "launch-3"})
        check(again.wait(timeout=30) == 0, "a launch while the window is open leaves")
        check(window_program(app) == opened and tovrin_window(screen), "the open window stays")
        wait_for(lambda: "remove: ID=launch-3" in startup.read(), "the open window ends the launch's feedback")
        again = session.start_tovrin(environment={"DESKTOP_STARTUP_ID": "x11 launch_TIME4"})
        check(again.wait(timeout=30) == 0, "an X11 launch while the window is open leaves")
        wait_for(lambda: 'remove: ID="x11 launch_TIME4"' in startup.read(),
                 "the open window ends the X11 launch's feedback")
        check(window_program(app) == opened, "the open window stays")

        # The window, which has answered, hangs (stopped here): asked for, it
        # does not answer, and a new one takes its place.
        os.kill(opened, signal.SIGSTOP)
        session.click(item, "Open Tovrin")
        wait_for(lambda: not running(opened), "a window that does not answer is ended")
        window = wait_for(lambda: window_program(app) and tovrin_window(screen), "a new window opens in its place")
        check(window_program(app) != opened, "the new window is a program of its own")

        # Ctrl+Q in the window ends the whole program.
        wait_for(lambda: window_program(app), "the window program runs")
        press_ctrl_q(screen, window)
        check(app.wait(timeout=30) == 0, "Ctrl+Q ends the tray program")
        wait_for(lambda: tovrin_window(screen) is None, "Ctrl+Q closes the window")

        # The tray program killed: the window says so and closes by itself.
        app = session.start_tovrin()
        wait_for(lambda: tovrin_window(screen), "the window opens")
        orphan = wait_for(lambda: window_program(app), "the window program runs")
        app.kill()
        app.wait(timeout=30)
        wait_for(lambda: not running(orphan) and tovrin_window(screen) is None,
                 "a window whose tray program is gone closes by itself")
    finally:
        session.close()


run(test)
