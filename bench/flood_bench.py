#!/usr/bin/python3
"""What a flood of output from gh does to the running program: its peak
memory, and the longest time its main thread left a D-Bus call unanswered,
while gh writes SIZE MiB to stdout (then succeeds) or to stderr (then
fails). A gh that answers a tiny empty search is the floor each figure is
compared with.

Run as: dbus-run-session -- xvfb-run -a /usr/bin/python3 bench/flood_bench.py path/to/tovrin [--size-mib N] [--runs N]

The program only runs gh from fixed paths, so each run happens in a private
mount namespace where a stand-in is bound over /usr/bin/gh, and in a private
PID namespace, so that nothing it started can outlive the run. Both need
root. The program runs live (no --demo) with a throwaway home; its first pass
starts when the window is shown.
"""

import argparse
import ctypes
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from gi.repository import Gio, GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import WATCHER_XML  # noqa: E402

GH_PATHS = ("/opt/homebrew/bin/gh", "/usr/local/bin/gh", "/usr/bin/gh")
PROBE_EVERY = 0.010  # seconds between two probes of the main thread
PROBE_LIMIT = 60.0  # seconds a probe may wait; an unanswered one counts as a stall this long
SETTLED = 3.0  # seconds after the last gh ended that count as the program being back
RUN_LIMIT = 120.0  # seconds from the flood's start after which a run is cut off
START_LIMIT = 30.0  # seconds for the program to put up its tray item and run gh

# The stand-in gh. It reports its pid as this machine's /proc numbers it (the
# bench looks from outside the PID namespace), then waits for the bench to say
# go, so that the flood never starts before the probing does.
STAND_IN = """#!/usr/bin/python3
import os, signal, sys, time
# Behave as a native program would: die of a full pipe or a file-size limit
# rather than see an error from write().
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
with open({pids!r}, "a") as pids:
    pids.write(os.readlink("/proc/self") + "\\n")
deadline = time.monotonic() + 30
while not os.path.exists({go!r}) and time.monotonic() < deadline:
    time.sleep(0.005)
case, size = {case!r}, {size}
if case == "floor":
    os.write(1, b'{{"total_count":0,"incomplete_results":false,"items":[]}}\\n')
    sys.exit(0)
# stdout: a valid, empty search reply that carries SIZE MiB of text in a
# field nobody reads, so that a reader that takes in the whole reply succeeds
# and nothing else is asked of gh. stderr: lines of an error.
if case == "stdout":
    row = b"flood "
    head, tail, out = b'{{"total_count":0,"incomplete_results":false,"items":[],"padding":"', b'"}}\\n', 1
else:
    row = b"HTTP 502: the server is having a bad day (https://api.github.com/search/issues)\\n"
    head, tail, out = b"", b"", 2
# 1 MiB per write: whole rows, then spaces.
chunk = row * (1024 * 1024 // len(row))
chunk += b" " * (1024 * 1024 - len(chunk))
os.write(out, head)
for _ in range(size):
    view = memoryview(chunk)
    while view:
        view = view[os.write(out, view):]
os.write(out, tail)
sys.exit(0 if case == "stdout" else 1)
"""



class TrayHost:
    """A stand-in tray host: the program's tray item registers with it, and
    the item's bus name is where the main thread is probed. Its calls are
    answered on a thread of their own, so that probing never delays them."""

    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.items = []
        self.bus.register_object("/StatusNotifierWatcher", Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0],
                                 self._on_call, self._on_get, None)
        owned = threading.Event()
        Gio.bus_own_name_on_connection(self.bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                                       lambda *a: owned.set(), None)
        threading.Thread(target=GLib.MainLoop().run, daemon=True).start()
        if not owned.wait(10):
            sys.exit("could not own org.kde.StatusNotifierWatcher: is this a private session bus?")

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            self.items.append((parameters.unpack()[0], sender))
        invocation.return_value(None)

    def _on_get(self, connection, sender, path, interface, name):
        return {"RegisteredStatusNotifierItems": GLib.Variant("as", [i[0] for i in self.items]),
                "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
                "ProtocolVersion": GLib.Variant("i", 0)}[name]

    def item(self):
        """The newest tray item as (bus name, object path), or None."""
        if not self.items:
            return None
        service, sender = self.items[-1]
        return (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")

    def probe(self, item, timeout):
        """Seconds the program took to answer a property read; Qt answers it
        on the main thread, so a busy main thread shows up here."""
        start = time.monotonic()
        try:
            self.bus.call_sync(item[0], item[1], "org.freedesktop.DBus.Properties", "Get",
                               GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Title")), None,
                               Gio.DBusCallFlags.NONE, int(timeout * 1000), None)
        except GLib.Error as error:
            if not error.matches(Gio.io_error_quark(), Gio.IOErrorEnum.TIMED_OUT):
                raise
            return timeout
        return time.monotonic() - start


def status_field(pid, field):
    """A number from /proc/PID/status: kB for the memory fields."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def executable(pid):
    """What the process runs, or None once it is gone."""
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except FileNotFoundError:
        return None


def running(pid):
    """True while the process exists and is not a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        # Gone between opening its entry and reading it.
        return False


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if status_field(int(entry), "PPid") == pid:
                    found.append(int(entry))
            except (FileNotFoundError, ProcessLookupError):
                pass
    return found


class RssSampler(threading.Thread):
    """The largest RSS seen, read every few milliseconds on a thread of its
    own, so that it goes on while a probe waits for a stalled program."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.largest, self.stopped = pid, 0, threading.Event()
        self.start()

    def run(self):
        while not self.stopped.wait(PROBE_EVERY):
            try:
                self.largest = max(self.largest, status_field(self.pid, "VmRSS"))
            except (FileNotFoundError, ProcessLookupError):
                return

    def stop(self):
        self.stopped.set()
        self.join()
        return self.largest


def settle(predicate, limit):
    """predicate()'s first true value within limit seconds, else None."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.01)
    return None


def wait_until(predicate, limit, what):
    value = settle(predicate, limit)
    if not value:
        raise RuntimeError(f"{what} within {limit:.0f} s")
    return value


def read_pids(path):
    """The pids of every gh the program started so far."""
    try:
        with open(path) as f:
            return [int(pid) for pid in f.read().split()]
    except FileNotFoundError:
        return []


def die_with_parent():
    # Runs in the child before exec: if the bench itself is killed, the
    # namespace goes with it (unshare --kill-child takes everything inside).
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def run_once(tovrin, host, case, size_mib):
    """One launch of the program against one stand-in gh; returns
    (peak KiB, largest sampled RSS KiB, longest stall s, gh runs, what went wrong or "")."""
    home = tempfile.mkdtemp(prefix="tovrin-flood-")
    for folder in ("config", "data", "cache", "runtime", "tmp"):
        os.makedirs(f"{home}/{folder}", mode=0o700)
    pids_path, go_path, stand_in = f"{home}/gh-pids", f"{home}/go", f"{home}/gh"
    with open(stand_in, "w") as f:
        f.write(STAND_IN.format(pids=pids_path, go=go_path, case=case, size=size_mib))
    os.chmod(stand_in, 0o755)
    # TMPDIR keeps gh's scratch files, however large, inside the throwaway home.
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/config", XDG_DATA_HOME=f"{home}/data",
               XDG_CACHE_HOME=f"{home}/cache", XDG_RUNTIME_DIR=f"{home}/runtime", TMPDIR=f"{home}/tmp",
               QT_QPA_PLATFORM="xcb")
    # The stand-in covers every place the program looks for gh; the program
    # runs as a child of the namespace's first process, not as that process,
    # which the kernel treats specially.
    binds = " && ".join(f'mount --bind "$0" {path}' for path in GH_PATHS if os.path.exists(path))
    namespace = subprocess.Popen(["unshare", "--mount", "--pid", "--fork", "--kill-child", "/bin/sh", "-c",
                                  binds + ' && { "$@" & wait; }', stand_in, tovrin],
                                 env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 preexec_fn=die_with_parent)
    host.items.clear()
    app = None
    try:
        first = wait_until(lambda: children(namespace.pid), START_LIMIT, "unshare started no namespace")[0]
        # The launcher becomes the tray program, beside it in a build.
        real = os.path.join(os.path.dirname(os.path.realpath(tovrin)), "tovrin-tray")
        app = wait_until(lambda: next((pid for pid in children(first) if executable(pid) == real), None),
                         START_LIMIT, "the program did not start")
        item = wait_until(host.item, START_LIMIT, "the program registered no tray item")
        wait_until(lambda: os.path.exists(pids_path), START_LIMIT, "the program did not run gh")

        host.probe(item, PROBE_LIMIT)  # the main thread answers before the flood
        open(go_path, "w").close()
        flood_start = time.monotonic()
        sampler = RssSampler(app)
        longest, last_busy, trouble = 0.0, flood_start, ""
        while True:
            now = time.monotonic()
            if any(running(pid) for pid in read_pids(pids_path)):
                last_busy = now
            if now - last_busy >= SETTLED:
                break
            left = RUN_LIMIT - (now - flood_start)
            if left <= 0:
                trouble = f"cut off after {RUN_LIMIT:.0f} s"
                break
            try:
                # A probe never runs past the limit; one cut short counts as
                # a stall of the time it waited.
                longest = max(longest, host.probe(item, max(0.1, min(PROBE_LIMIT, left))))
            except GLib.Error:
                if running(app):
                    raise
                trouble = "the program died"
                break
            time.sleep(PROBE_EVERY)
        largest_rss = sampler.stop()
        # Once it has died, only the largest RSS seen is left to tell.
        peak = status_field(app, "VmHWM") if running(app) else largest_rss
        return peak, largest_rss, longest, len(read_pids(pids_path)), trouble
    finally:
        # A polite quit first, then the whole namespace at once.
        if app and running(app):
            os.kill(app, signal.SIGTERM)
            settle(lambda: not running(app), 10)
        namespace.kill()
        namespace.wait()
        gh_pids = read_pids(pids_path)
        settle(lambda: not any(running(pid) for pid in gh_pids), 5)
        leftover = [pid for pid in gh_pids if running(pid)]
        shutil.rmtree(home, ignore_errors=True)
        if leftover:
            raise RuntimeError(f"gh stand-ins {leftover} outlived their namespace")


def summary(values, unit_scale):
    scaled = [v * unit_scale for v in values]
    return statistics.median(scaled), min(scaled), max(scaled)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tovrin")
    parser.add_argument("--size-mib", type=int, default=1024, help="how much the flooding gh writes (1024)")
    parser.add_argument("--runs", type=int, default=3, help="launches per case (3)")
    options = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("flood_bench needs root: it binds a stand-in over gh in a private mount namespace")
    if not any(os.path.exists(path) for path in GH_PATHS):
        sys.exit("no gh to stand in for: install gh, so that /usr/bin/gh exists")

    host = TrayHost()
    cases = ("floor", "stdout", "stderr")
    results = {case: [] for case in cases}
    # Cases take turns, so a machine that gets busier part-way spoils them alike.
    for run in range(options.runs):
        for case in cases:
            peak, sampled, stall, gh_runs, trouble = run_once(options.tovrin, host, case, options.size_mib)
            results[case].append((peak, stall, trouble))
            print(f"run {run + 1} {case}: peak {peak / 1024:.0f} MB (largest sampled RSS {sampled / 1024:.0f} MB), "
                  f"longest stall {stall * 1000:.0f} ms, gh ran {gh_runs}×" + (f" — {trouble}" if trouble else ""),
                  flush=True)

    floor_peak = statistics.median(r[0] for r in results["floor"])
    floor_stall = statistics.median(r[1] for r in results["floor"])
    print(f"\n{options.size_mib} MiB from gh, {options.runs} runs each: median [range]")
    print(f"{'case':<8} {'peak RSS MB':>22} {'× floor':>8} {'longest stall ms':>24} {'× floor':>8}")
    for case in cases:
        peak, low, high = summary([r[0] for r in results[case]], 1 / 1024)
        stall, fast, slow = summary([r[1] for r in results[case]], 1000)
        troubles = sorted({r[2] for r in results[case] if r[2]})
        mark = f" ({', '.join(troubles)})" if troubles else ""
        print(f"{case:<8} {f'{peak:.0f} [{low:.0f}–{high:.0f}]':>22} {peak / (floor_peak / 1024):>7.1f}× "
              f"{f'{stall:.0f} [{fast:.0f}–{slow:.0f}]':>24} {stall / max(floor_stall * 1000, 1):>7.1f}×{mark}")


if __name__ == "__main__":
    main()
