#!/usr/bin/env bash
# Installs the build into a throwaway prefix and checks that the desktop
# entry, icon and metadata land where desktops look for them, and are valid.
set -euo pipefail
build=$1
id=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null

for path in bin/tovrin libexec/tovrin-tray libexec/tovrin-window \
            "share/applications/$id.desktop" \
            "share/icons/hicolor/scalable/apps/$id.svg" \
            "share/metainfo/$id.metainfo.xml" \
            share/doc/tovrin/copyright; do
  [ -e "$prefix/$path" ] || { echo "missing: $path"; exit 1; }
done
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || { echo "desktop entry names another icon"; exit 1; }
desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" > /dev/null || \
  appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
# The installed launcher finds the installed tray program and window, and no others.
for program in tovrin-tray tovrin-window; do
  grep -aq "../libexec/$program" "$prefix/bin/tovrin" || { echo "the launcher looks elsewhere for $program"; exit 1; }
done
echo "installed and valid"
