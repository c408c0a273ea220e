#!/usr/bin/env bash
# The real program's tray icon in an XEmbed tray (trayer), used with the mouse and keyboard
# through xdotool: the menu, Refresh, double and single clicks, a held press, Hide and Show,
# the links handed to the desktop's opener (a file: link refused), the About box with the tray still answering, Quit.
# usage: tray_xembed_test.sh OMBRIVO TRAY_TOOL OUTPUT_DIR
set -u
ombrivo=$1 tool=$2 out=$3
source "$(dirname "$0")/lib/all.sh"

begin_desktop_test

# Two loopback servers that count the connections they get.
listen_counting "$tool" 1 && listen_counting "$tool" 2 || { echo "no listeners"; exit 1; }

# The desktop's URL opener: records its arguments, one per line, after their number.
mkdir "$work/bin"
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
{ echo "\$#"; for a in "\$@"; do echo "\$a"; done; } >"$work/opened.new"
mv "$work/opened.new" "$work/opened"
SH
chmod +x "$work/bin/xdg-open"

link1='http://127.0.0.1:9/forum?a=1&b=2;x=$(id)'
link2='file:///usr/share/applications/ombrivo.desktop'
cp "$ombrivo" "$work/ombrivo"
printf '[Server]\nTitle=R&D_1\nPort1=%s\nPort2=%s\nLink1=%s\nLink2=%s\n' \
  "$(cat "$work/port1")" "$(cat "$work/port2")" "$link1" "$link2" >"$work/server.ini"
# No timed polls: every connection comes from the first poll or from what the test does.
printf '[Options]\nTimeout=300\nRefresh=0\n' >"$work/options.ini"

# No session bus: Qt would register a StatusNotifierItem instead if a host were on one.
run_app() { start_app -u DBUS_SESSION_BUS_ADDRESS PATH="$work/bin:$PATH"; }
viewable() { [ -n "$win" ] && xwininfo -id "$win" 2>/dev/null | grep -q IsViewable; }
hidden() { ! viewable; }
on_icon() { xdotool mousemove "$icon_x" "$icon_y"; }
# Opens the menu with a right press on the icon; the keys then choose an item.
menu() {
  local try
  for try in 1 2 3; do
    wait_until 5 program_menu_closed
    on_icon
    xdotool mousedown 3
    wait_until 5 program_menu_shown
    # A release right after the menu has come up may close it again.
    sleep 0.4
    xdotool mouseup 3
    sleep 0.2
    program_menu_shown && break
  done
  xdotool key --delay 60 "$@"
}

run_app
await_status_window
check "status window is shown" test -n "$win"
[ -n "$win" ] || { cat "$work/ombrivo.log"; exit 1; }
wait_until 10 test -n "$(xembed_icon)"
icon=$(xembed_icon)
check "tray icon embedded in trayer" test -n "$icon"
eval "$(xdotool getwindowgeometry --shell "$icon")"
icon_x=$((X + WIDTH / 2)) icon_y=$((Y + HEIGHT / 2))
wait_until 10 sh -c "test \"\$(cat '$work/count1')\" = 1 -a \"\$(cat '$work/count2')\" = 1"
check "first poll: one connection to each server" polls_are 1/1
eval "$(xdotool getwindowgeometry --shell "$win")"
home_x=$X home_y=$Y

# The right button opens the menu on the press, before any release.
on_icon
xdotool mousedown 3
wait_until 5 program_menu_shown
check "right press opens the menu" program_menu_shown
xdotool mouseup 3
xdotool key Escape
wait_until 5 program_menu_closed
check "Escape closes it" program_menu_closed

# Refresh: one more connection each.
menu Down Down Down Down Return
wait_until 5 sh -c "test \"\$(cat '$work/count1')\" = 2"
sleep 0.5
check "Refresh: one more connection each ($(connections 1)/$(connections 2))" polls_are 2/2

# A double click polls and leaves the window as it is.
on_icon
xdotool click --repeat 2 --delay 120 1
wait_until 5 sh -c "test \"\$(cat '$work/count1')\" = 3"
sleep 1
check "double click: one more connection each ($(connections 1)/$(connections 2))" polls_are 3/3
check "double click leaves the shown window shown" viewable

# Hide, then a single click shows the window again where it was, after the double-click time.
menu Down Down Down Return
wait_until 5 hidden
check "Hide hides the window" hidden
check "the icon stays in the tray" test -n "$(xembed_icon)"
on_icon
t0=$(ms)
xdotool click 1
wait_until 5 viewable
t1=$(ms)
check "a single click shows the window" viewable
check "only after the double-click time (shown after $((t1 - t0)) ms)" test $((t1 - t0)) -ge 380
eval "$(xdotool getwindowgeometry --shell "$win")"
check "where it was ($X,$Y)" test "$X,$Y" = "$home_x,$home_y"
check "the click polled nothing" polls_are 3/3

# A double click while hidden polls and leaves the window hidden.
menu Down Down Down Return
wait_until 5 hidden
on_icon
xdotool click --repeat 2 --delay 120 1
wait_until 5 sh -c "test \"\$(cat '$work/count1')\" = 4"
sleep 1
check "double click while hidden: one poll, window still hidden" \
  sh -c "test '$(connections 1)' = 4 && ! xwininfo -id '$win' | grep -q IsViewable"

# A press held past the double-click time shows the window at the release.
on_icon
xdotool mousedown 1
sleep 1
check "held press: nothing before the release" hidden
t0=$(ms)
xdotool mouseup 1
wait_until 5 viewable
t1=$(ms)
check "held press: shown at the release ($((t1 - t0)) ms after it)" test $((t1 - t0)) -lt 350

# Middle button: nothing.
xdotool click 2
sleep 0.8
check "middle click: no poll, no change" sh -c "test '$(connections 1)' = 4 && xwininfo -id '$win' | grep -q IsViewable"

# The links: the opener gets the address as read, as one argument.
menu Down Down Down Down Down Right Return
wait_until 5 test -s "$work/opened"
check "Link1 opened as one argument, as read ($(tr "\n" "|" <"$work/opened"))" test "$(cat "$work/opened" 2>/dev/null)" = "1
$link1"
rm -f "$work/opened"
# A link that is no web page: nothing is opened, one line says why.
menu Down Down Down Down Down Right Down Return
wait_until 5 grep -q "is not opened" "$work/ombrivo.log"
sleep 0.5
check "Link2 ($link2) opens nothing ($(tr "\n" "|" <"$work/opened" 2>/dev/null))" test ! -e "$work/opened"
check "... and says so in one line ($(grep "$link2" "$work/ombrivo.log"))" test "$(grep -c "$link2" "$work/ombrivo.log")" = 1 -a \
  "$(grep "$link2" "$work/ombrivo.log")" = "ombrivo: the link \"$link2\" is not opened: only http:, https: and mailto: links are opened"
menu Down Down Down Down Down Right
sleep 0.4
import -window root "$out/e2e-tray-menu.png" 2>/dev/null
xdotool key --delay 60 Down Down Return
wait_until 5 test -s "$work/opened"
check "download page opened" test "$(cat "$work/opened" 2>/dev/null)" = "1
http://download.ombrivo.example/download/index.php?p=lineage/"

# About: the box is there, and the tray icon and its menu still answer.
menu Up Up Return
about() { xdotool search --onlyvisible --name '^About$' 2>/dev/null | head -n 1; }
wait_until 5 test -n "$(about)"
check "About opens its box" test -n "$(about)"
check "captioned exactly \"About\"" sh -c "xprop -id '$(about)' _NET_WM_NAME | grep -q '= \"About\"\$'"
on_icon
xdotool click --repeat 2 --delay 120 1
wait_until 5 sh -c "test \"\$(cat '$work/count1')\" = 5"
check "double click with the About box open polls" polls_are 5/5
menu Up Up Return
sleep 0.5
check "a second About opens no second box" test "$(xdotool search --onlyvisible --name '^About$' | wc -l)" -eq 1
import -window root "$out/e2e-tray-about.png" 2>/dev/null

# The tray host restarts: the icon comes back by itself with its picture (in colour: both
# endpoints online).
colourful() {  # colourful WINDOW: its most saturated pixel is clearly coloured
  import -window "$1" "$work/icon.png" 2>/dev/null &&
    [ "$(convert "$work/icon.png" -colorspace HSL -channel g -separate +channel -format '%[fx:maxima>0.5]' info:)" = 1 ]
}
check "icon in colour before the tray restarts" colourful "$icon"
stop_tray
wait_until 5 test -z "$(xembed_icon)"
check "trayer restarts" start_tray
wait_until 15 test -n "$(xembed_icon)"
icon=$(xembed_icon)
check "after a restart of the tray the icon is back" test -n "$icon"
wait_until 5 colourful "$icon"
check "with the picture of the last poll" colourful "$icon"
eval "$(xdotool getwindowgeometry --shell "$icon")"
icon_x=$((X + WIDTH / 2)) icon_y=$((Y + HEIGHT / 2))

# Quit with the About box open and the window hidden: exit 0, options written, icon gone.
menu Down Down Down Return
wait_until 5 hidden
menu Up Return
wait_until 10 sh -c "! kill -0 $app"
kill -0 "$app" 2>/dev/null && kill "$app"
wait "$app"
rc=$?
check "Quit ends the program with status 0 (exit $rc)" test "$rc" -eq 0
check "Quit writes options.ini" test "$(cat "$work/options.ini")" = "[Options]
Timeout=300
Refresh=0
Transparent=1
Sound=1
Notify=1"
check "the icon has left the tray" test -z "$(xembed_icon)"
check "no error boxes or warnings of the program" sh -c "! grep -qi -E 'error|exception' '$work/ombrivo.log'"

# At a scale of 2 (QT_SCALE_FACTOR) the icon takes a slot of trayer's 22 pixels, not one twice as
# wide, and fills it with the 22-pixel drawing (endpoint 1 online), as at a scale of 1.
icon_drawn() {  # icon_drawn WINDOW: 22 x 22 pixels, showing the 22-pixel drawing as it is
  eval "$(xdotool getwindowgeometry --shell "$1")"
  [ "${WIDTH}x$HEIGHT" = 22x22 ] && import -window root "$work/tray.png" 2>/dev/null &&
    drawn_as "$work/tray.png" "$X" "$Y" "$WIDTH" "$HEIGHT" "$OMBRIVO_ROOT/resources/images/online-22.xpm"
}
for scale in 1 2; do
  start_app -u DBUS_SESSION_BUS_ADDRESS QT_SCALE_FACTOR=$scale
  wait_until 10 test -n "$(xembed_icon)"
  icon=$(xembed_icon)
  wait_until 5 icon_drawn "$icon"
  check "at a scale of $scale: a 22 x 22 icon (${WIDTH:-?}x${HEIGHT:-?}, $(region_colours \
    "$work/tray.png" "${X:-0}" "${Y:-0}" "${WIDTH:-1}" "${HEIGHT:-1}") colours) with the 22-pixel drawing" \
    icon_drawn "$icon"
  end_pid "$app"
done

echo "screenshots: $out/e2e-tray-menu.png $out/e2e-tray-about.png"
if [ $failures -gt 0 ]; then echo "--- program output:"; cat "$work/ombrivo.log"; fi
[ $failures -eq 0 ] && echo "Totals: all passed" || echo "Totals: $failures failed"
exit $((failures > 0))
