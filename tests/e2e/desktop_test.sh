#!/usr/bin/env bash
# The real program on a virtual desktop: window hints and placement, the tray icon, the online
# sound through a PulseAudio null sink, and the options written on SIGTERM.
# usage: desktop_test.sh OMBRIVO E2E_TOOL OUTPUT_DIR
set -u
ombrivo=$1 tool=$2 out=$3
source "$(dirname "$0")/../../scripts/lib/common.sh"

failures=0
check() {  # check DESCRIPTION command...
  local what=$1
  shift
  if "$@"; then echo "PASS   : $what"; else echo "FAIL!  : $what"; failures=$((failures + 1)); fi
}

work=$(mktemp -d)
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; wait "${pids[i]}" 2>/dev/null; done
  stop_sound
  stop_desktop
  rm -rf "$work"
}
trap cleanup EXIT

start_desktop || exit 1
start_sound || exit 1

# Both endpoints refuse at first, so both are offline (a refusal counts as online only after a
# connection has succeeded). Endpoint 1 comes online later, on a port known to be free.
"$tool" listen 0 0 >"$work/port1"
"$tool" listen 0 0 >"$work/port2"
port1=$(cat "$work/port1") port2=$(cat "$work/port2")

cp "$ombrivo" "$work/ombrivo"
"$tool" wav "$work/online.wav" 600
printf '[Server]\nTitle=E2E\nIP1=127.0.0.1\nIP2=localhost\nPort1=%s\nPort2=%s\n' "$port1" "$port2" \
  >"$work/server.ini"
printf '; kept as it is\n[Options]\nTimeout=300\nRefresh=1\n' >"$work/options.ini"

parecord --latency-msec=10 -d "$PULSE_SINK_NAME.monitor" --file-format=wav "$work/played.wav" &
pids+=($!)

# The program places its window by the work area it finds at start.
read -r _ _ work_w work_h _ < <(xprop -root _NET_WORKAREA | tr -d ',' | sed 's/.*= //')
(cd "$work" && SDL_AUDIODRIVER=pulseaudio exec ./ombrivo >"$work/ombrivo.log" 2>&1) &
app=$!
pids+=($app)

window() { xdotool search --name '^Ombrivo$' 2>/dev/null | while read -r w; do
  xdotool getwindowgeometry "$w" | grep -q 'Geometry: 120x46' && echo "$w"; done | head -n 1; }
wait_until 15 test -n "$(window)"
win=$(window)
check "status window is shown" test -n "$win"
if [ -z "$win" ]; then
  echo "--- program output:"; cat "$work/ombrivo.log"
  exit 1
fi

state() { xprop -id "$win" _NET_WM_STATE 2>/dev/null; }
wait_until 5 sh -c "xprop -id '$win' _NET_WM_STATE | grep -q SKIP_TASKBAR"
check "kept out of the task bar and above other windows after the first activation" \
  sh -c "xprop -id '$win' _NET_WM_STATE | grep -q SKIP_TASKBAR && xprop -id '$win' _NET_WM_STATE | grep -q ABOVE"
check "drawn with opacity 220 of 255" \
  sh -c "xprop -id '$win' _NET_WM_WINDOW_OPACITY | grep -q 3705461980"

eval "$(xdotool getwindowgeometry --shell "$win")"
check "placed 10 pixels inside the lower right corner of the work area ($X,$Y)" \
  test "$X" -eq $((work_w - 130)) -a "$Y" -eq $((work_h - 56))

panel=$(xwininfo -root -tree | awk '/"panel"/ {print $1; exit}')
wait_until 5 sh -c "xwininfo -tree -id '$panel' | grep -q ombrivo"
check "tray icon embedded in the tray host" sh -c "xwininfo -tree -id '$panel' | grep -q ombrivo"

sleep 2.5
import -window root "$out/e2e-offline.png" 2>/dev/null
peak=$("$tool" peak "$work/played.wav")
check "no sound while endpoint 1 is offline (peak $peak)" test "$peak" -lt 100
check "no stream held on the sound server before any sound" \
  sh -c "test -z \"\$(pactl list short sink-inputs)\""

# Endpoint 1 comes online: the next poll (every second) switches the tray picture and plays
# the sound.
"$tool" listen "$port1" 60 >/dev/null &
pids+=($!)
sleep 3
import -window root "$out/e2e-online.png" 2>/dev/null
peak=$("$tool" peak "$work/played.wav")
check "online.wav played when endpoint 1 came online (peak $peak)" test "$peak" -gt 3000
check "no stream held on the sound server once the sound has played" \
  sh -c "test -z \"\$(pactl list short sink-inputs)\""

kill -TERM "$app"
wait "$app"
rc=$?
check "SIGTERM ends the program normally (exit $rc)" test "$rc" -eq 0
expected=$'; kept as it is\n[Options]\nTimeout=300\nRefresh=1\nTransparent=1\nSound=1'
check "options.ini written at the end, other lines kept" test "$(cat "$work/options.ini")" = "$expected"
check "no error boxes or warnings of the program" sh -c "! grep -qi -E 'error|exception' '$work/ombrivo.log'"

echo "screenshots: $out/e2e-offline.png $out/e2e-online.png"
if [ $failures -gt 0 ]; then echo "--- program output:"; cat "$work/ombrivo.log"; fi
[ $failures -eq 0 ] && echo "Totals: all passed" || echo "Totals: $failures failed"
exit $((failures > 0))
