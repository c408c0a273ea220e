#!/usr/bin/env bash
# The release: `cmake --install` into a prefix, and the CPack tarball, each exactly one folder
# with the program, the example server.ini, the README with its pictures, the desktop entry and
# the program icons; the installed program answers --version. (The autostart entries the
# program writes are started by GLib's launcher in the options dialog's test.)
# usage: release_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL!  : $*"; exit 1; }
pass() { echo "PASS   : $*"; }

expected="README.md
docs/status-window.png
docs/tray-menu.png
icons/ombrivo-16.png
icons/ombrivo-32.png
ombrivo
ombrivo.desktop
online.wav
server.ini"

check_folder() {  # check_folder DIR
  local got size f
  got=$(cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  [ "$got" = "$expected" ] || fail "files in $1: $(tr "\n" " " <<<"$got")"
  for f in server.ini:config/server.ini README.md:README.md ombrivo.desktop:resources/ombrivo.desktop \
    online.wav:resources/online.wav \
    docs/status-window.png:docs/status-window.png docs/tray-menu.png:docs/tray-menu.png; do
    cmp -s "$1/${f%%:*}" "$src/${f#*:}" || fail "${f%%:*} differs from ${f#*:}"
  done
  [ -x "$1/ombrivo" ] || fail "ombrivo not executable"
  [ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$1/ombrivo" --version)" = "$("$build/ombrivo" --version)" ] ||
    fail "installed ombrivo --version differs"
  # The icons are the compiled-in program icon's pictures, pixel for pixel.
  for size in 16 32; do
    [ "$(identify -format '%m %wx%h' "$1/icons/ombrivo-$size.png")" = "PNG ${size}x$size" ] ||
      fail "icons/ombrivo-$size.png is not a $size-pixel PNG"
    compare -metric AE "$src/resources/images/mainicon-$size.xpm" "$1/icons/ombrivo-$size.png" null: \
      2>/dev/null || fail "icons/ombrivo-$size.png differs from mainicon-$size.xpm: run draw_pictures.py"
  done
  desktop-file-validate --no-hints "$1/ombrivo.desktop" || fail "ombrivo.desktop is not valid"
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_folder "$work/prefix"
pass "cmake --install: $(tr "\n" " " <<<"$expected")"

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
tarball=$(ls "$work"/package/ombrivo-*.tar.gz)
folders=$(tar -tzf "$tarball" | cut -d/ -f1 | sort -u)
[ "$(echo "$folders" | wc -l)" -eq 1 ] || fail "tarball holds more than one folder: $folders"
mkdir "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
check_folder "$work/unpacked/$folders"
pass "$(basename "$tarball") unpacks to $folders/"
