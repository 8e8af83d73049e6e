#!/bin/bash
# Saves a PNG screenshot of each of the four dialogs, in English and in
# Japanese, under docs/screenshots/. Needs a built tree (scripts/build).
#   tests/ui/screenshots.sh [BUILD_DIR]
# Each dialog is shown by ui_dialog_host.exe in a prefix and on an Xvfb display
# of this script's own; DialogDriver.exe waits for it and reports where it is,
# `xwd -root` takes the screen and ImageMagick cuts the dialog out.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-${BUILD_DIR:-$root/build}}" && pwd)"
out="$root/docs/screenshots"
harness="$root/tests/harness"
mkdir -p "$out"

"$harness/wine-template" "$build/wine/template"
prefix="$(mktemp -d "$build/wine/clones/screenshots.XXXXXX")"
rmdir "$prefix"
"$harness/wine-clone" "$build/wine/template" "$prefix"
displayfile="$prefix/.display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb_pid" >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$displayfile")" WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Xvfb has no window manager: with unmanaged windows Wine draws the title bar
# and frame itself, as Windows would.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

# Shows the dialog of the host arguments, saves it as FILE and closes it.
shoot() {
  local locale="$1" file="$2"; shift 2
  env LC_ALL="$locale.UTF-8" wine "$build/bin/ui_dialog_host.exe" "$@" &
  local host=$!
  local description geometry x y w h
  description="$(wine "$build/bin/DialogDriver.exe" --timeout 60000 --show | tr -d '\r')"
  # "title TEXT x,y,w,h" is the first line; the text may contain blanks.
  geometry="$(head -n1 <<<"$description" | awk '{print $NF}')"
  IFS=, read -r x y w h <<<"$geometry"
  # Visible comes before painted; give the first paint a moment.
  sleep 0.5
  xwd -root -silent | convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage -strip "$file"
  echo "screenshots: $file"
  # Button 2 closes every dialog.
  wine "$build/bin/DialogDriver.exe" --timeout 60000 --press 2 >/dev/null
  wait "$host" || true
}

dialogs="102:another-version 118:several-versions 121:newer-version 109:package-error"
for locale in en_US ja_JP; do
  for entry in $dialogs; do
    IFS=: read -r id name <<<"$entry"
    shoot "$locale" "$out/$name-${locale%%_*}.png" "$id"
  done
done
# The image panel, which the program itself never shows: an image smaller
# than the panel (drawn at its size) and one wider (squeezed to the panel).
shoot en_US "$out/image-panel-small.png" panel 201
shoot en_US "$out/image-panel-wide.png" panel 202
