#!/usr/bin/env bash
# The translations are up to date with the code: lupdate, run on the sources as the
# update_translations target runs it, leaves every translations/*.ts as it is. A text added,
# changed or removed in the code without the .ts files brought along fails here.
# usage: translations_test.sh SOURCE_DIR LUPDATE SOURCE_LIST [LUPDATE_OPTIONS...]
set -uo pipefail
src=$1 lupdate=$2 list=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src"/translations/*.ts "$work/"
if ! "$lupdate" "$@" "@$list" -ts "$work"/*.ts >"$work/lupdate.log" 2>&1; then
  cat "$work/lupdate.log"
  echo "FAIL: lupdate failed"
  exit 1
fi
status=0
for ts in "$src"/translations/*.ts; do
  if ! diff -u "$ts" "$work/$(basename "$ts")" >"$work/diff"; then
    echo "FAIL: translations/$(basename "$ts") is not up to date with the code; lupdate would change:"
    cat "$work/diff"
    status=1
  fi
done
if [ $status -ne 0 ]; then
  echo "Run 'cmake --build build --target update_translations', then fill in each new entry" \
    "(docs/development.md, Translations)."
else
  echo "PASS: every translations/*.ts is up to date with the code ($(ls "$src"/translations/*.ts | wc -l) files)"
fi
exit $status
