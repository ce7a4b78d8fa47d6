#!/usr/bin/python3
"""The window as assistive technology sees it: Tovrin in demo mode on a
private accessibility bus (AT-SPI), its controls found by role and name,
and one of them operated through the accessibility interface alone.

Run as: dbus-run-session -- xvfb-run -a /usr/bin/python3 accessibility_test.py TOVRIN
"""

import os
import subprocess
import sys
import tempfile

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from harness import check, run, wait_for  # noqa: E402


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


def window_application(name):
    """The application called `name` that shows a window: the tray program
    carries the same name, and its only accessible is the tray menu."""
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(index)
        if child is None or child.get_name() != name:
            continue
        if any(role == "frame" for role, _, _ in controls(child)):
            return child
    return None


def test():
    home = tempfile.mkdtemp(prefix="tovrin-a11y-")
    os.makedirs(f"{home}/runtime", mode=0o700)
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=f"{home}/runtime", XDG_CONFIG_HOME=f"{home}/config",
               QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    app = subprocess.Popen([sys.argv[1], "--demo"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        application = wait_for(lambda: window_application("Tovrin"), "the window is on the accessibility bus")
        wanted = [("push button", "Add PR"), ("push button", "Show another joke or self-care reminder"),
                  ("push button", "Newest first"), ("push button", "Open preview"),
                  ("push button", "Copy preview link"), ("push button", "Open pull request #128 on GitHub")]
        names = wait_for(lambda: (lambda seen: seen if all(w in seen for w in wanted) else None)(
            {(role, name) for role, name, _ in controls(application)}), "the controls carry their names")
        check(("frame", "Tovrin") in names, "the window is the frame \"Tovrin\"")
        check(("label", "Watching 3 PRs") in names and not any(name == "·" for _, name in names),
              "the summary's separator is not read as a label of its own")

        # Operated through accessibility alone: the shuffle button deals the
        # next nudge, and the sort button flips the order.
        def labels():
            return [name for role, name, _ in controls(application) if role == "label"]

        def press(name):
            node = next(node for role, name_, node in controls(application) if name_ == name and role == "push button")
            actions = [node.get_action_name(i) for i in range(node.get_n_actions())]
            check("Press" in actions, f"{name!r} offers Press: {actions}")
            node.do_action(actions.index("Press"))

        before = labels()[0]
        press("Show another joke or self-care reminder")
        wait_for(lambda: labels()[0] != before, "pressing shuffle through AT-SPI shows another nudge")
        press("Newest first")
        wait_for(lambda: any(name == "Oldest first" for _, name, _ in controls(application)),
                 "pressing the sort button through AT-SPI sorts oldest first")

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
