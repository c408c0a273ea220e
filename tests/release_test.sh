#!/usr/bin/env bash
# The release: `cmake --install` into a prefix, and the CPack tarball, each one folder with the
# program, the example server.ini and the README (the desktop entry and icons when the source
# tree has them); the installed program answers --version.
# usage: release_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expected=(ombrivo server.ini README.md)
[ -f "$src/resources/ombrivo.desktop" ] && expected+=(ombrivo.desktop)
for size in 16 32; do
  [ -f "$src/resources/icons/ombrivo-$size.png" ] && expected+=("icons/ombrivo-$size.png")
done

check_folder() {  # check_folder DIR
  local f
  for f in "${expected[@]}"; do
    [ -e "$1/$f" ] || { echo "missing in $1: $f"; return 1; }
  done
  cmp -s "$1/server.ini" "$src/config/server.ini" || { echo "server.ini differs"; return 1; }
  [ -x "$1/ombrivo" ] || { echo "ombrivo is not executable"; return 1; }
  [ "$(env -u DISPLAY "$1/ombrivo" --version)" = "$("$build/ombrivo" --version)" ] ||
    { echo "installed ombrivo --version differs"; return 1; }
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_folder "$work/prefix"
echo "PASS   : cmake --install: ${expected[*]}"

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
tarball=$(ls "$work"/package/ombrivo-*.tar.gz)
folders=$(tar -tzf "$tarball" | cut -d/ -f1 | sort -u)
[ "$(echo "$folders" | wc -l)" -eq 1 ] || { echo "tarball holds more than one folder: $folders"; exit 1; }
mkdir "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
check_folder "$work/unpacked/$folders"
echo "PASS   : $(basename "$tarball") unpacks to $folders/"
