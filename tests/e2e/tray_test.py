#!/usr/bin/python3
"""The tray item as a tray host sees it, over D-Bus: its menu in demo mode
and with twelve pull requests (the first eight only), what its entries do
when clicked through com.canonical.dbusmenu, a start in the background, a
start whose window cannot run, an upgrade while it runs, and a start before
the desktop's panel.

Run as: dbus-run-session -- xvfb-run -a /usr/bin/python3 tray_test.py TOVRIN TOOLS_DIR
"""

import os
import shutil
import sys
import time

from Xlib import X, display, error, protocol

from harness import Session, check, children, github_state, pull, run, wait_for


def window_viewable(screen, name="Tovrin"):
    """Whether the window is on screen, and the window; other windows of the
    program (its menu, say) may carry the same name while unmapped."""
    def named(window):
        try:
            children = window.query_tree().children
        except error.BadWindow:  # gone while we looked
            return
        for child in children:
            try:
                if child.get_wm_name() == name:
                    yield child
            except error.BadWindow:
                continue
            yield from named(child)
    windows = list(named(screen.screen().root))
    for window in windows:
        try:
            if window.get_attributes().map_state == X.IsViewable:
                return True, window
        except error.BadWindow:
            continue
    return False, windows[0] if windows else None


def close_window(screen, window):
    # As a window manager does when the user closes it.
    delete = screen.intern_atom("WM_DELETE_WINDOW")
    window.send_event(protocol.event.ClientMessage(window=window, client_type=screen.intern_atom("WM_PROTOCOLS"),
                                                   data=(32, [delete, X.CurrentTime, 0, 0, 0])))
    screen.flush()


def installed_copy(tovrin, folder, programs=("tovrin", "tovrin-tray", "tovrin-window")):
    """The programs copied to `folder`, as an install of their own (one
    without its window program, say); the launcher, as the user runs it."""
    os.makedirs(folder)
    for name in programs:
        shutil.copy2(os.path.join(os.path.dirname(tovrin), name), folder)
    return os.path.join(folder, "tovrin")


def upgrade_window_program(folder, marker):
    """As a package manager upgrades a program: the new file, written beside
    the old, is renamed over it. This one only leaves `marker` behind."""
    newer = os.path.join(folder, "tovrin-window.new")
    with open(newer, "w") as f:
        f.write(f"#!/bin/sh\ntouch '{marker}'\nexit 1\n")
    os.chmod(newer, 0o755)
    os.rename(newer, os.path.join(folder, "tovrin-window"))


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:  # gone while we looked
        return None


def started_as(pid):
    """The name a process was started under: its argument zero."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return os.fsdecode(f.read().split(b"\0")[0])
    except OSError:  # gone while we looked
        return ""


def test():
    pulls = [pull(n, f"{n:040x}", None, created=f"2024-05-{n:02d}T12:00:00Z") for n in range(1, 13)]
    session = Session(sys.argv[1], sys.argv[2], github_state(pulls))
    screen = display.Display()
    try:
        # Demo mode: the samples, with refreshing and adding disabled.
        app = session.start_tovrin("--demo")
        item = session.tray_item()
        check(session.labels(item) == ["Sample previews", "#131 · View build", "#128 · Open preview",
                                       "#126 · View failed build", "Open Tovrin", "Refresh", "Add PR…", "Settings…",
                                       "Quit Tovrin"], f"demo menu {session.labels(item)}")
        enabled = {row[1]: row[2] for row in session.menu(item)}
        check(not enabled["Refresh"] and not enabled["Add PR…"], "Refresh and Add PR… are disabled in demo mode")
        check(session.tooltip(item) == "Tovrin · 1 ready", "the tooltip counts the ready sample")

        # A sample's row brings the closed window back instead of opening a link.
        _, window = wait_for(lambda: window_viewable(screen)[0] and window_viewable(screen), "the window is shown")
        close_window(screen, window)
        wait_for(lambda: not window_viewable(screen)[0], "closing the window hides it")
        check(app.poll() is None, "the program keeps running with its window closed")
        session.click(item, "#128 · Open preview")
        wait_for(lambda: window_viewable(screen)[0], "a demo row opens the window")
        time.sleep(0.2)
        check(session.opened() == [], "a demo row opens no link")
        session.click(item, "Quit Tovrin")
        check(app.wait(timeout=30) == 0, "Quit Tovrin ends the program")

        # Twelve pull requests: the newest eight, in the store's order.
        app = session.start_tovrin()
        item = session.tray_item()
        expected = ["Tovrin"] + [f"#{n} · View build" for n in range(12, 4, -1)] + \
                   ["Open Tovrin", "Refresh", "Add PR…", "Settings…", "Quit Tovrin"]
        wait_for(lambda: session.labels(item) == expected, "the menu lists the first eight of twelve")
        session.click(item, "#12 · View build")
        # A building pull request's action is its check run's page.
        opened = wait_for(session.opened, "a row opens its link")
        check(len(opened) == 1 and opened[0].startswith("https://github.com/octo/app/"), f"the row's link: {opened}")
        session.click(item, "Quit Tovrin")
        check(app.wait(timeout=30) == 0, "Quit Tovrin ends the program again")

        # Started at login: the first pass runs with no window on screen, and
        # the window opens when asked for.
        app = session.start_tovrin("--background")
        item = session.tray_item()
        wait_for(lambda: session.labels(item) == expected, "in the background the first pass fills the menu")
        check(not window_viewable(screen)[0], "in the background no window is shown")
        session.click(item, "Open Tovrin")
        wait_for(lambda: window_viewable(screen)[0], "Open Tovrin shows the window")
        session.click(item, "Quit Tovrin")
        check(app.wait(timeout=30) == 0, "Quit Tovrin ends the program started in the background")

        # No window program to start: the program watches from the tray at
        # once, and goes on watching and alerting when the window is asked
        # for again.
        app = session.start_tovrin(program=installed_copy(sys.argv[1], f"{session.home}/broken/bin", ("tovrin", "tovrin-tray")))
        item = session.tray_item()
        wait_for(lambda: session.labels(item) == expected, "without its window the first pass fills the menu")
        session.click(item, "Open Tovrin")
        alerts = len(session.notifications())
        session.set_github(github_state(pulls[:-1] + [pull(12, f"{12:040x}", "success", created="2024-05-12T12:00:00Z")]))
        session.click(item, "Refresh")
        wait_for(lambda: "#12 · Open preview" in session.labels(item), "without its window a refresh runs")
        wait_for(lambda: len(session.notifications()) == alerts + 1, "without its window the alert comes")
        check(not window_viewable(screen)[0], "no window is shown")
        session.click(item, "Quit Tovrin")
        check(app.wait(timeout=30) == 0, "Quit Tovrin ends the program without a window")

        # Upgraded while it runs: the newly installed window program may not
        # speak the running tray program's link, so the windows it opens
        # are still those of the install it started from.
        folder = f"{session.home}/upgraded/bin"
        app = session.start_tovrin("--background", program=installed_copy(sys.argv[1], folder))
        item = session.tray_item()
        wait_for(lambda: "#12 · Open preview" in session.labels(item), "the first pass of an install fills the menu")
        marker = f"{session.home}/upgraded/newer-window-ran"
        upgrade_window_program(folder, marker)
        session.click(item, "Open Tovrin")
        wait_for(lambda: window_viewable(screen)[0], "after an upgrade, Open Tovrin shows the window")
        check(not os.path.exists(marker), "the newly installed window program is not the one started")
        windows = [child for child in children(app.pid) if started_as(child).endswith("/tovrin-window")]
        check([process_name(window) for window in windows] == ["tovrin-window"],
              f"the window goes by its name: {[process_name(window) for window in windows]}")
        session.click(item, "Quit Tovrin")
        check(app.wait(timeout=30) == 0, "Quit Tovrin ends the upgraded program")

        # Started at login before the desktop's panel: the tray item shows
        # once the panel's tray host comes, while the first pass alerts.
        session.stop_tray_host()
        alerts = len(session.notifications())
        session.set_github(github_state(pulls + [pull(13, f"{13:040x}", "success", created="2024-05-13T12:00:00Z")]))
        app = session.start_tovrin("--background")
        wait_for(lambda: len(session.notifications()) == alerts + 1, "before the panel, the first pass alerts")
        session.start_tray_host()
        item = session.tray_item()
        wait_for(lambda: "#13 · Open preview" in session.labels(item), "once the panel is there, so is the tray item")
        session.click(item, "Quit Tovrin")
        check(app.wait(timeout=30) == 0, "Quit Tovrin ends the program started before the panel")
    finally:
        session.close()


run(test)
