#!/usr/bin/python3
"""Tovrin as a user leaves it running: live, with 25 pull requests, the
window opened and closed from the tray, then three minutes with the window
closed across a background pass. Every figure is set beside a floor program
built in bench/ and run in the same run:

- floor_tray, a Widgets tray icon with a menu: the tray program's memory and
  wake-ups;
- floor_window, a Qt Quick Controls window with one label drawn by the
  software scene graph: the window's start-up and memory;
- floor_tray --window floor_window, the floor window started by the floor
  tray program: what two processes cost a start before any work of Tovrin's.

Run as: dbus-run-session -- xvfb-run -a /usr/bin/python3 bench/idle_bench.py path/to/tovrin
        [--floors DIR] [--idle-seconds 180] [--startup-runs 15]

The program runs as tests/e2e/harness.py runs it: Debian's real gh against
tools/fake-github, a throwaway home, dbusmock's notification daemon and a
stand-in tray host on the private session bus. The window is opened with the
tray item's Activate, as a click on the icon does, and closed with
WM_DELETE_WINDOW, as a window manager does; no window manager is needed.
First frames are the scene graph's "Frame rendered" reports on the
program's stderr, so a window process must write to the stderr it inherits.

"The program's processes" are the tray program and everything it started,
leaving out gh and what gh starts, so that a window that runs as a process
of its own is counted with it. Wake-ups are context switches (voluntary and
not) of every thread of those processes, read from /proc/PID/task/*/status:
each one is a thread that ran. The program keeps its default interval of two
minutes, and the three minutes start within a minute of its first pass, so
exactly one background pass falls inside them; the wake-ups are told per
quiet stretch before and after it.
"""

import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

from Xlib import X, display, error, protocol

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
import startup_bench  # noqa: E402

PULLS = 25
LIMIT = 60  # seconds for any one wait
SAMPLE_EVERY = 0.5  # seconds between two readings of the wake-up counts
PASS_MARGIN = (1.0, 5.0)  # seconds before the first and after the last gh of a pass that count as the pass
SETTLE = 3.0  # seconds to let memory and drawing settle before a reading
CYCLES = 3  # open/close cycles before the tray program's memory is read
# Openings timed; the memory reading comes after the first CYCLES of them.
# First frames here spread over a tenth either way from one launch to the
# next, so a median of a handful moves a ratio by as much as its margin.
OPENINGS = 15
TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools")


# --- processes ---------------------------------------------------------------
def proc_field(path, field):
    with open(path) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def program_processes(root):
    """The root and its descendants, leaving out gh and what gh starts."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                parents.setdefault(proc_field(f"/proc/{entry}/status", "PPid"), []).append(int(entry))
            except (FileNotFoundError, ProcessLookupError):
                pass  # ended while we looked
    found, waiting, gh = [], [root], []
    while waiting:
        pid = waiting.pop()
        if pid != root and is_gh(pid):
            gh.append(pid)
            continue
        found.append(pid)
        waiting.extend(parents.get(pid, []))
    return found, gh


def is_gh(pid):
    try:
        return os.path.basename(os.readlink(f"/proc/{pid}/exe")) == "gh"
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return False


def rss_mb(pid):
    return proc_field(f"/proc/{pid}/status", "VmRSS") / 1024


def pss_mb(pids):
    total = 0
    for pid in pids:
        try:
            total += proc_field(f"/proc/{pid}/smaps_rollup", "Pss")
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1024


def thread_switches(pids):
    """Context switches so far, per thread of the given processes."""
    counts = {}
    for pid in pids:
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except (FileNotFoundError, ProcessLookupError):
            continue
        for tid in tasks:
            try:
                path = f"/proc/{pid}/task/{tid}/status"
                counts[(pid, tid)] = (proc_field(path, "voluntary_ctxt_switches")
                                      + proc_field(path, "nonvoluntary_ctxt_switches"))
            except (FileNotFoundError, ProcessLookupError):
                pass  # the thread ended while we looked
    return counts


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / os.sysconf("SC_CLK_TCK")


# --- the window --------------------------------------------------------------
class Screen:
    def __init__(self):
        self.display = display.Display()

    def real_window(self, name):
        """The largest top-level window of that name that is on screen, or
        None. Qt also keeps an unmapped 1 × 1 leader window of the same name."""
        best, best_area = None, 1
        try:
            children = self.display.screen().root.query_tree().children
        except error.XError:
            return None
        for window in children:
            try:
                if window.get_wm_name() != name or window.get_attributes().map_state != X.IsViewable:
                    continue
                geometry = window.get_geometry()
            except error.XError:
                continue  # gone while we looked
            if geometry.width * geometry.height > best_area:
                best, best_area = window, geometry.width * geometry.height
        return best

    def close(self, window):
        # As a window manager does when the user closes it.
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        window.send_event(protocol.event.ClientMessage(
            window=window, client_type=self.display.intern_atom("WM_PROTOCOLS"),
            data=(32, [delete, X.CurrentTime, 0, 0, 0])))
        self.display.flush()


class FrameLog(threading.Thread):
    """When each frame was rendered, read from the scene graph's own report
    on a process's stderr as it is written."""

    def __init__(self, stream):
        super().__init__(daemon=True)
        self.stream, self.frames = stream, []
        self.start()

    def run(self):
        for line in self.stream:
            if "Frame rendered" in line:
                self.frames.append(time.monotonic())

    def first_after(self, moment):
        return next((t for t in self.frames if t > moment), None)


def wait_for(predicate, what, limit=LIMIT):
    value = harness.poll(predicate, limit, step=0.02)
    if not value:
        raise RuntimeError(f"{what} within {limit} s")
    return value


def pause(seconds):
    harness.poll(lambda: False, seconds, step=0.02)


# --- the run -----------------------------------------------------------------
def github_with_ready_pulls(count):
    return harness.github_state([harness.pull(number, f"{number:040x}", "success") for number in range(1, count + 1)])


def start_floor(session, path, frames=False):
    env = dict(session.env, QT_LOGGING_RULES=startup_bench.FRAME_LOGGING) if frames else session.env
    process = session.spawn([path], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE if frames else subprocess.DEVNULL, text=True)
    return process, (FrameLog(process.stderr) if frames else None)


def open_from_tray(session, screen, item, frames):
    """Milliseconds from the tray's Activate to the window's first frame."""
    clicked = time.monotonic()
    session.call(item[0], item[1], "org.kde.StatusNotifierItem", "Activate", (0, 0), "(ii)")
    wait_for(lambda: screen.real_window("Tovrin"), "the window opened from the tray")
    frame = wait_for(lambda: frames.first_after(clicked), "the opened window drew a frame")
    return (frame - clicked) * 1000


def close_window(screen):
    screen.close(wait_for(lambda: screen.real_window("Tovrin"), "the window is on screen"))
    wait_for(lambda: screen.real_window("Tovrin") is None, "the window closed")


def watch_idle(app_pid, floor_pid, seconds):
    """Wake-ups of the program and of the tray floor over the same seconds,
    sampled often enough to tell the program's passes (while gh runs) from
    the time between them."""
    samples = []  # (time, program switches, floor switches, gh running)
    previous_program = thread_switches(program_processes(app_pid)[0])
    previous_floor = thread_switches([floor_pid])
    start_cpu = cpu_seconds(program_processes(app_pid)[0]), cpu_seconds([floor_pid])
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        pause(SAMPLE_EVERY)
        pids, gh = program_processes(app_pid)
        program, floor = thread_switches(pids), thread_switches([floor_pid])
        samples.append((time.monotonic() - start,
                        sum(n - previous_program.get(t, 0) for t, n in program.items()),
                        sum(n - previous_floor.get(t, 0) for t, n in floor.items()),
                        bool(gh)))
        previous_program, previous_floor = program, floor
    cpu = cpu_seconds(program_processes(app_pid)[0]) - start_cpu[0], cpu_seconds([floor_pid]) - start_cpu[1]

    gh_times = [t for t, _, _, running in samples if running]
    passes = []  # (first, last) moments a gh ran, one per pass
    for t in gh_times:
        if passes and t - passes[-1][1] <= 30:
            passes[-1][1] = t
        else:
            passes.append([t, t])

    def in_pass(t):
        return any(first - PASS_MARGIN[0] <= t <= last + PASS_MARGIN[1] for first, last in passes)

    per_minute = [sum(p for t, p, _, _ in samples if minute * 60 < t <= (minute + 1) * 60)
                  for minute in range(-(-seconds // 60))]
    # The quiet stretches before, between and after passes, each as
    # [first moment, last moment, program wake-ups, floor wake-ups].
    stretches = []
    for (t, p, f, _), was_quiet in zip(samples, [False] + [not in_pass(t) for t, _, _, _ in samples]):
        if in_pass(t):
            continue
        if not was_quiet or not stretches:
            stretches.append([t - SAMPLE_EVERY, t, 0, 0])
        stretches[-1][1:] = [t, stretches[-1][2] + p, stretches[-1][3] + f]
    # The worst stretch long enough to say something per minute.
    long_ones = [s for s in stretches if s[1] - s[0] >= 20] or stretches
    worst = max(long_ones, key=lambda s: s[2] / (s[1] - s[0]))
    return {
        "passes": len(passes),
        "pass_times": passes,
        "per_minute": per_minute,
        "program": sum(p for _, p, _, _ in samples) / (seconds / 60),
        "floor": sum(f for _, _, f, _ in samples) / (seconds / 60),
        "stretches": stretches,
        "worst": worst,
        "cpu": cpu,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tovrin")
    parser.add_argument("--floors", help="where floor_tray and floor_window are (BUILD/bench beside the program)")
    parser.add_argument("--idle-seconds", type=int, default=180, help="time watched with the window closed (180)")
    parser.add_argument("--startup-runs", type=int, default=15, help="launches of each for start-up (15)")
    options = parser.parse_args()
    floors = options.floors or os.path.dirname(startup_bench.default_floor(options.tovrin, "floor_tray"))
    floor_tray, floor_window = f"{floors}/floor_tray", f"{floors}/floor_window"

    figures = []

    def figure(name, program, floor, unit, bar):
        figures.append((name, program, floor, unit, bar))
        print(f"{name}: {program:.1f} {unit}, floor {floor:.1f} {unit}", flush=True)

    # Start-up first, while nothing else of this run is alive.
    demo, floor_start, two_process_start = startup_bench.compare(options.tovrin, floor_window, floor_tray,
                                                                 options.startup_runs)
    print("first frame, --demo: " + ", ".join(f"{t:.0f}" for t in demo) + " ms; floor: "
          + ", ".join(f"{t:.0f}" for t in floor_start) + " ms; two-process floor: "
          + ", ".join(f"{t:.0f}" for t in two_process_start) + " ms", flush=True)
    floor_start_ms = statistics.median(floor_start)
    figure("start-up to first frame, --demo", statistics.median(demo), floor_start_ms, "ms", "≤ 1.4 ×")
    figure("start-up to first frame, --demo, beside the floor window the floor tray starts",
           statistics.median(demo), statistics.median(two_process_start), "ms", "—")

    session = harness.Session(options.tovrin, TOOLS, github_with_ready_pulls(PULLS))
    try:
        screen = Screen()
        # PSS shares a library's pages among every process that maps it, so
        # the floors and the program each take their turn alone.
        floor_processes = [start_floor(session, floor_tray)[0]]
        wait_for(lambda: session.items, "the tray floor's tray item")
        pause(SETTLE)
        tray_floor_pss = pss_mb([floor_processes[0].pid])
        floor_app, floor_frames = start_floor(session, floor_window, frames=True)
        floor_processes.append(floor_app)
        wait_for(lambda: floor_frames.frames, "the floor window drew a frame")
        pause(SETTLE)
        floor_pss = pss_mb([process.pid for process in floor_processes])
        floor_rss = sum(rss_mb(process.pid) for process in floor_processes)
        for process in floor_processes:
            startup_bench.stop(process)

        session.items.clear()
        app = session.spawn([options.tovrin], env=dict(session.env, QT_LOGGING_RULES=startup_bench.FRAME_LOGGING),
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        frames = FrameLog(app.stderr)
        service, sender = wait_for(lambda: session.items[-1] if session.items else None, "the program's tray item")
        item = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        wait_for(lambda: session.tooltip(item) == f"Tovrin · {PULLS} ready", f"the first pass finds {PULLS} ready")
        wait_for(lambda: not program_processes(app.pid)[1], "the first pass's gh runs end")
        shown = wait_for(lambda: screen.real_window("Tovrin"), "the window is on screen").get_geometry()
        print(f"the window: {shown.width} × {shown.height}", flush=True)
        pause(SETTLE)
        # Two floors for two processes: the tray and the window, running together.
        figure(f"window open, {PULLS} cards: PSS of the program's processes (floor: both floors)",
               pss_mb(program_processes(app.pid)[0]), floor_pss, "MB", "≤ 64 MB")
        # PSS also shares pages with any other process on the machine that
        # maps the same libraries; RSS summed does not move with them.
        print(f"window open: RSS summed {sum(rss_mb(pid) for pid in program_processes(app.pid)[0]):.1f} MB "
              f"(floors {floor_rss:.1f} MB)", flush=True)

        # Each opening in turns with a start of the floor window, so that a
        # machine that gets busier part-way spoils both alike.
        opens, floor_opens = [], []
        tray_rss = None
        close_window(screen)
        for cycle in range(1, OPENINGS + 1):
            floor_opens.append(startup_bench.first_frame_ms([floor_window]))
            if floor_opens[-1] is None:
                raise RuntimeError("the floor window drew no frame")
            pause(1)
            opens.append(open_from_tray(session, screen, item, frames))
            pause(1)
            close_window(screen)
            if cycle == CYCLES:
                pause(SETTLE)
                tray_rss = rss_mb(app.pid)
        print("opening from the tray to first frame: " + ", ".join(f"{t:.0f}" for t in opens) + " ms; floor window "
              "started in turns: " + ", ".join(f"{t:.0f}" for t in floor_opens) + " ms", flush=True)
        figure("opening the window from the tray to first frame", statistics.median(opens),
               statistics.median(floor_opens), "ms", "≤ 1.4 ×")
        pause(SETTLE)
        processes = program_processes(app.pid)[0]
        print(f"window closed: the program's processes {processes}, PSS {pss_mb(processes):.1f} MB "
              f"(tray floor alone: {tray_floor_pss:.1f} MB)", flush=True)

        # RSS counts shared pages in full, so the tray floor may run beside
        # the program from here on; it also takes the same three minutes.
        tray_floor = start_floor(session, floor_tray)[0]
        wait_for(lambda: len(session.items) > 1, "the tray floor's tray item")
        pause(SETTLE)
        figure(f"tray program RSS after {CYCLES} open/close cycles", tray_rss, rss_mb(tray_floor.pid), "MB",
               "≤ 36 MB")

        idle = watch_idle(app.pid, tray_floor.pid, options.idle_seconds)
        figure(f"wake-ups per minute, window closed, {options.idle_seconds} s, {idle['passes']} pass(es)",
               idle["program"], idle["floor"], "/min", "—")
        for first, last, program, floor in idle["stretches"]:
            minutes = (last - first) / 60
            print(f"no pass from {first:.0f} s to {last:.0f} s: {program / minutes:.1f} wake-ups a minute "
                  f"(floor {floor / minutes:.1f})")
        first, last, program, floor = idle["worst"]
        figure(f"wake-ups per minute between passes, worst stretch ({first:.0f}–{last:.0f} s)",
               program / ((last - first) / 60), floor / ((last - first) / 60), "/min", "≤ 2")
        print("passes (s from the start, while gh ran): "
              + (", ".join(f"{first:.0f}–{last:.0f}" for first, last in idle["pass_times"]) or "none")
              + "; the program's wake-ups in each minute: " + ", ".join(str(n) for n in idle["per_minute"]))
        print(f"CPU over the {options.idle_seconds} s: program {idle['cpu'][0]:.2f} s, floor {idle['cpu'][1]:.2f} s")
        if app.poll() is not None:
            raise RuntimeError("the program ended during the run")
    finally:
        session.close()

    print("\n| figure | Tovrin | floor | ratio | bar |\n|---|---|---|---|---|")
    for name, program, floor, unit, bar in figures:
        ratio = f"{program / floor:.2f}" if floor else "—"
        print(f"| {name} | {program:.1f} {unit} | {floor:.1f} {unit} | {ratio} | {bar} |")


if __name__ == "__main__":
    main()
