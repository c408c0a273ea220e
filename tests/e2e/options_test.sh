#!/usr/bin/env bash
# The options dialog of the real program on a virtual desktop, driven through the tray menu with
# real mouse and key events: its first place on the screen, the first control focused, the tab
# order, Enter as OK from a field and Escape as Cancel, OK with a new refresh interval that the
# loopback servers then see, a moved dialog coming back where it was left, Quit while it is
# shown, "Start at Log-in" in two portable folders (one with a blank and a "%" in its path) whose
# entries GLib's launcher starts (copies left in build/e2e-options-autostart/), and its first
# place with two monitors.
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

# The autostart folder is the test's own; programs started from its entries have no sound.
export XDG_CONFIG_HOME=$work/config SDL_AUDIODRIVER=dummy
autostart=$XDG_CONFIG_HOME/autostart

# Two portable folders; the first one's path has a blank and a "%", the second one's quotes.
folder1="$work/my games 50%" folder2="$work/it's \"ours\""
for f in "$folder1" "$folder2"; do
  mkdir -p "$f"
  cp "$ombrivo" "$f/ombrivo"
  printf '[Server]\nTitle=E2E\nIP1=127.0.0.1\nIP2=127.0.0.1\nPort1=%s\nPort2=%s\n' "$port1" "$port2" \
    >"$f/server.ini"
  printf '[Options]\nTimeout=300\nRefresh=30\n' >"$f/options.ini"
done
dir=$folder1

app=
start_program() {
  local before
  before=$(wc -l <"$work/accepts1")
  (cd "$dir" && exec ./ombrivo >>"$work/ombrivo.log" 2>&1) &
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
check "client area 193x186, not resizable" \
  sh -c "xprop -id '$dlg' WM_NORMAL_HINTS | grep -q 'minimum size: 193 by 186' &&
         xprop -id '$dlg' WM_NORMAL_HINTS | grep -q 'maximum size: 193 by 186'"
wait_until 5 sh -c "xprop -id '$dlg' _NET_WM_STATE | grep -q SKIP_TASKBAR"
check "no task-bar entry" sh -c "xprop -id '$dlg' _NET_WM_STATE | grep -q SKIP_TASKBAR"
import -window root "$out/e2e-options.png" 2>/dev/null

# Keyboard only. The first control has the focus: space unticks "Transparent Status Window".
# Escape is Cancel: the dialog goes, and the status window stays transparent.
status=$(status_window)
# The status window's opacity as the window manager reads it: none, or all bits set, is opaque.
opacity() { xprop -id "$status" _NET_WM_WINDOW_OPACITY 2>/dev/null | sed -n 's/.* = //p'; }
opaque() { [ -z "$(opacity)" ] || [ "$(opacity)" = 4294967295 ]; }
transparent() { [ "$(opacity)" = 3705461980 ]; }  # 220 of 255
xdotool key space Escape
wait_until 5 hidden
check "Escape closes the dialog" hidden
sleep 0.3
check "  and applies nothing: the status window is still transparent" transparent
open_options
# Again space on the first control; Tab runs down: "Play Sound when Online" (untick), "Notify
# when Online", "Start at Log-in" (tick), the time-out field, the refresh field; Enter there
# is OK.
xdotool key space Tab space Tab Tab space Tab ctrl+a type 250
xdotool key Tab ctrl+a type 5
ok_at=$(date +%s%3N)
xdotool key Return
wait_until 5 hidden
check "Enter in a field is OK: the dialog goes" hidden
wait_until 5 opaque
check "  the first control had the focus: the status window is opaque now" opaque
entry1=$(ls "$autostart" 2>/dev/null)
check "  \"Start at Log-in\" wrote the folder's autostart entry: $entry1" \
  sh -c "ls '$autostart' | grep -qx 'ombrivo-[0-9a-f]\{16\}\.desktop'"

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
click_in_dialog 144 164  # Cancel
wait_until 5 hidden
check "Cancel hides the dialog" hidden
open_options
frame
check "a moved dialog comes back where it was left ($FX,$FY)" \
  test "$FX" -eq "$moved_x" -a "$FY" -eq "$moved_y"

# Iconified by the window manager, then "Options": open again where it was, and what was
# typed is kept for Quit below.
click_in_dialog 48 130  # the time-out field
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
expected=$'[Options]\nTimeout=250\nRefresh=5\nTransparent=0\nSound=0\nNotify=1'
check "options.ini holds the values in force, not the unconfirmed edits" \
  test "$(cat "$dir/options.ini")" = "$expected"

# --- "Start at Log-in" in a second folder: two entries, each started by GLib's launcher ---------
dir=$folder2
start_program
open_options
xdotool key Tab Tab Tab space Return
wait_until 5 hidden
quit_app choose_from_menu $QUIT
entries=$(ls "$autostart" | tr '\n' ' ')
check "a second folder, ticked: two entries ($entries)" test "$(ls "$autostart" | wc -l)" -eq 2
# The two entries as written, for a look: build/e2e-options-autostart/.
rm -rf "$out/e2e-options-autostart" && mkdir -p "$out/e2e-options-autostart" &&
  cp "$autostart"/*.desktop "$out/e2e-options-autostart/"
for entry in "$autostart"/*.desktop; do
  check "  $(basename "$entry") is a valid desktop entry" desktop-file-validate --no-hints "$entry"
  env -u DBUS_SESSION_BUS_ADDRESS gio launch "$entry" >>"$work/ombrivo.log" 2>&1
  wait_until 15 status_window
  launched=$(xdotool getwindowpid "$(status_window)" 2>/dev/null)
  started_in=$(readlink "/proc/$launched/cwd" 2>/dev/null)
  check "  GLib's launcher starts it: the program of $started_in" \
    sh -c "[ -n '$launched' ] && [ \"\$(readlink /proc/$launched/exe)\" = \"\$1/ombrivo\" ]" _ "$started_in"
  [ -n "$launched" ] && end_pid "$launched"
  case $started_in in "$folder1") started1=1 ;; "$folder2") started2=1 ;; esac
done
check "  one in each folder" test "${started1:-}${started2:-}" = 11

# Unticked in the first folder: its entry goes, the second folder's stays.
dir=$folder1
start_program
open_options
xdotool key Tab Tab Tab space Return
wait_until 5 hidden
check "the first folder unticked: only the second folder's entry is left" \
  sh -c "[ \"\$(ls '$autostart')\" != '$entry1' ] && [ \$(ls '$autostart' | wc -l) -eq 1 ]"
quit_app choose_from_menu $QUIT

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
click_in_dialog 144 164  # Cancel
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
