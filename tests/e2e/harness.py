"""What the end-to-end tests of the whole program share: a throwaway home,
the fake GitHub with Debian's real gh, dbusmock's notification daemon and a
stand-in tray host on the private session bus, and a recording xdg-open.

Use inside `dbus-run-session -- xvfb-run -a`. Every wait has a limit; a
failed check ends the test with exit status 1.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from gi.repository import Gio, GLib

LIMIT = 30  # seconds, for any one wait
CHECK = "Mark Preview Deployments Success"
BOT = "quenlar-deploy-preview[bot]"


def preview(sha):
    return f"https://preview.example/builds/{sha}/"


def pull(number, sha, conclusion, created="2024-05-01T12:00:00Z", title="Make it so"):
    """One pull request and its completion check, as the fake GitHub's state."""
    run = {"name": CHECK, "status": "completed" if conclusion else "in_progress"}
    if conclusion:
        run["conclusion"] = conclusion
    return ({"repo": "octo/app", "number": number, "title": title, "headRefOid": sha, "state": "OPEN",
             "isDraft": False, "createdAt": created,
             "comments": [{"author": BOT, "body": f"Deployed: [Open Preview]({preview(sha)})"}]},
            {sha: [run]})


def github_state(pulls):
    state = {"pulls": [], "check_runs": {}}
    for pull_request, runs in pulls:
        state["pulls"].append(pull_request)
        state["check_runs"].update(runs)
    return state


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        raise SystemExit(1)


def poll(predicate, limit, step=0.05):
    """predicate()'s first true value within `limit` seconds, else None; this
    process's D-Bus calls (the stand-in tray host's) are answered meanwhile."""
    deadline = time.monotonic() + limit
    context = GLib.MainContext.default()
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None


def wait_for(predicate, what, limit=LIMIT):
    value = poll(predicate, limit)
    check(value, what)
    return value


def children(pid):
    """The pids of the processes `pid` started that still run (or have not
    been waited for)."""
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(child) for child in f.read().split()]
    except OSError:  # gone while we looked
        return []


WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
 <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
 <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
 <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
 <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
 <property name="ProtocolVersion" type="i" access="read"/>
 <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
 <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
 <signal name="StatusNotifierHostRegistered"/>
</interface></node>"""


class Session:
    def __init__(self, tovrin, tools, state):
        self.tovrin = tovrin
        self.processes = []
        self.items = []
        self.home = tempfile.mkdtemp(prefix="tovrin-e2e-")
        home = self.home
        self.env = dict(os.environ)
        self.env.update({
            "HOME": home, "XDG_CONFIG_HOME": f"{home}/config", "XDG_DATA_HOME": f"{home}/data",
            "XDG_CACHE_HOME": f"{home}/cache", "XDG_RUNTIME_DIR": f"{home}/runtime",
            "GH_CONFIG_DIR": f"{home}/gh", "GH_TOKEN": "fake-token",
            "PATH": f"{home}/bin:" + os.environ.get("PATH", "/usr/bin:/bin"), "QT_QPA_PLATFORM": "xcb",
        })
        # Only a launch the test makes carries an activation token.
        self.env.pop("XDG_ACTIVATION_TOKEN", None)
        for folder in ("config/Tovrin", "data", "cache", "runtime", "gh", "bin"):
            os.makedirs(f"{home}/{folder}", exist_ok=True)
        os.chmod(f"{home}/runtime", 0o700)
        # The user allowed alerts before.
        with open(f"{home}/config/Tovrin/notifications-allowed", "w") as f:
            f.write("allowed\n")
        self.opened_log = f"{home}/opened.txt"
        # And the X11 session manager each opener was started with.
        self.openers_log = f"{home}/openers.txt"
        with open(f"{home}/bin/xdg-open", "w") as opener:
            opener.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.opened_log}'\n"
                         f"printf '%s\\n' \"$SESSION_MANAGER\" >> '{self.openers_log}'\n")
        os.chmod(f"{home}/bin/xdg-open", 0o755)

        self.state_path = f"{home}/github-state.json"
        self.set_github(state)
        socket_path = f"{home}/github.sock"
        with open(f"{home}/gh/config.yml", "w") as f:
            f.write(f"http_unix_socket: {socket_path}\n")
        github = self.spawn([f"{tools}/fake-github", "--socket", socket_path, "--state", self.state_path],
                            stdout=subprocess.PIPE, text=True)
        check(github.stdout.readline().strip() == "ready", "fake GitHub listens")

        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.spawn(["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon",
                    "-p", json.dumps({"capabilities": "actions body"})],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: self.has_owner("org.freedesktop.Notifications"), "notification daemon is on the bus")

        self.bus.register_object("/StatusNotifierWatcher", Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0],
                                 self._on_call, self._on_get, None)
        self.tray_host = None
        self.start_tray_host()

    # --- the panel's tray host -----------------------------------------------
    def start_tray_host(self):
        owned = []
        self.tray_host = Gio.bus_own_name_on_connection(self.bus, "org.kde.StatusNotifierWatcher",
                                                        Gio.BusNameOwnerFlags.NONE, lambda *a: owned.append(True), None)
        wait_for(lambda: owned, "tray host is on the bus")

    def stop_tray_host(self):
        """As before the desktop's panel has started."""
        Gio.bus_unown_name(self.tray_host)
        self.tray_host = None
        wait_for(lambda: not self.has_owner("org.kde.StatusNotifierWatcher"), "tray host has left the bus")

    # --- processes ---------------------------------------------------------
    def spawn(self, command, **options):
        process = subprocess.Popen(command, **options)
        self.processes.append(process)
        return process

    def start_tovrin(self, *arguments, environment=None, program=None, ignoring=()):
        """`environment`: variables this launch has beyond the session's, as
        a launcher adds its activation token; `program`: what runs instead
        of the launcher under test (another copy of it, or the tray program
        itself); `ignoring`: signals ignored at the start, as a parent that
        ignores them (or nohup) leaves them to the programs it starts."""
        self.items.clear()

        def ignore():
            for signal_number in ignoring:
                signal.signal(signal_number, signal.SIG_IGN)

        return self.spawn([program or self.tovrin, *arguments], env={**self.env, **(environment or {})},
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=ignore)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.home, ignore_errors=True)

    def set_github(self, state):
        with open(self.state_path + ".new", "w") as f:
            json.dump(state, f)
        os.replace(self.state_path + ".new", self.state_path)

    def ledger(self):
        try:
            with open(f"{self.home}/data/CorvaneNext/notification-history.json") as f:
                return json.load(f)
        except FileNotFoundError:
            return None

    def opened(self):
        if not os.path.exists(self.opened_log):
            return []
        with open(self.opened_log) as f:
            return f.read().split()

    def openers_session_managers(self):
        if not os.path.exists(self.openers_log):
            return []
        with open(self.openers_log) as f:
            return f.read().splitlines()

    # --- D-Bus -------------------------------------------------------------
    def call(self, destination, path, interface, method, arguments, signature, result=None):
        return self.bus.call_sync(destination, path, interface, method,
                                  GLib.Variant(signature, arguments) if signature else None,
                                  GLib.VariantType(result) if result else None,
                                  Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def has_owner(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         (name,), "(s)", "(b)")[0]

    def notifications(self):
        calls = self.call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                          "org.freedesktop.DBus.Mock", "GetMethodCalls", ("Notify",), "(s)")[0]
        return [args for (_, args) in calls]

    def click_notification(self, server_id):
        self.call("org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.DBus.Mock",
                  "EmitSignal", ("org.freedesktop.Notifications", "ActionInvoked", "us",
                                 GLib.Variant("(us)", (server_id, "default"))), "(sssv)")

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            self.items.append((parameters.unpack()[0], sender))
        invocation.return_value(None)

    def _on_get(self, connection, sender, path, interface, name):
        return {"RegisteredStatusNotifierItems": GLib.Variant("as", [i[0] for i in self.items]),
                "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
                "ProtocolVersion": GLib.Variant("i", 0)}[name]

    # --- the tray item -------------------------------------------------------
    def tray_item(self):
        # The latest item of a program that still runs: a program that has
        # just quit may have registered one that is only now heard of.
        def latest_live():
            return next(((service, sender) for service, sender in reversed(self.items) if self.has_owner(sender)),
                        None)
        service, sender = wait_for(latest_live, "tray item registers")
        return (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")

    def item_property(self, item, name):
        return self.call(item[0], item[1], "org.freedesktop.DBus.Properties", "Get",
                         ("org.kde.StatusNotifierItem", name), "(ss)")[0]

    def tooltip(self, item):
        return self.item_property(item, "ToolTip")[2]

    def icon(self, item):
        return [bytes(data) for (_, _, data) in self.item_property(item, "IconPixmap")]

    def menu(self, item):
        """The menu's rows as (id, label, enabled, type)."""
        menu = self.item_property(item, "Menu")
        self.call(item[0], menu, "com.canonical.dbusmenu", "AboutToShow", (0,), "(i)")
        _, layout = self.call(item[0], menu, "com.canonical.dbusmenu", "GetLayout", (0, -1, []), "(iias)")
        return [(child_id, props.get("label", "").replace("&", ""), props.get("enabled", True),
                 props.get("type", "standard")) for child_id, props, _ in layout[2]]

    def labels(self, item):
        return [row[1] for row in self.menu(item) if row[3] != "separator"]

    def click(self, item, label):
        menu = self.item_property(item, "Menu")
        for child_id, text, _, _ in self.menu(item):
            if text == label:
                self.call(item[0], menu, "com.canonical.dbusmenu", "Event",
                          (child_id, "clicked", GLib.Variant("i", 0), 0), "(isvu)")
                return
        check(False, f"menu has {label!r}: {self.labels(item)}")


def run(test):
    """Runs test(session arguments...) and exits with its verdict."""
    try:
        test()
    except SystemExit as failure:
        print("failed", flush=True)
        sys.exit(failure.code or 1)
    print("passed", flush=True)
