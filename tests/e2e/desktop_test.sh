#!/usr/bin/env bash
# The real program on a virtual desktop: window hints and placement, the tray icon, the online
# sound through a PulseAudio null sink, dragging by the left strip, hiding by a double click,
# the options written on SIGTERM, an opaque window with the transparency off, and the window
# on a desktop scaled to 200 %.
# usage: desktop_test.sh OMBRIVO E2E_TOOL OUTPUT_DIR
# Every failure prints the program's output and the state of the desktop; no shell error ends
# the script before it has said what it saw.
set -u
ombrivo=$1 tool=$2 out=$3
source "$(dirname "$0")/lib/all.sh"
art="$OMBRIVO_ROOT/resources/images"

app= win= finished=
report() {
  echo "--- program output:"
  cat "$work/ombrivo.log" 2>/dev/null
  [ -n "$app" ] && ! alive "$app" && echo "(the program has ended)"
  desktop_report "$win"
}
begin_test report

# geometry WINDOW: sets GX GY (position on the screen), GW GH (size) and GMAP (map state);
# -1 and "gone" when the window does not exist.
geometry() {
  GX=-1 GY=-1 GW=-1 GH=-1 GMAP=gone
  local line
  [ -n "${1:-}" ] || return 0  # xwininfo without a window id would wait for a click
  while IFS= read -r line; do
    case $line in
      *"Absolute upper-left X:"*) GX=${line##* } ;;
      *"Absolute upper-left Y:"*) GY=${line##* } ;;
      *"Width:"*) GW=${line##* } ;;
      *"Height:"*) GH=${line##* } ;;
      *"Map State:"*) GMAP=${line##* } ;;
    esac
  done <<<"$(xwininfo -id "$1" 2>/dev/null)"
}
at() {  # at X Y: true when the window is mapped there
  geometry "$win"
  [ "$GMAP" = IsViewable ] && [ "$GX" = "$1" ] && [ "$GY" = "$2" ]
}
# The status window: the program's top-level window of the given size.
find_window() {  # find_window WIDTHxHEIGHT
  local w
  for w in $(xdotool search --name '^Ombrivo$' 2>/dev/null); do
    geometry "$w"
    [ "${GW}x$GH" = "$1" ] && { echo "$w"; return 0; }
  done
  return 1
}
state_has() { xprop -id "$win" _NET_WM_STATE 2>/dev/null | grep -q "$1"; }
opacity() { xprop -id "$win" _NET_WM_WINDOW_OPACITY 2>/dev/null | sed -n 's/.* = //p'; }
accepted() { grep -c '^conn' "$1" 2>/dev/null || true; }
tray_embedded() {
  local panel
  panel=$(xwininfo -root -tree 2>/dev/null | awk '/"panel"/ {print $1; exit}')
  [ -n "$panel" ] && xwininfo -tree -id "$panel" 2>/dev/null | grep -q ombrivo
}
# drag X Y DX DY: press the left button at screen point X,Y, move by DX,DY in steps, release.
drag() {
  xdotool mousemove "$1" "$2" sleep 0.3 mousedown 1 sleep 0.3 \
    mousemove $(($1 + $3 / 2)) $(($2 + $4 / 2)) sleep 0.2 \
    mousemove $(($1 + $3 - 1)) $(($2 + $4)) sleep 0.2 \
    mousemove $(($1 + $3)) $(($2 + $4)) sleep 0.3 mouseup 1
}
double_click() { xdotool mousemove "$1" "$2" sleep 0.3 click --repeat 2 --delay 80 1; }
# run_program: starts ./ombrivo in the work folder and waits for its window of SIZE.
run_program() {  # run_program SIZE
  (cd "$work" && SDL_AUDIODRIVER=pulseaudio exec ./ombrivo >"$work/ombrivo.log" 2>&1) &
  app=$!
  pids+=($app)
  win=
  wait_until ${WINDOW_WAIT:-30} find_window "$1"
  win=$(find_window "$1")
  check "status window is shown ($1)" test -n "$win"
  [ -n "$win" ]
}
end_program() {
  kill -TERM "$app" 2>/dev/null
  wait_until 15 sh -c "! kill -0 $app" || kill -KILL "$app" 2>/dev/null
  wait "$app"
  rc=$?
  check "SIGTERM ends the program normally (exit $rc)" test "$rc" -eq 0
}
give_up() {
  report
  exit 1
}

start_desktop || exit 1
start_sound || { echo "FAIL!  : the sound server did not start"; finished=1; exit 1; }

# Both endpoints refuse at first, so both are offline (a refusal counts as online only after a
# connection has succeeded). Endpoint 1 comes online later, on a port known to be free.
# Both ports are kept from the start: endpoint 1's refuses until go1 exists, then accepts and
# logs each connection; endpoint 2's refuses throughout.
"$tool" serve 0 "$work/login.log" accept "$work/go1" >"$work/port1" &
pids+=($!)
refused_port "$tool" && wait_until 5 test -s "$work/port1" ||
  { echo "FAIL!  : no loopback ports"; finished=1; exit 1; }
port1=$(cat "$work/port1") port2=$refused

cp "$ombrivo" "$work/ombrivo"
"$tool" wav "$work/online.wav" 600
printf '[Server]\nTitle=E2E\nIP1=127.0.0.1\nIP2=localhost\nPort1=%s\nPort2=%s\n' "$port1" "$port2" \
  >"$work/server.ini"
printf '; kept as it is\n[Options]\nTimeout=300\nRefresh=1\n' >"$work/options.ini"

parecord --latency-msec=10 -d "$PULSE_SINK_NAME.monitor" --file-format=wav "$work/played.wav" &
pids+=($!)

# The program places its window by the work area it finds at start.
area=$(work_area)
read -r _ _ work_w work_h <<<"$area"
run_program 120x46 || give_up

wait_until 10 state_has SKIP_TASKBAR
check "kept out of the task bar and above other windows after the first activation" \
  sh -c "xprop -id '$win' _NET_WM_STATE | grep -q SKIP_TASKBAR && xprop -id '$win' _NET_WM_STATE | grep -q ABOVE"
check "a client of the window manager" sh -c "xprop -root _NET_CLIENT_LIST | grep -qi '$(printf '0x%x' "$win")'"
check "drawn with opacity 220 of 255 ($(opacity))" test "$(opacity)" = 3705461980

geometry "$win"
check "placed 10 pixels inside the lower right corner of the work area $work_w x $work_h ($GX,$GY)" \
  test "$GX" -eq $((${work_w:-0} - 130)) -a "$GY" -eq $((${work_h:-0} - 56))

wait_until 10 tray_embedded
check "tray icon embedded in the tray host" tray_embedded

sleep 2.5
import -window root "$out/e2e-offline.png" 2>/dev/null
peak=$("$tool" peak "$work/played.wav")
check "no sound while endpoint 1 is offline (peak $peak)" test "${peak:-0}" -lt 100
check "no stream held on the sound server before any sound" \
  sh -c "test -z \"\$(pactl list short sink-inputs)\""

# Endpoint 1 comes online: the next poll (every second) switches the tray picture and plays
# the sound.
touch "$work/go1"
wait_until 10 sh -c "[ \"\$('$tool' peak '$work/played.wav')\" -gt 3000 ]"
sleep 0.5
import -window root "$out/e2e-online.png" 2>/dev/null
peak=$("$tool" peak "$work/played.wav")
check "online.wav played when endpoint 1 came online (peak $peak)" test "${peak:-0}" -gt 3000
wait_until 5 sh -c "test -z \"\$(pactl list short sink-inputs)\""
check "no stream held on the sound server once the sound has played" \
  sh -c "test -z \"\$(pactl list short sink-inputs)\""

# The left strip (columns 0 to 14) drags the window by the mouse distance; column 15 is the
# picture, where a press and move does nothing.
geometry "$win"
x0=$GX y0=$GY
drag $((x0 + 5)) $((y0 + 20)) -150 -60
wait_until 5 at $((x0 - 150)) $((y0 - 60))
geometry "$win"
check "a drag from column 5 moves the window by the mouse distance ($x0,$y0 -> $GX,$GY)" \
  at $((x0 - 150)) $((y0 - 60))
x0=$GX y0=$GY
drag $((x0 + 15)) $((y0 + 20)) -100 -50
sleep 1
geometry "$win"
check "a press and move at column 15 leaves the window where it is ($GX,$GY)" at "$x0" "$y0"

double_click $((x0 + 5)) $((y0 + 20))
sleep 1
check "a double click in the strip leaves the window visible and in place" at "$x0" "$y0"

# A double click on the picture away from the texts hides the window; the icon stays and
# polls go on.
double_click $((x0 + 60)) $((y0 + 41))
wait_until 5 sh -c "xwininfo -id '$win' | grep -q IsUnMapped"
geometry "$win"
check "a double click on the picture hides the window ($GMAP)" test "$GMAP" = IsUnMapped
check "the tray icon stays embedded" tray_embedded
polls=$(accepted "$work/login.log")
wait_until 10 sh -c "[ \$(grep -c '^conn' '$work/login.log') -ge $((polls + 2)) ]"
check "polls go on while the window is hidden ($polls, then $(accepted "$work/login.log"))" \
  test "$(accepted "$work/login.log")" -ge $((polls + 2))

end_program
expected=$'; kept as it is\n[Options]\nTimeout=300\nRefresh=1\nTransparent=1\nSound=1\nNotify=1'
check "options.ini written at the end, other lines kept" test "$(cat "$work/options.ini")" = "$expected"
check "no error boxes or warnings of the program" sh -c "! grep -qi -E 'error|exception|warning' '$work/ombrivo.log'"
[ $failures -gt 0 ] && report

# With the transparency off, the window is opaque.
printf '[Options]\nTimeout=300\nRefresh=30\nTransparent=0\n' >"$work/options.ini"
if run_program 120x46; then
  check "opaque with the transparency off (opacity '$(opacity)')" \
    sh -c "o=\$(xprop -id '$win' _NET_WM_WINDOW_OPACITY | sed -n 's/.* = //p'); [ -z \"\$o\" ] || [ \"\$o\" = 4294967295 ]"
  end_program
fi

# A desktop scaled to 200 %: the window is 240x92 device pixels, placed in device-independent
# pixels, and shows the double-size drawing of its picture, not the small one scaled up.
echo 'Xft.dpi: 192' | xrdb -merge
if run_program 240x92; then
  geometry "$win"
  check "placed in device-independent pixels ($GX,$GY)" \
    test "$GX" -eq $((work_w - 260)) -a "$GY" -eq $((work_h - 112))
  sleep 1.5
  import -window "$win" "$work/hidpi.png" 2>/dev/null
  cp "$work/hidpi.png" "$out/e2e-hidpi.png" 2>/dev/null
  pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info: 2>/dev/null; }
  convert "$art/background.xpm" -scale 200% "$work/scaled.png"
  # Points on the frame and the handle bar, away from the texts, where the double-size drawing
  # differs from the small one scaled up.
  same=0 differs=0 seen=
  for p in 100,1 100,3 150,3 2,9 3,40 3,50 22,60 238,40 120,88 60,90; do
    x=${p%,*} y=${p#*,}
    shot=$(pixel "$work/hidpi.png" "$x" "$y")
    want=$(pixel "$art/background@2x.xpm" "$x" "$y")
    scaled=$(pixel "$work/scaled.png" "$x" "$y")
    seen+=" ($x,$y)=$shot"
    [ -n "$shot" ] && [ "$shot" = "$want" ] && same=$((same + 1))
    [ "$want" != "$scaled" ] && differs=$((differs + 1))
  done
  check "the 2x picture was redrawn where it differs from a scaled-up 1x one ($differs of 10)" \
    test "$differs" -eq 10
  check "the screenshot shows the 2x picture at each of those points ($same of 10):$seen" \
    test "$same" -eq 10
  end_program
fi

echo "screenshots: $out/e2e-offline.png $out/e2e-online.png $out/e2e-hidpi.png"
[ $failures -gt 0 ] && report
finished=1
[ $failures -eq 0 ] && echo "Totals: all passed" || echo "Totals: $failures failed"
exit $((failures > 0))
