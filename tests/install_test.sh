#!/usr/bin/env bash
# Installs the build into a throwaway prefix and checks that the desktop
# entry, icon and metadata land where desktops look for them, and are valid.
set -euo pipefail
build=$1
id=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null

for path in bin/tovrin libexec/tovrin-window \
            "share/applications/$id.desktop" \
            "share/icons/hicolor/scalable/apps/$id.svg" \
            "share/metainfo/$id.metainfo.xml"; do
  [ -e "$prefix/$path" ] || { echo "missing: $path"; exit 1; }
done
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || { echo "desktop entry names another icon"; exit 1; }
desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" > /dev/null || \
  appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
# The installed tray program finds its installed window, and no other.
grep -aq "../libexec/tovrin-window" "$prefix/bin/tovrin" || { echo "the tray program looks elsewhere for its window"; exit 1; }
echo "installed and valid"
