#!/usr/bin/python3
"""Tovrin at rest: memory with the window open and after it is closed, and
how often the process wakes up and how much CPU it uses over two minutes
with the window closed.

Run as: xvfb-run -a /usr/bin/python3 bench/idle_bench.py path/to/tovrin [seconds]
Needs python3-xlib, to close the window the way a window manager does
(WM_DELETE_WINDOW). Runs in demo mode, so nothing is contacted.
"""

import glob
import os
import subprocess
import sys
import tempfile
import time

from Xlib import X, display, protocol

tovrin = sys.argv[1]
seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 120

home = tempfile.mkdtemp(prefix="tovrin-idle-")
os.makedirs(f"{home}/runtime", mode=0o700)
env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=f"{home}/runtime", XDG_CONFIG_HOME=f"{home}/config",
           XDG_DATA_HOME=f"{home}/data", QT_QPA_PLATFORM="xcb")
app = subprocess.Popen([tovrin, "--demo"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def status(field):
    with open(f"/proc/{app.pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])


def switches():
    """Context switches per thread id; each one is a wake-up of that thread."""
    counts = {}
    for task in glob.glob(f"/proc/{app.pid}/task/*/status"):
        try:
            with open(task) as f:
                counts[task] = sum(int(line.split()[1]) for line in f
                                   if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
        except FileNotFoundError:
            pass  # the thread ended while we looked
    return counts


def cpu_seconds():
    with open(f"/proc/{app.pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def find_window(screen_root, name):
    for child in screen_root.query_tree().children:
        if child.get_wm_name() == name:
            return child
        found = find_window(child, name)
        if found:
            return found
    return None


shown = display.Display()
deadline = time.monotonic() + 20
window = None
while window is None and time.monotonic() < deadline:
    window = find_window(shown.screen().root, "Tovrin")
    time.sleep(0.1)
if window is None:
    app.kill()
    sys.exit("the window never appeared")
time.sleep(3)  # let the first frames and the first pass settle
open_rss = status("VmRSS") / 1024

delete = shown.intern_atom("WM_DELETE_WINDOW")
protocols = shown.intern_atom("WM_PROTOCOLS")
window.send_event(protocol.event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])))
shown.flush()
time.sleep(3)
closed_rss = status("VmRSS") / 1024
alive = app.poll() is None

start_switches, start_cpu = switches(), cpu_seconds()
time.sleep(seconds)
end_switches = switches()
# Threads that ended meanwhile cannot be read any more; count the ones that lived throughout.
wakeups = sum(end_switches[t] - start_switches[t] for t in end_switches if t in start_switches)
cpu = cpu_seconds() - start_cpu
peak = status("VmHWM") / 1024
app.terminate()
app.wait(timeout=10)

print(f"window open: RSS {open_rss:.1f} MB; after closing: RSS {closed_rss:.1f} MB (still running: {alive}); peak {peak:.1f} MB")
print(f"window closed, {seconds} s: {wakeups} wake-ups in {len(end_switches)} threads ({wakeups / seconds:.2f}/s), CPU {cpu:.2f} s")
