#!/usr/bin/python3
"""The Debian package, built with CPack from this build tree: the whole
program under /usr and nothing of the build; control fields whose Depends
come from the binaries and from the QML the window loads; and, unpacked into
a throwaway root, a launcher that starts the tray program and the window beside
it.

Run as: dbus-run-session -- /usr/bin/python3 package_test.py CPACK BUILD_DIR SOURCE_DIR VERSION APPLICATION_ID
"""

import fnmatch
import glob
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from harness import LIMIT, check, children, wait_for  # noqa: E402


def output(*command):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True).stdout


def build_package(cpack, build, folder):
    # Under a packager's strict umask, which must not reach the package.
    subprocess.run([cpack, "-G", "DEB", "--config", f"{build}/CPackConfig.cmake", "-B", folder],
                   check=True, stdout=subprocess.DEVNULL, preexec_fn=lambda: os.umask(0o077))
    packages = glob.glob(f"{folder}/*.deb")
    check(len(packages) == 1, f"CPack builds one package: {packages}")
    return packages[0]


# --- the file list ----------------------------------------------------------
def check_files(package, application_id):
    archive = subprocess.run(["dpkg-deb", "--fsys-tarfile", package], check=True, stdout=subprocess.PIPE).stdout
    with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
        members = tar.getmembers()
    paths = {member.name.removeprefix("./").rstrip("/"): member for member in members}
    paths.pop("", None)
    for path in sorted(paths):
        print(f"     {path}")

    programs = {"usr/bin/tovrin", "usr/libexec/tovrin-tray", "usr/libexec/tovrin-window"}
    data = {f"usr/share/applications/{application_id}.desktop",
            f"usr/share/icons/hicolor/scalable/apps/{application_id}.svg",
            f"usr/share/metainfo/{application_id}.metainfo.xml",
            "usr/share/doc/tovrin/copyright"}
    files = {path for path, member in paths.items() if not member.isdir()}
    check(files == programs | data, f"the package holds the three programs, desktop entry, icon, metadata and "
                                    f"licences, "
                                    f"and nothing else (extra: {sorted(files - programs - data)}, "
                                    f"missing: {sorted((programs | data) - files)})")
    check(all(paths[path].mode & 0o111 == 0o111 for path in programs), "the programs are executable")
    check(all(paths[path].mode & 0o7777 == 0o644 for path in data), "the data files are plain readable files")
    folders = {path: oct(member.mode & 0o7777) for path, member in paths.items() if member.isdir()}
    check(all(mode == "0o755" for mode in folders.values()), f"every folder is open to all, as on the system: {folders}")
    check(all(path == "usr" or path.startswith("usr/") for path in paths), "everything lies under /usr")
    check(not any(path.startswith("usr/local") for path in paths), "nothing lies under /usr/local")
    check(all(member.uid == 0 and member.gid == 0 for member in members), "everything belongs to root")
    with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
        notice = tar.extractfile(paths["usr/share/doc/tovrin/copyright"]).read().decode()
    # Tovrin's licence and that of the icons built into it, each whole.
    check(notice.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
          and "\nFiles: *\n" in notice and "\nFiles: Corvane/icons/*\n" in notice
          and notice.count("\n Permission is hereby granted") == 2, "the copyright file carries both licences")


def check_nothing_of_the_build(root, build, source):
    """No installed file names the folders it was built in (debug
    information, a run path into the build tree, a generated path)."""
    marks = {f"{build}/".encode(), f"{source}/".encode()}
    leaks = []
    for folder, _, names in os.walk(root):
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                content = f.read()
            if any(mark in content for mark in marks):
                leaks.append(os.path.relpath(os.path.join(folder, name), root))
    check(not leaks, f"no installed file names the build or source folder: {leaks}")


# --- the control fields -----------------------------------------------------
def relations(field):
    """{package name: version constraint or ""} of a Depends-like field."""
    found = {}
    for entry in field.split(","):
        entry = entry.strip()
        if not entry:
            continue
        match = re.fullmatch(r"([a-z0-9][a-z0-9+.-]+)(?::[a-z0-9]+)?\s*(?:\((.+)\))?", entry)
        if match is None:
            check(False, f"'{entry}' is a plain relation")
        name, constraint = match.group(1), match.group(2) or ""
        found[name] = max(found.get(name, ""), constraint)
    return found


def owners(patterns):
    """{dpkg -S pattern: the installed packages holding a matching path},
    from one look into dpkg's database."""
    result = subprocess.run(["dpkg", "-S", *patterns], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    found = {pattern: set() for pattern in patterns}
    for line in result.stdout.splitlines():
        if line.startswith("diversion"):
            continue
        names, path = line.split(": ", 1)
        for pattern in patterns:
            if fnmatch.fnmatchcase(path, pattern):
                found[pattern] |= {name.strip().split(":")[0] for name in names.split(",")}
    return found


def linked_libraries(program):
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", output("readelf", "-d", program))


def qml_modules(source, build):
    """Every QML module the window loads: its imports, and what their qmldir
    files import in turn. Maps each module to its qmldir (None: not found)."""
    imported = set()
    for view in glob.glob(f"{source}/Corvane/WatcherApp/*.qml"):
        with open(view) as f:
            imported |= set(re.findall(r"^import\s+([A-Za-z][\w.]*)", f.read(), re.MULTILINE))
    system_qml = output("qtpaths6", "--query", "QT_INSTALL_QML").strip()
    modules, pending = {}, sorted(imported)
    while pending:
        module = pending.pop()
        if module in modules:
            continue
        relative = module.replace(".", "/") + "/qmldir"
        candidates = [f"{build}/qml/{relative}", f"{system_qml}/{relative}"]
        qmldir = next((path for path in candidates if os.path.exists(path)), None)
        modules[module] = qmldir
        if qmldir:
            with open(qmldir) as f:
                pending += re.findall(r"^(?:import|depends)\s+([A-Za-z][\w.]*)", f.read(), re.MULTILINE)
    return modules


def check_control(package, root, build, source, version):
    def field(name):
        return output("dpkg-deb", "-f", package, name).strip()

    print(output("dpkg-deb", "-f", package), end="")
    check(field("Package") == "tovrin", "the package is called tovrin")
    check(field("Version") == version, f"its version is the project's, {version}")
    check(field("Architecture") == output("dpkg", "--print-architecture").strip(), "it is built for this machine")
    check(os.path.basename(package) == f"tovrin_{version}_{field('Architecture')}.deb", "its file is named by Debian's rule")
    check(field("Maintainer") and field("Section") and field("Description"), "it has a maintainer, section and description")

    depends = relations(field("Depends"))
    linked = {program: linked_libraries(f"{root}/{program}")
              for program in ("usr/bin/tovrin", "usr/libexec/tovrin-tray", "usr/libexec/tovrin-window")}
    qt_in_launcher = [library for library in linked["usr/bin/tovrin"] if "Qt" in library]
    check(not qt_in_launcher, f"the launcher links no Qt, so that it runs at once: {qt_in_launcher}")
    modules = qml_modules(source, build)
    check(all(modules.values()), f"every QML module the window loads is found: {modules}")
    # What the window loads from the system, not what it carries itself.
    modules = {module: qmldir for module, qmldir in modules.items() if not qmldir.startswith(f"{build}/")}
    plugins = {"*/qt6/plugins/platforms/libqxcb.so": "the platform plugins",
               "*/qt6/plugins/imageformats/libqsvg.so": "the SVG plugin the icons are drawn with"}
    holders = owners([f"*/{library}" for libraries in linked.values() for library in libraries]
                     + list(modules.values()) + list(plugins))

    # Qt's libraries are named with the least version the programs were
    # built against; a library whose used symbols are as old as the library
    # itself (libxcb's) is named without one, as dpkg-shlibdeps writes it.
    def named(library):
        return any(name in depends and (depends[name] or not name.startswith("libqt6"))
                   for name in holders[f"*/{library}"])

    for program, libraries in linked.items():
        unnamed = [library for library in libraries if not named(library)]
        check(libraries and not unnamed, f"Depends names every library {program} links, Qt's with a least "
                                         f"version: {libraries} (not: {unnamed})")
    check("libqt6widgets6" in depends and "libqt6quick6" in depends,
          "Depends comes from the programs: Qt Widgets from the tray program, Qt Quick from the window")
    unnamed = [module for module, qmldir in modules.items() if not holders[qmldir] & depends.keys()]
    check(not unnamed, f"Depends names every QML module the window loads: {sorted(modules)} (not: {unnamed})")
    for plugin, what in plugins.items():
        check(holders[plugin] & depends.keys(), f"Depends names {what}: {sorted(holders[plugin])}")

    recommended = relations(field("Recommends"))
    check("gh" in recommended, "gh is recommended")
    check("ca-certificates" in recommended, "the certificate authorities that HTTPS checks need are recommended")


def check_metadata_version(root, application_id, version):
    metainfo = ElementTree.parse(f"{root}/usr/share/metainfo/{application_id}.metainfo.xml")
    releases = [release.get("version") for release in metainfo.getroot().iter("release")]
    check(releases[:1] == [version], f"the AppStream metadata's newest release is the package's version: {releases}")


# --- the unpacked program ---------------------------------------------------
def started(parent):
    """(pid, program) of each process `parent` started that still runs."""
    found = []
    for pid in children(parent):
        try:
            found.append((pid, os.readlink(f"/proc/{pid}/exe")))
        except OSError:
            continue  # ended meanwhile
    return found


def program_of(pid):
    """The program file process `pid` runs, or "" once it has ended."""
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return ""


def check_unpacked_program(root, scratch):
    """The unpacked launcher hands over to the unpacked tray program and
    starts the unpacked window, not ones installed elsewhere on this
    machine."""
    home = f"{scratch}/home"
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/config", XDG_DATA_HOME=f"{home}/data",
               XDG_CACHE_HOME=f"{home}/cache", XDG_RUNTIME_DIR=f"{home}/runtime", QT_QPA_PLATFORM="offscreen")
    os.makedirs(f"{home}/runtime", mode=0o700)
    tray = subprocess.Popen([f"{root}/usr/bin/tovrin", "--demo"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = None
    unpacked = os.path.realpath(root)
    try:
        window = wait_for(lambda: [child for child in started(tray.pid)
                                   if os.path.basename(child[1]) == "tovrin-window"],
                          "the unpacked launcher starts a window")[0]
        check(window[1] == f"{unpacked}/usr/libexec/tovrin-window",
              f"the window it starts is the unpacked one: {window[1]}")
        program = wait_for(lambda: program_of(tray.pid) if program_of(tray.pid).endswith("/tovrin-tray") else None,
                           "the launcher hands over to the tray program")
        check(program == f"{unpacked}/usr/libexec/tovrin-tray",
              f"the tray program it hands over to is the unpacked one: {program}")
    finally:
        tray.terminate()
        try:
            tray.wait(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            tray.kill()
            tray.wait()
        # A tray program ended this early may not have ended its window.
        if window:
            try:
                os.kill(window[0], signal.SIGKILL)
            except ProcessLookupError:
                pass


def test():
    cpack, version, application_id = sys.argv[1], sys.argv[4], sys.argv[5]
    build, source = os.path.realpath(sys.argv[2]), os.path.realpath(sys.argv[3])
    scratch = tempfile.mkdtemp(prefix="tovrin-package-")
    try:
        package = build_package(cpack, build, f"{scratch}/out")
        root = f"{scratch}/root"
        subprocess.run(["dpkg-deb", "-x", package, root], check=True)
        check_files(package, application_id)
        check_nothing_of_the_build(root, build, source)
        check_control(package, root, build, source, version)
        check_metadata_version(root, application_id, version)
        check_unpacked_program(root, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    test()
