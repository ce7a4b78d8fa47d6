#!/usr/bin/python3
"""Tovrin as a user runs it, end to end.

The real binary under Xvfb, on a private D-Bus session bus that holds
python3-dbusmock's notification daemon and a stand-in tray host
(org.kde.StatusNotifierWatcher), Debian's real gh speaking to
tools/fake-github over a Unix socket, a throwaway home, and a stand-in
xdg-open that records what the program asks the browser to open.

Run as: dbus-run-session -- xvfb-run -a /usr/bin/python3 program_test.py TOVRIN TOOLS_DIR
Every wait has a limit; the script exits non-zero on the first failed check.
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

TOVRIN, TOOLS = sys.argv[1], sys.argv[2]
LIMIT = 30  # seconds, for any one wait

HEAD = "1f2e3d4c5b6a79881726354453627180918273a6"
NEXT_HEAD = "9a8b7c6d5e4f30211203f4e5d6c7b8a990817263"
CHECK = "Mark Preview Deployments Success"
BOT = "quenlar-deploy-preview[bot]"
PR_URL = "https://github.com/octo/app/pull/7"


def preview(sha):
    return f"https://preview.example/builds/{sha}/"


def github_state(sha, conclusion):
    run = {"name": CHECK, "status": "completed" if conclusion else "in_progress"}
    if conclusion:
        run["conclusion"] = conclusion
    return {
        "pulls": [{
            "repo": "octo/app", "number": 7, "title": "Make it so", "headRefOid": sha,
            "state": "OPEN", "isDraft": False, "createdAt": "2024-05-01T12:00:00Z",
            "comments": [{"author": BOT, "body": f"Deployed: [Open Preview]({preview(sha)})"}],
        }],
        "check_runs": {sha: [run]},
    }


failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
        raise SystemExit(1)


def wait_for(predicate, what, limit=LIMIT):
    deadline = time.monotonic() + limit
    context = GLib.MainContext.default()
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        value = predicate()
        if value:
            print("ok   " + what, flush=True)
            return value
        time.sleep(0.05)
    check(False, what)


# --- a throwaway home -------------------------------------------------------
home = tempfile.mkdtemp(prefix="tovrin-e2e-")
env = dict(os.environ)
env.update({
    "HOME": home,
    "XDG_CONFIG_HOME": f"{home}/config",
    "XDG_DATA_HOME": f"{home}/data",
    "XDG_CACHE_HOME": f"{home}/cache",
    "XDG_RUNTIME_DIR": f"{home}/runtime",
    "GH_CONFIG_DIR": f"{home}/gh",
    "GH_TOKEN": "fake-token",
    "PATH": f"{home}/bin:" + os.environ.get("PATH", "/usr/bin:/bin"),
    "QT_QPA_PLATFORM": "xcb",
})
for folder in ("config/Tovrin", "data", "cache", "runtime", "gh", "bin"):
    os.makedirs(f"{home}/{folder}", exist_ok=True)
os.chmod(f"{home}/runtime", 0o700)
# The user allowed alerts before.
open(f"{home}/config/Tovrin/notifications-allowed", "w").write("allowed\n")
opened_log = f"{home}/opened.txt"
with open(f"{home}/bin/xdg-open", "w") as opener:
    opener.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{opened_log}'\n")
os.chmod(f"{home}/bin/xdg-open", 0o755)

state_path = f"{home}/github-state.json"


def set_github(state):
    with open(state_path + ".new", "w") as f:
        json.dump(state, f)
    os.replace(state_path + ".new", state_path)


set_github(github_state(HEAD, None))
socket_path = f"{home}/github.sock"
with open(f"{home}/gh/config.yml", "w") as f:
    f.write(f"http_unix_socket: {socket_path}\n")
github = subprocess.Popen([f"{TOOLS}/fake-github", "--socket", socket_path, "--state", state_path],
                          stdout=subprocess.PIPE, text=True)
check(github.stdout.readline().strip() == "ready", "fake GitHub listens")

# --- the notification daemon ------------------------------------------------
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
daemon = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon",
                           "-p", json.dumps({"capabilities": "actions body"})],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def has_owner(name):
    return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         GLib.Variant("(s)", (name,)), GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE,
                         5000, None).unpack()[0]


wait_for(lambda: has_owner("org.freedesktop.Notifications"), "notification daemon is on the bus")


def notifications():
    calls = bus.call_sync("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                          "org.freedesktop.DBus.Mock", "GetMethodCalls", GLib.Variant("(s)", ("Notify",)),
                          None, Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    return [args for (_, args) in calls]


# --- the tray host ----------------------------------------------------------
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
items = []


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "RegisterStatusNotifierItem":
        items.append((parameters.unpack()[0], sender))
    invocation.return_value(None)


def on_get(connection, sender, path, interface, name):
    return {"RegisteredStatusNotifierItems": GLib.Variant("as", [i[0] for i in items]),
            "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
            "ProtocolVersion": GLib.Variant("i", 0)}[name]


bus.register_object("/StatusNotifierWatcher", Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0],
                    on_call, on_get, None)
owned = []
Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                               lambda *a: owned.append(True), None)
wait_for(lambda: owned, "tray host is on the bus")


def call(destination, path, interface, method, arguments, signature, result=None):
    return bus.call_sync(destination, path, interface, method,
                         GLib.Variant(signature, arguments) if signature else None,
                         GLib.VariantType(result) if result else None,
                         Gio.DBusCallFlags.NONE, 5000, None).unpack()


# --- the program ------------------------------------------------------------
def start_tovrin():
    return subprocess.Popen([TOVRIN], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tray_item():
    service, sender = wait_for(lambda: items[-1] if items else None, "tray item registers")
    return (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")


def item_property(item, name):
    return call(item[0], item[1], "org.freedesktop.DBus.Properties", "Get", ("org.kde.StatusNotifierItem", name),
                "(ss)")[0]


def menu_layout(item):
    menu = item_property(item, "Menu")
    call(item[0], menu, "com.canonical.dbusmenu", "AboutToShow", (0,), "(i)")
    _, layout = call(item[0], menu, "com.canonical.dbusmenu", "GetLayout", (0, -1, []), "(iias)")
    rows = []
    for child_id, props, _ in layout[2]:
        rows.append((child_id, props.get("label", "").replace("&", ""), props.get("enabled", True),
                     props.get("type", "standard")))
    return menu, rows


def click(item, label):
    menu, rows = menu_layout(item)
    for child_id, text, _, _ in rows:
        if text == label:
            call(item[0], menu, "com.canonical.dbusmenu", "Event", (child_id, "clicked", GLib.Variant("i", 0), 0),
                 "(isvu)")
            return
    check(False, f"menu has {label!r}: {[r[1] for r in rows]}")


def ledger():
    try:
        with open(f"{home}/data/CorvaneNext/notification-history.json") as f:
            return json.load(f)
    except FileNotFoundError:
        return None


try:
    app = start_tovrin()
    item = tray_item()
    wait_for(lambda: "#7 · View build" in [r[1] for r in menu_layout(item)[1]],
             "the first pass lists the building pull request in the tray menu")
    check(item_property(item, "ToolTip")[2] == "Tovrin", "tooltip without a ready preview")
    labels = [r[1] for r in menu_layout(item)[1] if r[3] != "separator"]
    check(labels == ["Tovrin", "#7 · View build", "Open Tovrin", "Refresh", "Add PR…", "Settings…", "Quit Tovrin"],
          f"menu layout {labels}")
    check(notifications() == [], "no alert while the preview builds")

    # The check succeeds: one alert, with the right texts.
    set_github(github_state(HEAD, "success"))
    click(item, "Refresh")
    sent = wait_for(lambda: notifications(), "an alert once the preview is ready")
    check(len(sent) == 1, f"exactly one alert ({len(sent)})")
    app_name, _, _, summary, body, actions, hints, _ = sent[0]
    check(summary == "Preview ready to review", f"alert title {summary!r}")
    check(body == "octo/app #7: Make it so", f"alert body {body!r}")
    check(hints.get("desktop-entry") == "dev.tovrin.Tovrin", "alert names the desktop entry")
    wait_for(lambda: item_property(item, "ToolTip")[2] == "Tovrin · 1 ready", "tooltip counts the ready preview")
    check(ledger() == {"delivered": [f"{PR_URL}|{HEAD}"]}, f"ledger holds the key: {ledger()}")

    # A click on the alert opens the preview.
    call("org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.DBus.Mock",
         "EmitSignal", ("org.freedesktop.Notifications", "ActionInvoked", "us", GLib.Variant("(us)", (1, "default"))),
         "(sssv)")
    wait_for(lambda: os.path.exists(opened_log) and open(opened_log).read().split() == [preview(HEAD)],
             "clicking the alert opens the preview link")

    # Quit from the tray, start again: nothing new to announce.
    click(item, "Quit Tovrin")
    check(app.wait(timeout=LIMIT) == 0, "Quit Tovrin ends the program")
    items.clear()
    app = start_tovrin()
    item = tray_item()
    wait_for(lambda: "#7 · Open preview" in [r[1] for r in menu_layout(item)[1]], "after a restart the preview is ready")
    check(len(notifications()) == 1, "no second alert after a restart")

    # A second launch brings the first one's window back and leaves.
    second = start_tovrin()
    check(second.wait(timeout=LIMIT) == 0, "a second copy exits at once")
    check(app.poll() is None, "the first copy keeps running")

    # A new head commit whose preview is ready: one more alert.
    set_github(github_state(NEXT_HEAD, "success"))
    click(item, "Refresh")
    wait_for(lambda: len(notifications()) == 2, "a new commit's preview earns one more alert")
    click(item, "Quit Tovrin")
    check(app.wait(timeout=LIMIT) == 0, "Quit Tovrin ends the program again")
finally:
    for process in ("app", "daemon", "github"):
        if process in globals() and globals()[process].poll() is None:
            globals()[process].send_signal(signal.SIGTERM)
            try:
                globals()[process].wait(timeout=10)
            except subprocess.TimeoutExpired:
                globals()[process].kill()
    shutil.rmtree(home, ignore_errors=True)

print("passed" if not failures else "failed", flush=True)
sys.exit(1 if failures else 0)
