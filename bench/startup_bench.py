#!/usr/bin/python3
"""Start-up to the first frame of the window in demo mode, beside the floor:
a Qt Quick Controls window with one label (bench/floor_window), launched in
turns with the program so that a machine that gets busier part-way spoils
both alike. Beside it too, the same floor window started by the floor tray
program (bench/floor_tray --window), as Tovrin's tray program starts its
window: what the two processes cost before any of Tovrin's own work.

Run as: dbus-run-session -- xvfb-run -a /usr/bin/python3 bench/startup_bench.py path/to/tovrin [runs] [floor_window]
The floor defaults to the one built beside the program (BUILD/bench/). The
first frame is the scene graph's own "Frame rendered" report, read as it is
written. Without a session bus every Qt window (the floors too) first tries
to start one, and the figures measure that rather than the start-up.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FRAME_LOGGING = "qt.scenegraph.time.renderloop.debug=true"
LIMIT = 30  # seconds for a first frame
# Seconds between two launches. Right after a Qt program is killed, the next
# one to start spends some 40 ms more creating its application object, so
# launching back to back charges that to whichever comes after the floor.
SETTLE = 1.0


def stop(process):
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def throwaway_home(prefix):
    home = tempfile.mkdtemp(prefix=prefix)
    for folder in ("config", "data", "cache", "runtime"):
        os.makedirs(f"{home}/{folder}", mode=0o700)
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=f"{home}/runtime", XDG_CONFIG_HOME=f"{home}/config",
               XDG_DATA_HOME=f"{home}/data", XDG_CACHE_HOME=f"{home}/cache", QT_QPA_PLATFORM="xcb")
    return home, env


def first_frame_ms(command):
    """Milliseconds from launching command to its first rendered frame, in a
    throwaway home; None if it drew nothing within the limit."""
    home, env = throwaway_home("tovrin-start-")
    env["QT_LOGGING_RULES"] = FRAME_LOGGING
    start = time.monotonic()
    app = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    elapsed = None
    try:
        for line in app.stderr:
            if "Frame rendered" in line:
                elapsed = (time.monotonic() - start) * 1000
                break
            if time.monotonic() - start > LIMIT:
                break
    finally:
        stop(app)
        shutil.rmtree(home, ignore_errors=True)
        time.sleep(SETTLE)
    return elapsed


def compare(tovrin, floor_window, floor_tray, runs):
    """First-frame times of `tovrin --demo`, of the floor, and of the floor
    window the floor tray starts, in turns."""
    program, floor, two_process = [], [], []
    for _ in range(runs):
        program.append(first_frame_ms([tovrin, "--demo"]))
        floor.append(first_frame_ms([floor_window]))
        two_process.append(first_frame_ms([floor_tray, "--window", floor_window]))
    if None in program or None in floor or None in two_process:
        raise RuntimeError("no first frame within the limit")
    return program, floor, two_process


def default_floor(tovrin, name):
    return os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(tovrin)), "..", "bench", name))


def main():
    tovrin = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    floor_window = sys.argv[3] if len(sys.argv) > 3 else default_floor(tovrin, "floor_window")
    floor_tray = default_floor(tovrin, "floor_tray")
    program, floor, two_process = compare(tovrin, floor_window, floor_tray, runs)
    for name, times in (("--demo", program), ("floor", floor), ("two-process floor", two_process)):
        print(f"first frame, {name}: " + ", ".join(f"{t:.0f}" for t in times)
              + f" ms (median {statistics.median(times):.0f} ms)")
    print(f"ratio of medians: {statistics.median(program) / statistics.median(floor):.2f} to the floor, "
          f"{statistics.median(program) / statistics.median(two_process):.2f} to the two-process floor")


if __name__ == "__main__":
    main()
