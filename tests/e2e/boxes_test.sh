#!/usr/bin/env bash
# The real program's boxes and window titles on a virtual desktop: an end signal while a box
# is open ends the program at once with status 0 and saves the options; every title is the
# system's own ("Error", "Ombrivo", "Options", "About"); names from server.ini are exported
# literally in the tray tooltip of a StatusNotifierItem host (xfce4-panel).
# usage: boxes_test.sh OMBRIVO E2E_TOOL
set -u
ombrivo=$1 tool=$2
source "$(dirname "$0")/lib/all.sh"

begin_desktop_test
export SDL_AUDIODRIVER=dummy

# A port that refuses every connection: both endpoints are offline at once.
refused_port "$tool" || { echo "FAIL!  : no refusing port"; exit 1; }

# run_box NAME SIGNAL TITLE: starts the program in folder NAME (prepared by the caller), waits
# for its box titled TITLE, sends SIGNAL and checks how it ends.
run_box() {
  local dir=$work/$1 signal=$2 title=$3
  (cd "$dir" && exec ./ombrivo >"$dir/log" 2>&1) &
  local app=$!
  pids+=($app)
  wait_until 20 dialog_of "$app" "$title"
  local box
  box=$(dialog_of "$app" "$title")
  check "$1: box shown, titled exactly \"$title\" (_NET_WM_NAME \"$(title_of "$box")\")" test -n "$box"
  local start end
  start=$(ms)
  kill -s "$signal" "$app"
  local n
  for n in $(seq 500); do kill -0 "$app" 2>/dev/null || break; sleep 0.01; done
  end=$(ms)
  local ended=yes
  kill -0 "$app" 2>/dev/null && ended=no
  # At once: about 50 ms here; the bound leaves room for a loaded machine and the sanitizers.
  check "$1: SIG$signal during the box ends the program ($((end - start)) ms)" \
    test "$ended" = yes -a $((end - start)) -lt 2000
  if [ $ended = no ]; then kill -KILL "$app"; fi
  wait "$app"
  local rc=$?
  check "$1: exit status 0 (got $rc)" test "$rc" -eq 0
  check "$1: options.ini written, other lines kept" \
    test "$(cat "$dir/options.ini")" = $'; mine\n[Options]\nTimeout=3000\nRefresh=30\nTransparent=1\nSound=1\nNotify=1'
}

prepare() {  # prepare NAME: a folder with the program and an options.ini with a comment
  mkdir "$work/$1"
  cp "$ombrivo" "$work/$1/ombrivo"
  printf '; mine\n[Options]\n' >"$work/$1/options.ini"
}

# No server.ini: the start-up box "File Error (Server.ini)", captioned "Error", before the
# main loop runs.
for signal in TERM HUP INT; do
  prepare "startup-$signal"
  run_box "startup-$signal" "$signal" Error
done

# An online.wav that cannot be played: the standard error box, captioned with the program's
# title, once the first poll has run.
prepare errorbox
printf '[Server]\nIP1=127.0.0.1\nIP2=127.0.0.1\nPort1=%s\nPort2=%s\n' "$refused" "$refused" \
  >"$work/errorbox/server.ini"
printf 'not a wave file' >"$work/errorbox/online.wav"
run_box errorbox TERM Ombrivo

# The status window's title, and the options dialog's and the About box's, both opened from
# the tray menu; then SIGTERM while the About box is open.
menu_shown() { program_menu_shown; }
icon_window() { xembed_icon; }
from_menu() {  # from_menu KEY...: opens the tray menu with a right click, then types the keys
  local geometry x y
  geometry=$(xdotool getwindowgeometry "$icon" 2>/dev/null | awk '/Position/ {print $2}')
  x=${geometry%,*} y=${geometry#*,}
  xdotool mousemove $((x + 8)) $((y + 8)) click 3
  wait_until 5 menu_shown || { echo "tray menu did not open"; return 1; }
  xdotool key --delay 60 "$@"
}
prepare status
cp "$work/errorbox/server.ini" "$work/status/"
(cd "$work/status" && exec env -u DBUS_SESSION_BUS_ADDRESS ./ombrivo >"$work/status/log" 2>&1) &
app=$!
pids+=($app)
wait_until 20 window_of "$app" Ombrivo
win=$(window_of "$app" Ombrivo)
check "status window titled exactly \"Ombrivo\"" test -n "$win" -a "$(xdotool getwindowname "${win:-0}" 2>/dev/null)" = Ombrivo
wait_until 10 test -n "$(icon_window)"
icon=$(icon_window)
check "tray icon embedded" test -n "$icon"
if [ -n "$icon" ]; then
  # Options is the sixth command of the menu, About the one above Quit.
  from_menu Down Down Down Down Down Down Return
  wait_until 10 window_of "$app" Options
  options=$(window_of "$app" Options)
  check "options dialog titled exactly \"Options\"" test -n "$options"
  from_menu Up Up Return
  wait_until 10 window_of "$app" About
  about=$(window_of "$app" About)
  check "About box titled exactly \"About\"" test -n "$about"
fi
start=$(ms)
kill -TERM "$app"
for n in $(seq 500); do kill -0 "$app" 2>/dev/null || break; sleep 0.01; done
elapsed=$(($(ms) - start))
kill -0 "$app" 2>/dev/null && kill -KILL "$app"
wait "$app"
rc=$?
check "SIGTERM during the About box ends at once with status 0 (exit $rc, $elapsed ms)" \
  test "$rc" -eq 0 -a "$elapsed" -lt 2000

# A StatusNotifierItem host: xfce4-panel on a private session bus. Qt then exports the icon
# as an item on the bus; its ToolTip title is what the host shows, read as markup. No
# accessibility bus: nothing the panel would start and leave behind.
export NO_AT_BRIDGE=1 GTK_A11Y=none
start_sni_host
owned() { dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'; }
check "xfce4-panel runs as a StatusNotifierItem host" owned org.kde.StatusNotifierWatcher

prepare sni
printf '[Server]\nIP1=127.0.0.1\nIP2=127.0.0.1\nPort1=%s\nPort2=%s\nName1=<b>Auth</b>\nName2=Game &lt;x&gt;\n' \
  "$refused" "$refused" >"$work/sni/server.ini"
(cd "$work/sni" && exec ./ombrivo >"$work/sni/log" 2>&1) &
app=$!
pids+=($app)
# The item the host knows for our process ("<bus name>/<path>"), and its ToolTip property.
item_of() {
  local item
  for item in $(dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher \
    /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems 2>/dev/null | sed -n 's/^ *string "\(.*\)"$/\1/p'); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.GetConnectionUnixProcessID "string:${item%%/*}" 2>/dev/null |
      grep -q "uint32 $1\$" && { echo "$item"; return 0; }
  done
  return 1
}
tooltip_of() {
  dbus-send --session --print-reply --dest="${1%%/*}" "/${1#*/}" \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem string:ToolTip 2>/dev/null
}
item_polled() { tooltip_of "$(item_of "$app")" | grep -q Offline; }
wait_until 20 item_polled
item=$(item_of "$app")
check "the tray icon is a StatusNotifierItem of the host ($item)" test -n "$item"
shown=$(tooltip_of "$item")
check "its tooltip shows the names as written: $(echo "$shown" | grep -A1 Auth | tr '\n' ' ')" \
  sh -c 'echo "$1" | grep -qF "&lt;b&gt;Auth&lt;/b&gt;: Offline" && echo "$1" | grep -qF "Game &amp;lt;x&amp;gt;: Offline"' _ "$shown"
kill -TERM "$app"
wait "$app"
# The settings daemon the bus started for the panel is ended with the host.
xfconfd=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.xfce.Xfconf 2>/dev/null |
  sed -n 's/^ *uint32 //p')
stop_sni_host
if [ -n "$xfconfd" ]; then kill "$xfconfd" 2>/dev/null; wait_until 5 sh -c "! kill -0 $xfconfd"; fi

[ $failures -gt 0 ] && for f in "$work"/*/log; do echo "--- $f"; cat "$f"; done
[ $failures -eq 0 ] && echo "Totals: all passed" || echo "Totals: $failures failed"
exit $((failures > 0))
