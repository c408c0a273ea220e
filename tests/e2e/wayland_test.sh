#!/usr/bin/env bash
# The real program in a Wayland session (Weston's headless backend with XWayland): it runs on
# XWayland, as an X11 window of 120x46 in the corner of the screen, without a word about Qt
# platforms; without any X server it still starts, as a Wayland client.
# usage: wayland_test.sh OMBRIVO
set -u
ombrivo=$1
source "$(dirname "$0")/lib/all.sh"

weston= app=
report() {
  echo "--- program output:"
  cat "$work/ombrivo.log" 2>/dev/null
  echo "--- weston:"
  tail -n 30 "$work/weston.log" 2>/dev/null
  [ -n "${DISPLAY:-}" ] && xwininfo -root -tree 2>&1 | head -n 30
}
# The frame: the scratch folder, and weston and the program ended at the exit.
begin_test report
chmod 700 "$work"
mkdir -m 700 "$work/run"
# Ends the program with SIGTERM (SIGKILL after 15 s) and sets rc to its exit status.
end_program() {
  kill -TERM "$app" 2>/dev/null
  wait_until 15 sh -c "! kill -0 $app" || kill -KILL "$app" 2>/dev/null
  wait "$app"
  rc=$?
  app=
}

export XDG_RUNTIME_DIR="$work/run"
unset QT_QPA_PLATFORM DISPLAY
socket="ombrivo-$$"
weston --backend=headless-backend.so --xwayland --socket="$socket" --width=1024 --height=768 \
  --idle-time=0 >"$work/weston.log" 2>&1 &
weston=$!
pids+=("$weston")
wait_until 30 grep -q 'xserver listening on display' "$work/weston.log"
xdisplay=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -n 1)
check "Weston runs with XWayland (display '$xdisplay')" test -n "$xdisplay"
[ -n "$xdisplay" ] || { report; finished=1; exit 1; }

cp "$ombrivo" "$work/ombrivo"
printf '[Server]\nIP1=127.0.0.1\nPort1=1\nIP2=127.0.0.1\nPort2=1\n' >"$work/server.ini"

# A Wayland session as desktops set it up: both sockets announced.
export WAYLAND_DISPLAY=$socket XDG_SESSION_TYPE=wayland DISPLAY=$xdisplay
start_app
wait_until 30 status_window --mapped
win=$(status_window --mapped)
check "the status window is an X11 window" test -n "$win"
# (xwininfo without a window id would wait for a click)
geo=$([ -n "$win" ] && xwininfo -id "$win" 2>/dev/null | awk '/Absolute upper-left X/ {x=$4}
  /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x+0, y+0, w+0, h+0}')
read -r x y w h <<<"$geo"
check "120x46 in the lower right corner of the 1024x768 screen (${w}x$h at $x,$y)" \
  test "$w" = 120 -a "$h" = 46 -a "$x" = 894 -a "$y" = 712
end_program
check "SIGTERM ends it normally (exit $rc)" test "$rc" -eq 0
check "nothing printed about Qt platforms or plugins" \
  sh -c "! grep -qi -E 'platform|plugin|wayland' '$work/ombrivo.log'"
[ $failures -gt 0 ] && report

# No X server at all: the program still starts, as a Wayland client. (Under the sanitizers,
# leaks are not looked for here: Qt's Wayland plugin and libwayland keep allocations to the end,
# and the plugin is unloaded by then, so no suppression can name it.)
unset DISPLAY
start_app ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
sleep 3
check "without XWayland it still starts and runs" kill -0 "$app"
end_program
check "and ends normally on SIGTERM (exit $rc)" test "$rc" -eq 0
[ $failures -gt 0 ] && report

finished=1
[ $failures -eq 0 ] && echo "Totals: all passed" || echo "Totals: $failures failed"
exit $((failures > 0))
