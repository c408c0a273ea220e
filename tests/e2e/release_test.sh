#!/usr/bin/env bash
# The release: `cmake --install` into a prefix, and the CPack tarball, each exactly one folder
# with the program, the example server.ini, the README (without its parts about the source tree)
# with its pictures and the user guide, every link of theirs leading to a file of the folder,
# the desktop entry and the program icons; the installed program answers --version. The
# tarball, made by another user than root, has entries of root (0/0). (The autostart entries
# the program writes are started by GLib's launcher in the options dialog's test.)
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
docs/user-guide.md
icons/ombrivo-16.png
icons/ombrivo-32.png
ombrivo
ombrivo.desktop
online.wav
server.ini"

# The source tree's README without the parts about the source tree.
awk '/^<!-- source tree only -->$/ {skip = 1} !skip {print} /^<!-- end source tree only -->$/ {skip = 0}' \
  "$src/README.md" >"$work/README.md"
# anchors FILE: the anchors of its headings, as GitHub makes them.
anchors() { sed -n 's/^#\{1,6\} //p' "$1" | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'; }
# check_links DIR FILE: every link of FILE (in DIR) that is not a web or mail address leads to
# a file in DIR, and its anchor to a heading of that file.
check_links() {
  local link path anchor target
  while read -r link; do
    case $link in http:* | https:* | mailto:*) continue ;; esac
    path=${link%%#*} anchor=
    [ "$path" = "$link" ] || anchor=${link#*#}
    target=$1/$(dirname "$2")/$path
    [ -n "$path" ] || target=$1/$2
    [ -f "$target" ] || fail "$2 links $link, which the folder does not hold"
    [ -z "$anchor" ] || anchors "$target" | grep -qxF "$anchor" ||
      fail "$2 links $link, whose heading $(basename "$target") does not have"
  done < <(grep -o '](\([^)]*\))' "$1/$2" | sed 's/^](//; s/)$//')
}

check_folder() {  # check_folder DIR
  local got size f
  got=$(cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  [ "$got" = "$expected" ] || fail "files in $1: $(tr "\n" " " <<<"$got")"
  for f in server.ini:config/server.ini ombrivo.desktop:resources/ombrivo.desktop \
    online.wav:resources/online.wav docs/user-guide.md:docs/user-guide.md \
    docs/status-window.png:docs/status-window.png docs/tray-menu.png:docs/tray-menu.png; do
    cmp -s "$1/${f%%:*}" "$src/${f#*:}" || fail "${f%%:*} differs from ${f#*:}"
  done
  cmp -s "$1/README.md" "$work/README.md" ||
    fail "README.md is not the source tree's without its parts about the source tree"
  ! grep -n 'source tree only\|scripts/' "$1/README.md" || fail "README.md speaks of what the folder does not hold"
  check_links "$1" README.md
  check_links "$1" docs/user-guide.md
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

# Made by a user who is not root (4321, in a user namespace of its own), as a packager's
# build is: a root build's entries are root's anyway.
if unshare --map-user=4321 --map-group=4321 true 2>/dev/null; then
  unshare --map-user=4321 --map-group=4321 cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
  tarball=$(ls "$work"/package/ombrivo-*.tar.gz)
  owners=$(tar --numeric-owner -tvzf "$tarball" | awk '{print $2}' | sort -u)
  [ "$owners" = 0/0 ] || fail "the tarball's entries belong to $(tr "\n" " " <<<"$owners"), not to 0/0"
  pass "made by user 4321, the tarball's entries are root's (0/0)"
else
  [ "${CI:-}" != true ] || fail "no user namespace here: the tarball is not made as another user"
  echo "SKIP   : no user namespace here: the tarball is made as this user"
  cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
fi
tarball=$(ls "$work"/package/ombrivo-*.tar.gz)
folders=$(tar -tzf "$tarball" | cut -d/ -f1 | sort -u)
[ "$(echo "$folders" | wc -l)" -eq 1 ] || fail "tarball holds more than one folder: $folders"
mkdir "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
check_folder "$work/unpacked/$folders"
pass "$(basename "$tarball") unpacks to $folders/"
