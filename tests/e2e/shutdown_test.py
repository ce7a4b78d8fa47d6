#!/usr/bin/python3
"""Ending Tovrin from outside while a pass waits on GitHub: SIGTERM (logout),
SIGINT (Ctrl+C) and SIGHUP (the session going away) end it as Quit does.
gh, run under the program's own sign-in against a fake GitHub that takes a
minute to answer, is stopped with its whole process group; its scratch
folder is gone; the window's program ends with it; the program exits
normally. Started with SIGHUP and SIGINT ignored (nohup, a job in the
background), both programs keep ignoring them.

Run as: dbus-run-session -- xvfb-run -a /usr/bin/python3 shutdown_test.py TOVRIN TOOLS_DIR
"""

import os
import signal
import subprocess
import sys

from harness import LIMIT, Session, check, github_state, pull, wait_for

HEAD = "1f2e3d4c5b6a79881726354453627180918273a6"


def processes():
    """(pid, command name, state, parent, process group) of every process."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                line = f.read()
        except OSError:
            continue
        name = line[line.index("(") + 1:line.rindex(")")]
        fields = line[line.rindex(")") + 2:].split()
        found.append((int(entry), name, fields[0], int(fields[1]), int(fields[2])))
    return found


def gh_children(parent):
    return [pid for pid, name, state, ppid, _ in processes() if ppid == parent and name == "gh" and state != "Z"]


def window_programs(parent):
    return [pid for pid, name, state, ppid, _ in processes()
            if ppid == parent and name == "tovrin-window" and state != "Z"]


def live_members(group):
    return [pid for pid, _, state, _, pgrp in processes() if pgrp == group and state != "Z"]


def ends_like_quit(session, scratch_parent, signal_number):
    name = signal.Signals(signal_number).name
    app = session.start_tovrin()
    gh = wait_for(lambda: gh_children(app.pid), f"{name}: a pass waits on gh")[0]
    check(os.getpgid(gh) == gh, f"{name}: gh leads a process group of its own")
    check(len(os.listdir(scratch_parent)) == 1, f"{name}: the run has its scratch folder")
    window = wait_for(lambda: window_programs(app.pid), f"{name}: the window is open")[0]

    app.send_signal(signal_number)
    try:
        status = app.wait(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        status = None
    check(status == 0, f"{name}: Tovrin ends as after Quit (exit status {status})")
    check(live_members(gh) == [], f"{name}: no gh process is left")
    check(os.listdir(scratch_parent) == [], f"{name}: no scratch folder is left")
    check(window not in [pid for pid, _, state, _, _ in processes() if state != "Z"],
          f"{name}: the window's program has ended")


def ignored_signals(pid):
    with open(f"/proc/{pid}/status") as f:
        mask = next(line.split()[1] for line in f if line.startswith("SigIgn:"))
    return {signal_number for signal_number in (signal.SIGHUP, signal.SIGINT) if int(mask, 16) >> (signal_number - 1) & 1}


def keeps_ignored_signals(session):
    # As nohup, or a shell starting a job in the background, leaves them.
    app = session.start_tovrin(ignoring=(signal.SIGHUP, signal.SIGINT))
    window = wait_for(lambda: window_programs(app.pid), "started ignoring SIGHUP and SIGINT: the window is open")[0]
    wait_for(lambda: gh_children(app.pid), "started ignoring SIGHUP and SIGINT: a pass waits on gh")
    check(ignored_signals(app.pid) == {signal.SIGHUP, signal.SIGINT}, "the tray program still ignores them")
    check(ignored_signals(window) == {signal.SIGHUP, signal.SIGINT}, "its window ignores them too")
    session.click(session.tray_item(), "Quit Tovrin")
    check(app.wait(timeout=LIMIT) == 0, "Quit Tovrin ends it")


def test():
    state = github_state([pull(7, HEAD, None)])
    state["faults"] = [{"path": "search/issues", "status": 500, "body": "slow", "delay": 60}]
    session = Session(sys.argv[1], sys.argv[2], state)
    try:
        scratch_parent = f"{session.home}/tmp"
        os.makedirs(scratch_parent)
        session.env["TMPDIR"] = scratch_parent
        for signal_number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            ends_like_quit(session, scratch_parent, signal_number)
        keeps_ignored_signals(session)
    finally:
        session.close()


if __name__ == "__main__":
    test()
