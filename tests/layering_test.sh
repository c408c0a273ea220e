#!/usr/bin/env bash
# The arrows of the source tree point down: nothing in platform/ includes from the program's
# own folders above it, and the Qt-free core library (ombrivo_core in platform/CMakeLists.txt)
# includes no Qt header, directly or through a header of the project.
# usage: layering_test.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 2
status=0

up=$(grep -rnE '^\s*#\s*include\s+"(app|monitor|config|ui)/' platform)
if [ -n "$up" ]; then
  echo "FAIL: platform/ includes from the folders above it:"
  printf '%s\n' "$up"
  status=1
fi

# The core's sources as CMake lists them, then every project header they reach.
mapfile -t files < <(sed -n '/^add_library(ombrivo_core/,/^)/p' platform/CMakeLists.txt |
  sed -n 's#^  \([a-z0-9_/]*\.cpp\)$#platform/\1#p')
if [ ${#files[@]} -lt 5 ]; then
  echo "FAIL: ombrivo_core's sources not found in platform/CMakeLists.txt"
  exit 1
fi
declare -A seen
queue=("${files[@]}")
while [ ${#queue[@]} -gt 0 ]; do
  f=${queue[0]}
  queue=("${queue[@]:1}")
  [ -n "${seen[$f]:-}" ] && continue
  seen[$f]=1
  if [ ! -f "$f" ]; then
    echo "FAIL: $f is listed or included but does not exist"
    status=1
    continue
  fi
  qt=$(grep -nE '^\s*#\s*include\s*<Q' "$f")
  if [ -n "$qt" ]; then
    echo "FAIL: $f is in the Qt-free core and includes Qt: $qt"
    status=1
  fi
  while read -r inc; do queue+=("$inc"); done < <(sed -n 's/^\s*#\s*include\s*"\([^"]*\)".*/\1/p' "$f")
done
echo "checked ${#seen[@]} files of ombrivo_core and every include of platform/"
exit $status
