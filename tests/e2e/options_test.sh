#!/usr/bin/env bash
# The options dialog of the real program on a virtual desktop, driven through the tray menu with
# real mouse and key events: its first place on the screen, the tab order, OK with a new refresh
# interval that the loopback servers then see, a moved dialog coming back where it was left,
# Quit while it is shown, and its first place with two monitors.
# usage: options_test.sh OMBRIVO E2E_TOOL OUTPUT_DIR
set -u
ombrivo=$1 tool=$2 out=$3
source "$(dirname "$0")/lib/all.sh"

begin_desktop_test

# Two servers on free ports, kept from the start; each prints its port, then a line for each
# connection.
"$tool" listen 0 120 >"$work/accepts1" &
pids+=($!)
"$tool" listen 0 120 >"$work/accepts2" &
pids+=($!)
wait_until 5 test -s "$work/accepts1" -a -s "$work/accepts2"
port1=$(head -n 1 "$work/accepts1") port2=$(head -n 1 "$work/accepts2")

cp "$ombrivo" "$work/ombrivo"
printf '[Server]\nTitle=E2E\nIP1=127.0.0.1\nIP2=127.0.0.1\nPort1=%s\nPort2=%s\n' "$port1" "$port2" \
  >"$work/server.ini"
printf '[Options]\nTimeout=300\nRefresh=30\n' >"$work/options.ini"

app=
start_program() {
  local before
  before=$(wc -l <"$work/accepts1")
  (cd "$work" && SDL_AUDIODRIVER=dummy exec ./ombrivo >>"$work/ombrivo.log" 2>&1) &
  app=$!
  pids+=($app)
  wait_until 15 has_icon
  icon=$(xembed_icon)
  # The first poll runs at the first activation; wait for it, so that timed polls come next.
  wait_until 10 sh -c "test \$(wc -l <'$work/accepts1') -gt $before"
}

has_icon() { [ -n "$(xembed_icon)" ]; }
choose_from_menu() { choose_from_tray_menu "$icon" "$1"; }
OPTIONS=6 QUIT=8

dialog() { xdotool search --onlyvisible --name '^Options' 2>/dev/null | head -n 1; }
open_options() {
  choose_from_menu $OPTIONS
  wait_until 5 test -n "$(dialog)"
  dlg=$(dialog)
  [ -n "$dlg" ] && wait_until 5 sh -c "test \"\$(xdotool getactivewindow)\" = '$dlg'"
}

# Position of the frame's top-left corner and outer size of the dialog: FX FY FW FH.
frame() {
  local x y w h l r t b
  x=$(xwininfo -id "$dlg" | awk '/Absolute upper-left X/ {print $NF}')
  y=$(xwininfo -id "$dlg" | awk '/Absolute upper-left Y/ {print $NF}')
  w=$(xwininfo -id "$dlg" | awk '/^  Width/ {print $NF}')
  h=$(xwininfo -id "$dlg" | awk '/^  Height/ {print $NF}')
  read -r l r t b < <(xprop -id "$dlg" _NET_FRAME_EXTENTS | sed 's/.*= //' | tr -d ',')
  FX=$((x - l)) FY=$((y - t)) FW=$((w + l + r)) FH=$((h + t + b))
  CX=$x CY=$y
}

# Drags the dialog by its caption bar by DX, DY with the mouse.
drag_dialog() {
  frame
  local sx=$((FX + FW / 2)) sy=$((FY + (CY - FY) / 2))
  xdotool mousemove "$sx" "$sy" mousedown 1
  xdotool mousemove $((sx + $1 / 2)) $((sy + $2 / 2))
  xdotool mousemove $((sx + $1)) $((sy + $2)) mouseup 1
}

click_in_dialog() {  # click_in_dialog X Y (client coordinates)
  frame
  xdotool mousemove $((CX + $1)) $((CY + $2)) click 1
}

hidden() { test -z "$(dialog)"; }

# --- one screen ----------------------------------------------------------------------------
start_program
check "tray icon embedded" test -n "$icon"
open_options
check "\"Options\" in the tray menu shows the dialog" test -n "$dlg"
if [ -z "$dlg" ]; then
  echo "--- program output:"; cat "$work/ombrivo.log"
  exit 1
fi

frame
check "first shown centred on the whole screen (frame at $FX,$FY, outer ${FW}x$FH)" \
  test "$FX" -eq $(((1024 - FW) / 2)) -a "$FY" -eq $(((768 - FH) / 2))
check "client area 193x138, not resizable" \
  sh -c "xprop -id '$dlg' WM_NORMAL_HINTS | grep -q 'minimum size: 193 by 138' &&
         xprop -id '$dlg' WM_NORMAL_HINTS | grep -q 'maximum size: 193 by 138'"
wait_until 5 sh -c "xprop -id '$dlg' _NET_WM_STATE | grep -q SKIP_TASKBAR"
check "no task-bar entry" sh -c "xprop -id '$dlg' _NET_WM_STATE | grep -q SKIP_TASKBAR"
import -window root "$out/e2e-options.png" 2>/dev/null

# Keyboard only, from the first control in tab order (cb): Tab to the time-out field, type;
# Tab to the refresh field, type; Enter and Escape there do nothing; Tab over OK and Cancel to
# the sound box and untick it; Tab round to OK and press it with the space bar.
xdotool key Tab ctrl+a type 250
xdotool key Tab ctrl+a type 5
xdotool key Return Escape
sleep 0.3
check "Enter in a field and Escape leave the dialog open" test -n "$(dialog)"
xdotool key Tab Tab Tab space
xdotool key Tab Tab Tab Tab
ok_at=$(date +%s%3N)
xdotool key space
wait_until 5 hidden
check "OK hides the dialog" hidden

# The timer restarts with 5 s at OK: the next polls come 5 s apart, the first one 5 s after OK.
wait_until 20 sh -c "test \$(awk -v t=$ok_at '\$1 > t' '$work/accepts1' | wc -l) -ge 3"
mapfile -t after < <(awk -v t="$ok_at" '$1 > t {print $1}' "$work/accepts1")
gaps="$((after[0] - ok_at))"
for ((i = 1; i < ${#after[@]}; i++)); do gaps="$gaps $((after[i] - after[i - 1]))"; done
check "the loopback server sees polls every 5 s from OK on (ms: $gaps)" \
  sh -c "test ${#after[@]} -ge 3 && for g in $gaps; do test \$g -ge 4500 -a \$g -le 6500 || exit 1; done"

# Moved with the mouse, closed with Cancel, shown again: where it was left.
open_options
frame
first_x=$FX first_y=$FY
check "shown again where it was hidden" test "$FX" -eq "$first_x" -a "$FY" -eq "$first_y"
drag_dialog -300 -200
wait_until 5 sh -c "xwininfo -id '$dlg' | grep -q 'Absolute upper-left X:  *$((CX - 300))\$'"
frame
moved_x=$FX moved_y=$FY
check "dragged by its caption bar ($first_x,$first_y -> $moved_x,$moved_y)" \
  test "$moved_x" -eq $((first_x - 300)) -a "$moved_y" -eq $((first_y - 200))
click_in_dialog 144 116  # Cancel
wait_until 5 hidden
check "Cancel hides the dialog" hidden
open_options
frame
check "a moved dialog comes back where it was left ($FX,$FY)" \
  test "$FX" -eq "$moved_x" -a "$FY" -eq "$moved_y"

# Iconified by the window manager, then "Options": open again where it was, and what was
# typed is kept for Quit below.
click_in_dialog 48 82  # the time-out field
xdotool key ctrl+a type 999
xdotool windowminimize "$dlg"
wait_until 5 sh -c "xwininfo -id '$dlg' | grep -q IsUnMapped"
choose_from_menu $OPTIONS
wait_until 5 sh -c "xwininfo -id '$dlg' | grep -q IsViewable"
wait_until 5 sh -c "test \"\$(xdotool getactivewindow)\" = '$dlg'"
# The window manager may animate the way back.
wait_until 5 sh -c "xwininfo -id '$dlg' | grep -q 'Absolute upper-left X:  *$((CX))\$'"
check "an iconified dialog opens again on \"Options\"" \
  sh -c "xwininfo -id '$dlg' | grep -q IsViewable"
frame
check "  where it was ($FX,$FY)" test "$FX" -eq "$moved_x" -a "$FY" -eq "$moved_y"

# Quit while the dialog is shown with edits nobody confirmed.
choose_from_menu $QUIT
if wait_until 10 sh -c "! kill -0 $app"; then
  wait "$app"
  rc=$?
else
  rc="still running"
  kill -TERM "$app"
  wait "$app"
fi
check "Quit while the dialog is shown ends the program (exit $rc)" test "$rc" = 0
expected=$'[Options]\nTimeout=250\nRefresh=5\nTransparent=1\nSound=0\nNotify=1'
check "options.ini holds the values in force, not the unconfirmed edit" \
  test "$(cat "$work/options.ini")" = "$expected"

# --- two monitors: the right one is the primary -------------------------------------------
check "two monitors set up" two_monitors right
start_program
open_options
frame
check "first shown centred on the primary monitor (frame at $FX,$FY)" \
  test "$FX" -eq $((512 + (512 - FW) / 2)) -a "$FY" -eq $(((768 - FH) / 2))
import -window root "$out/e2e-options-two-monitors.png" 2>/dev/null
drag_dialog -400 0
wait_until 5 sh -c "xwininfo -id '$dlg' | grep -q 'Absolute upper-left X:  *$((CX - 400))\$'"
frame
moved_x=$FX moved_y=$FY
click_in_dialog 144 116  # Cancel
wait_until 5 hidden
open_options
frame
check "moved to the other monitor, it comes back there ($FX,$FY)" \
  test "$FX" -eq "$moved_x" -a "$FY" -eq "$moved_y" -a "$FX" -lt 512
kill -TERM "$app"
wait "$app"
one_monitor

check "no error boxes or warnings of the program" sh -c "! grep -qi -E 'error|exception' '$work/ombrivo.log'"
echo "screenshots: $out/e2e-options.png $out/e2e-options-two-monitors.png"
if [ $failures -gt 0 ]; then echo "--- program output:"; cat "$work/ombrivo.log"; fi
[ $failures -eq 0 ] && echo "Totals: all passed" || echo "Totals: $failures failed"
exit $((failures > 0))
