#!/usr/bin/python3
"""The window as assistive technology sees it: Tovrin in demo mode on a
private accessibility bus (AT-SPI), its controls found by role and name,
their enabled and checked states as they are, and the window operated
through the accessibility interface alone.

Run as: dbus-run-session -- xvfb-run -a /usr/bin/python3 accessibility_test.py TOVRIN
"""

import os
import subprocess
import sys
import tempfile

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

from harness import LIMIT, check, poll, run, wait_for  # noqa: E402


def controls(application):
    """(role, name) of every accessible under the application."""
    found = []
    application.clear_cache()  # names change as the window redraws

    def walk(node, depth=0):
        if node is None or depth > 60:
            return
        try:
            found.append((node.get_role_name(), node.get_name(), node))
            for index in range(node.get_child_count()):
                walk(node.get_child_at_index(index), depth + 1)
        except gi.repository.GLib.Error:
            pass  # the tree changed while we walked it
    walk(application)
    return found


def states(node):
    """The names of the states `node` reports, as a set."""
    return {Atspi.StateType(state).value_nick for state in node.get_state_set().get_states()}


USABLE = {"enabled", "sensitive", "focusable"}


def accessibility_bus_up():
    """Whether the accessibility bus's launcher owns its name on the session
    bus. A program started before then asks the session bus to start one of
    its own, and may end up on another accessibility bus than the test."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    reply = session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                              GLib.Variant("(s)", ("org.a11y.Bus",)), GLib.VariantType("(b)"),
                              Gio.DBusCallFlags.NONE, -1, None)
    return reply.unpack()[0]


def registry_running():
    """Whether the accessibility registry runs, started on the accessibility
    bus if it did not. A program registers with it once, as it starts: one
    that starts while the registry is still being started may never be
    listed, and neither may any other."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    try:
        bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "StartServiceByName",
                      GLib.Variant("(su)", ("org.a11y.atspi.Registry", 0)), GLib.VariantType("(u)"),
                      Gio.DBusCallFlags.NONE, -1, None)
        return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                             GLib.Variant("(s)", ("org.a11y.atspi.Registry",)), GLib.VariantType("(b)"),
                             Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    except GLib.Error:  # still starting when the call gave up
        return False
    finally:
        bus.close_sync(None)


def applications():
    """(name, whether it shows a window, node) of each application the
    registry lists. An application may end while it is looked at: then it
    is left out."""
    desktop = Atspi.get_desktop(0)
    found = []
    for index in range(desktop.get_child_count()):
        try:
            child = desktop.get_child_at_index(index)
            if child is not None:
                found.append((child.get_name(), any(role == "frame" for role, _, _ in controls(child)), child))
        except GLib.Error:
            continue
    return found


def window_application(name):
    """The application called `name` that shows a window: the tray program
    carries the same name, and its only accessible is the tray menu."""
    return next((node for name_, shows_window, node in applications() if name_ == name and shows_window), None)


def test():
    home = tempfile.mkdtemp(prefix="tovrin-a11y-")
    os.makedirs(f"{home}/runtime", mode=0o700)
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(accessibility_bus_up, "the accessibility bus is up")
    wait_for(registry_running, "the accessibility registry runs", 2 * LIMIT)
    # Links the program opens are written down instead.
    os.makedirs(f"{home}/bin")
    opened_log = f"{home}/opened.txt"
    with open(f"{home}/bin/xdg-open", "w") as opener:
        opener.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{opened_log}'\n")
    os.chmod(f"{home}/bin/xdg-open", 0o755)
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=f"{home}/runtime", XDG_CONFIG_HOME=f"{home}/config",
               PATH=f"{home}/bin:" + os.environ.get("PATH", "/usr/bin:/bin"),
               QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    app = subprocess.Popen([sys.argv[1], "--demo"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # Every look is a blocking call to the accessibility registry: on a
        # loaded machine the first may take most of the usual limit by itself.
        application = poll(lambda: window_application("Tovrin"), 2 * LIMIT)
        if not application:
            print("on the bus:", [(name, shows_window) for name, shows_window, _ in applications()], flush=True)
        check(application, "the window is on the accessibility bus")
        wanted = [("push button", "Add PR"), ("push button", "Show another joke or self-care reminder"),
                  ("push button", "Newest first"), ("push button", "Open preview"),
                  ("push button", "Copy preview link"), ("push button", "Open pull request #128 on GitHub")]
        names = poll(lambda: (lambda seen: seen if all(w in seen for w in wanted) else None)(
            {(role, name) for role, name, _ in controls(application)}), LIMIT)
        if not names:
            seen = {(role, name) for role, name, _ in controls(application)}
            print("missing:", [w for w in wanted if w not in seen], "\nseen:", sorted(seen), flush=True)
        check(names, "the controls carry their names")
        check(("frame", "Tovrin") in names, "the window is the frame \"Tovrin\"")
        check(("label", "Watching 3 PRs") in names and not any(name == "·" for _, name in names),
              "the summary's separator is not read as a label of its own")

        # Operated through accessibility alone: the shuffle button deals the
        # next nudge, and the sort button flips the order.
        def labels():
            return [name for role, name, _ in controls(application) if role == "label"]

        def find(name, role="push button"):
            return next((node for role_, name_, node in controls(application) if name_ == name and role_ == role),
                        None)

        def press(name, role="push button"):
            node = find(name, role)
            actions = [node.get_action_name(i) for i in range(node.get_n_actions())]
            check("Press" in actions, f"{name!r} offers Press: {actions}")
            node.do_action(actions.index("Press"))

        # In demo mode the actions on real pull requests are disabled, and
        # say so: neither enabled, sensitive nor focusable.
        for name in ("Add PR", "Refresh pull requests", "Open pull request #128 on GitHub", "Copy preview link"):
            check(not states(find(name)) & USABLE, f"{name!r} is disabled: {sorted(states(find(name)))}")
        for name in ("Show another joke or self-care reminder", "Newest first", "Tovrin settings"):
            check(USABLE <= states(find(name)), f"{name!r} is usable: {sorted(states(find(name)))}")

        before = labels()[0]
        press("Show another joke or self-care reminder")
        wait_for(lambda: labels()[0] != before, "pressing shuffle through AT-SPI shows another nudge")

        # Pressing a disabled control does nothing: the add sheet stays shut
        # and no link opens. What the window asks of the program is handled
        # in order, so once the sort that follows has come back, so would
        # have anything these presses asked for.
        press("Add PR")
        press("Open pull request #128 on GitHub")
        press("Newest first")
        wait_for(lambda: any(name == "Oldest first" for _, name, _ in controls(application)),
                 "pressing the sort button through AT-SPI sorts oldest first")
        check(not any(role == "dialog" for role, _, _ in controls(application)),
              "pressing the disabled \"Add PR\" opened no sheet")
        check(not os.path.exists(opened_log), "pressing a disabled link opened nothing")

        # The theme swatches: the chosen one checked, and choosing another
        # through AT-SPI moves the check.
        swatches = {f"Use {theme} theme" for theme in ("green", "purple", "pink", "blue-teal")}

        def checked_swatches():
            return [name for role, name, node in controls(application)
                    if name in swatches and "checked" in states(node)]
        check(checked_swatches() == ["Use green theme"], f"the green swatch alone is checked: {checked_swatches()}")
        press("Use purple theme", role="check box")
        wait_for(lambda: checked_swatches() == ["Use purple theme"], "choosing purple through AT-SPI checks it alone")

        # The settings sheet is the dialog "Make Tovrin yours". Emptied, a
        # required field disables "Save settings", and a screen reader is
        # told as it happens; filled again, it is enabled again.
        changes = []

        def heard(event):
            try:
                if event.source.get_name() == "Save settings":
                    changes.append(event.detail1)
            except gi.repository.GLib.Error:
                pass  # gone before we asked
        listener = Atspi.EventListener.new(heard)
        listener.register("object:state-changed:sensitive")
        press("Tovrin settings")
        wait_for(lambda: find("Make Tovrin yours", "dialog"), "the settings sheet is the dialog \"Make Tovrin yours\"")
        login = wait_for(lambda: find("Preview bot login", "text"), "the bot login field is there")
        saved_login = login.get_text(0, -1)
        wait_for(lambda: USABLE <= states(find("Save settings")), "\"Save settings\" is usable")
        changes.clear()
        Atspi.EditableText.set_text_contents(login, "")
        wait_for(lambda: not states(find("Save settings")) & USABLE, "with no bot login \"Save settings\" is disabled")
        wait_for(lambda: 0 in changes, "and a screen reader is told it is no longer sensitive")
        Atspi.EditableText.set_text_contents(login, saved_login)
        wait_for(lambda: USABLE <= states(find("Save settings")), "with the login back it is usable again")
        wait_for(lambda: changes[-1:] == [1], "and a screen reader is told so")
        listener.deregister("object:state-changed:sensitive")
        press("Cancel")
        wait_for(lambda: find("Make Tovrin yours", "dialog") is None, "Cancel closes the settings sheet")

        # The tray program gone, the window says so before it closes.
        app.kill()
        app.wait(timeout=10)
        farewell = "Tovrin is no longer running, so this window will close."
        wait_for(lambda: ("alert", farewell) in {(role, name) for role, name, _ in controls(application)} or None,
                 "the window says the program is gone")
        wait_for(lambda: window_application("Tovrin") is None, "and then closes")
    finally:
        app.terminate()
        app.wait(timeout=10)
        launcher.terminate()
        launcher.wait(timeout=10)


run(test)
