#!/usr/bin/env bash
# One copy per settings folder while the first copy is still starting, without a display: the
# first copy waits for an X server that never answers (a loopback port that takes no
# connection), as at a slow log-in. A second start is answered all the same and ends with 0;
# a start beside a holder of the lock that cannot be asked says so and ends, instead of
# running as a second copy.
# usage: single_copy_start_test.sh OMBRIVO E2E_TOOL
set -u
ombrivo=$1 tool=$2
source "$(dirname "$0")/lib/all.sh"

begin_portable_test "$ombrivo"
printf '[Server]\nPort1=1\nPort2=1\n' >"$work/dir/server.ini"

"$tool" serve 0 /dev/null silent >"$work/silent.port" 2>/dev/null &
pids+=($!)
wait_until 5 test -s "$work/silent.port"
# The X display at that port (6000 + its number).
stuck_display=127.0.0.1:$(($(cat "$work/silent.port") - 6000))

# start NAME [ENV...]: starts the folder's copy in the background; its output in NAME.out and
# NAME.err; sets started.
start() {
  local name=$1
  shift
  (cd "$work" && exec env "$@" "$work/dir/ombrivo" >"$work/$name.out" 2>"$work/$name.err" </dev/null) &
  started=$!
  pids+=("$started")
}
# ends_within SECONDS PID: the process ends by itself within SECONDS; sets status.
ends_within() {
  wait_until "$1" sh -c "! kill -0 $2" || return 1
  wait "$2"
  status=$?
}

start first DISPLAY="$stuck_display"
first=$started
wait_until 5 test -e "$work/dir/.ombrivo.lock"
sleep 1
check "the first copy waits for its display" alive "$first"
start second
ends_within 3 "$started"
check "a second start meanwhile ends at once with 0 (status ${status:-none}, '$(cat "$work/second.err")')" \
  test "${status:-}" = 0 -a ! -s "$work/second.err"
check "... and the first copy goes on waiting" alive "$first"
kill -TERM "$first"
wait "$first"

# A holder of the lock with no socket: a stuck copy whose socket has been removed.
# It writes "PID UID" into the file as the program does.
sh -c 'exec 9>>"$1" && flock 9 && echo "$$ $(id -u)" >"$1" && exec sleep 60' sh \
  "$work/dir/.ombrivo.lock" &
holder=$!
pids+=($holder)
wait_until 5 grep -q " " "$work/dir/.ombrivo.lock"
status=
start unanswered DISPLAY="$stuck_display"
ends_within 15 "$started"
err=$(cat "$work/unanswered.err")
check "beside a holder that does not answer, a start ends with a status not 0 (${status:-none})" \
  test -n "${status:-}" -a "${status:-0}" != 0
check "... and one line that names the running copy and its PID ('$err')" \
  test "$err" = "ombrivo: a copy with the settings folder $work/dir/ is already running (PID $holder) but does not answer; no second copy is started"
kill -TERM "$holder"
wait "$holder" 2>/dev/null

# Gone, the holder leaves the file and no lock: the next start runs (and waits for its display).
start after DISPLAY="$stuck_display"
after=$started
sleep 2
check "once the holder has ended, the next start runs" alive "$after"
kill -TERM "$after"
wait "$after"
finished=1
echo "$failures failed"
[ "$failures" -eq 0 ]
