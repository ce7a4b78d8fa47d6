#!/usr/bin/python3
"""Tovrin as a user runs it, end to end: the real binary under Xvfb, a tray
host and dbusmock's notification daemon on a private session bus, Debian's
real gh against tools/fake-github, a throwaway home. A pull request goes
from building to ready: exactly one alert, a click opens the preview, the
ledger keeps the key, a restart posts nothing new, a new head posts again;
started with SIGCHLD ignored, its gh runs still count; neither of its
programs registers with an X11 session manager.

Run as: dbus-run-session -- xvfb-run -a /usr/bin/python3 program_test.py TOVRIN TOOLS_DIR
"""

import os
import signal
import socket
import sys

from harness import Session, check, github_state, preview, pull, run, wait_for

HEAD = "1f2e3d4c5b6a79881726354453627180918273a6"
NEXT_HEAD = "9a8b7c6d5e4f30211203f4e5d6c7b8a990817263"
PR_URL = "https://github.com/octo/app/pull/7"


def window_programs(home):
    """How many window programs of the session whose home is `home` run,
    zombies aside (other tests may run windows of their own meanwhile)."""
    count = 0
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/environ", "rb") as environ:
                ours = f"HOME={home}".encode() in environ.read().split(b"\0")
            if ours and fields[0] != "Z" and os.path.basename(os.readlink(f"/proc/{entry}/exe")) == "tovrin-window":
                count += 1
        except (OSError, IndexError):
            continue
    return count


class SessionManager:
    """Where an X11 session manager listens, as SESSION_MANAGER names it: a
    program that registers with it connects here first."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "session-manager")
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(8)
        self.listener.setblocking(False)
        self.address = f"local/{socket.gethostname()}:{self.path},unix/{socket.gethostname()}:{self.path}"

    def contacted(self):
        try:
            self.listener.accept()[0].close()
            return True
        except BlockingIOError:
            return False

    def close(self):
        self.listener.close()


def test():
    session = Session(sys.argv[1], sys.argv[2], github_state([pull(7, HEAD, None)]))
    try:
        app = session.start_tovrin()
        item = session.tray_item()
        wait_for(lambda: "#7 · View build" in session.labels(item), "the first pass lists the building pull request")
        check(session.tooltip(item) == "Tovrin", "tooltip without a ready preview")
        check(session.labels(item) == ["Tovrin", "#7 · View build", "Open Tovrin", "Refresh", "Add PR…", "Settings…",
                                       "Quit Tovrin"], f"menu layout {session.labels(item)}")
        check(session.notifications() == [], "no alert while the preview builds")
        icon_without = session.icon(item)

        # The check succeeds: one alert, with the right texts.
        session.set_github(github_state([pull(7, HEAD, "success")]))
        session.click(item, "Refresh")
        sent = wait_for(session.notifications, "an alert once the preview is ready")
        check(len(sent) == 1, f"exactly one alert ({len(sent)})")
        _, _, _, summary, body, _, hints, _ = sent[0]
        check(summary == "Preview ready to review", f"alert title {summary!r}")
        check(body == "octo/app #7: Make it so", f"alert body {body!r}")
        check(hints.get("desktop-entry") == "dev.tovrin.Tovrin", "alert names the desktop entry")
        wait_for(lambda: session.tooltip(item) == "Tovrin · 1 ready", "tooltip counts the ready preview")
        check(session.icon(item) != icon_without, "the icon carries the ready count")
        check(session.ledger() == {"delivered": [f"{PR_URL}|{HEAD}"]}, f"ledger holds the key: {session.ledger()}")

        session.click_notification(1)
        wait_for(lambda: session.opened() == [preview(HEAD)], "clicking the alert opens the preview link")

        # Quit from the tray, start again: nothing new to announce.
        session.click(item, "Quit Tovrin")
        check(app.wait(timeout=30) == 0, "Quit Tovrin ends the program")
        app = session.start_tovrin()
        item = session.tray_item()
        wait_for(lambda: "#7 · Open preview" in session.labels(item), "after a restart the preview is ready")
        check(len(session.notifications()) == 1, "no second alert after a restart")

        # A second launch brings the first one's window back and leaves.
        second = session.start_tovrin()
        check(second.wait(timeout=30) == 0, "a second copy exits at once")
        check(app.poll() is None, "the first copy keeps running")
        # The launcher saw the running copy and started no window of its own.
        windows = window_programs(session.env["HOME"])
        check(windows == 1, f"one window program runs, the first copy's: {windows}")

        # A new head commit whose preview is ready: one more alert.
        session.set_github(github_state([pull(7, NEXT_HEAD, "success")]))
        session.click(item, "Refresh")
        wait_for(lambda: len(session.notifications()) == 2, "a new commit's preview earns one more alert")
        session.click(item, "Quit Tovrin")
        check(app.wait(timeout=30) == 0, "Quit Tovrin ends the program again")

        # Started by a parent that ignores SIGCHLD, which the programs it
        # starts inherit: the kernel would reap gh before the program could
        # read how it ended. Through the launcher, or the tray program alone.
        # And in an X11 session with a session manager, which neither the
        # tray program nor its window registers with: a restored session
        # would start Tovrin without "--background", window and all, and
        # start the window alone, which cannot run so. What Tovrin opens
        # still knows the session manager.
        session_manager = SessionManager(session.home)
        for program in (sys.argv[1], os.path.join(os.path.dirname(sys.argv[1]), "tovrin-tray")):
            name = os.path.basename(program)
            app = session.start_tovrin(program=program, ignoring=(signal.SIGCHLD,),
                                       environment={"SESSION_MANAGER": session_manager.address})
            item = session.tray_item()
            wait_for(lambda: "#7 · Open preview" in session.labels(item),
                     f"{name} with SIGCHLD ignored: gh's answers count")
            # The first pass waits for the window's first frame.
            check(not session_manager.contacted(), f"{name}: no program registers with the session manager")
            # What it opens is the session's as usual.
            session.click(item, "#7 · Open preview")
            wait_for(lambda: session.openers_session_managers()[-1:] == [session_manager.address],
                     f"{name}: a link opens with the session manager named")
            session.click(item, "Quit Tovrin")
            check(app.wait(timeout=30) == 0, f"{name} with SIGCHLD ignored: Quit Tovrin ends the program")
        session_manager.close()
    finally:
        session.close()


run(test)
