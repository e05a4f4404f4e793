#!/usr/bin/env bash
# check_install.sh BUILD_DIR PREFIX PROGRAM WM_CLASS
# Installs BUILD_DIR into an emptied PREFIX and checks the installed desktop entry: it passes
# desktop-file-validate, its Exec names the installed program, its Icon an installed icon, and its
# StartupWMClass the class GTK gives the program's windows. Without desktop-file-validate the
# check is skipped (77), except under CI, where that is a failure.
set -euo pipefail
build=$1 prefix=$2 program=$3 wm_class=$4

if ! command -v desktop-file-validate >/dev/null; then
  echo "desktop-file-validate is not installed (package desktop-file-utils)" >&2
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/$program.desktop
[ -f "$entry" ] || { echo "no desktop entry at $entry" >&2; exit 1; }

status=0
desktop-file-validate "$entry" || status=1
# desktop-file-validate exits 0 on hints; a hint is a fault of this entry too.
if desktop-file-validate "$entry" 2>&1 | grep -q .; then status=1; fi

value() { sed -n "s/^$1=//p" "$entry"; }
expect() {
  if [ "$2" != "$3" ]; then
    echo "$1: got '$2', want '$3'" >&2
    status=1
  fi
}
expect Exec "$(value Exec)" "$program %u"
expect Icon "$(value Icon)" "$program"
expect StartupWMClass "$(value StartupWMClass)" "$wm_class"
[ -x "$prefix/bin/$program" ] || { echo "no program at $prefix/bin/$program" >&2; status=1; }
for size in 32x32 128x128 256x256 512x512; do
  icon=$prefix/share/icons/hicolor/$size/apps/$program.png
  [ -f "$icon" ] || { echo "no icon at $icon" >&2; status=1; }
done
exit $status
