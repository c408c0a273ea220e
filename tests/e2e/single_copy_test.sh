#!/usr/bin/env bash
# One copy per settings folder, seen from outside on a virtual desktop (Xvfb, openbox, trayer):
# a second start in the folder of a running copy shows that copy's hidden status window and
# exits 0, also while eight idle connections are open to its socket (which it drops within
# seconds); a copy in another folder runs beside it; the lock left by a copy killed with SIGKILL
# does not keep the next one from running.
# usage: single_copy_test.sh OMBRIVO E2E_TOOL
set -u
ombrivo=$1 tool=$2
source "$(dirname "$0")/lib/all.sh"

report() {
  local d
  for d in "$work"/*/; do echo "--- output in $d:"; cat "$d"*.log 2>/dev/null; done
  desktop_report
}
begin_test report

# The mapped status windows, one id a line.
status_windows() { status_window --all --mapped; }
count_is() { [ "$(status_windows | wc -l)" -eq "$1" ]; }
map_state() { xwininfo -id "$1" 2>/dev/null | sed -n 's/.*Map State: //p'; }
mapped() { [ "$(map_state "$1")" = IsViewable ]; }
unmapped() { [ "$(map_state "$1")" = IsUnMapped ]; }
# start NAME LOG: starts the copy in folder NAME (from another folder); sets started.
start() {
  (cd "$work" && exec "$work/$1/ombrivo" >>"$work/$1/$2.log" 2>&1) &
  started=$!
  pids+=("$started")
}
# ends_with_0 PID SECONDS: the process ends by itself within SECONDS, with exit status 0.
ends_with_0() {
  wait_until "$2" sh -c "! kill -0 $1" || return 1
  wait "$1"
}

refused_port "$tool" || { echo "FAIL!  : no refusing port"; exit 1; }
# The copies' sockets in a folder of this test's own.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
for name in a b; do
  mkdir "$work/$name"
  cp "$ombrivo" "$work/$name/ombrivo"
  printf '[Server]\nPort1=%s\nPort2=%s\n' "$refused" "$refused" >"$work/$name/server.ini"
  printf '[Options]\nRefresh=0\n' >"$work/$name/options.ini"
done

start_desktop || exit 1

start a first
first=$started
wait_until 30 count_is 1
win=$(status_windows)
check "the first copy shows its status window" test -n "$win"
[ -n "$win" ] || exit 1
# Hidden by a double click on its picture, away from the texts.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 60)) $((Y + 41)) sleep 0.3 click --repeat 2 --delay 80 1
wait_until 10 unmapped "$win"
check "a double click hides it" unmapped "$win"

# Eight connections to the first copy's socket that send nothing, as a stuck script would
# leave them: they keep no later start out, and are dropped within seconds.
socket=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -type s -name 'ombrivo-*')
"$tool" idle "$socket" 8 10 >"$work/idle.out" &
idle=$!
pids+=("$idle")
wait_until 5 grep -q ready "$work/idle.out"
start a second
check "a second start in the same folder exits 0 at once" ends_with_0 "$started" 10
wait_until 10 mapped "$win"
check "... beside eight idle connections, and the first copy's window is shown again" mapped "$win"
wait "$idle"
read -r _ dropped dropped_ms < <(grep dropped "$work/idle.out")
check "... the idle connections are dropped within 5 s ($dropped dropped, the last after ${dropped_ms:-?} ms)" \
  test "${dropped:-0}" = 8 -a "${dropped_ms:-99999}" -lt 5000
check "... the first copy goes on" alive "$first"
check "... and there is one status window" count_is 1

start b first
other=$started
wait_until 30 count_is 2
check "a copy in another folder runs beside it (two status windows)" count_is 2
sleep 1
check "... and goes on running" alive "$other"

kill -KILL "$first"
wait "$first" 2>/dev/null
wait_until 10 count_is 1
check "a copy killed with SIGKILL leaves its lock file" test -e "$work/a/.ombrivo.lock"
start a after-kill
after=$started
wait_until 30 count_is 2
check "... which does not keep the next start from running" count_is 2
sleep 1
check "... and that copy goes on" alive "$after"
start a again
check "a start beside that copy exits 0 again" ends_with_0 "$started" 10
check "... leaving two status windows" count_is 2

for pid in "$other" "$after"; do
  kill -TERM "$pid"
  wait "$pid"
  check "SIGTERM ends a copy normally (exit $?)" test $? -eq 0
done
grep -h . "$work"/*/*.log && echo "(the copies' output above)"
finished=1
echo "$failures failed"
[ "$failures" -eq 0 ]
