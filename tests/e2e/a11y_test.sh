#!/usr/bin/env bash
# The real program as a screen reader reads it over AT-SPI (the accessibility bus of a private
# session, Qt's bridge switched on as it is when a screen reader runs): the status window's
# name and description say both lines, a new result is announced as a change of that name, and
# the tray menu's captions read as written, and the options dialog, opened from the tray menu,
# is a dialog whose fields are named by their labels and whose check boxes by their captions.
# usage: a11y_test.sh OMBRIVO TRAY_TOOL
set -u
ombrivo=$1 tool=$2
source "$(dirname "$0")/lib/all.sh"
a11y=(/usr/bin/python3 "$OMBRIVO_ROOT/tests/e2e/a11y_tool.py")

app=
on_test_exit() {
  [ "$failures" -eq 0 ] && [ "$1" -eq 0 ] && return
  echo "--- program output:"
  cat "$work/ombrivo.log" 2>/dev/null
  echo "--- what AT-SPI shows of it:"
  "${a11y[@]}" tree Ombrivo 2>&1 | head -n 40
}
begin_desktop_test
new_session_home
start_session_bus || exit 1
DESKTOP_PIDS+=("$SESSION_BUS_PID")
start_a11y_bus || exit 1

# Endpoint 2 accepts; endpoint 1 holds its port and refuses until $work/go exists.
"$tool" listen 120 "$work/port1" "$work/count1" "$work/go" &
pids+=("$!")
"$tool" listen 120 "$work/port2" "$work/count2" &
pids+=("$!")
wait_until 5 test -s "$work/port1" -a -s "$work/port2"
cp "$ombrivo" "$work/ombrivo"
captions_server_ini "$(cat "$work/port1")" "$(cat "$work/port2")" >"$work/server.ini"
printf '[Options]\nTimeout=300\nRefresh=0\n' >"$work/options.ini"
(cd "$work" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 SDL_AUDIODRIVER=dummy exec ./ombrivo \
  >>"$work/ombrivo.log" 2>&1) &
app=$!
pids+=("$app")

window_line() { "${a11y[@]}" tree Ombrivo 2>/dev/null | grep -E '^  [a-z ]+\|Login: ' | head -n 1; }
wait_until 20 sh -c "'${a11y[0]}' '${a11y[1]}' tree Ombrivo | grep -q 'Login: Offline, Game: Online'"
check "status window: name and description say both lines ($(window_line))" \
  test "$(window_line)" = "  frame|Login: Offline, Game: Online|Login: Offline, Game: Online"

wait_until 10 test -n "$(xembed_icon)"
icon=$(xembed_icon)
"${a11y[@]}" names Ombrivo 20 >"$work/names" &
listener=$!
pids+=("$listener")
wait_until 10 grep -q listening "$work/names"
touch "$work/go"
choose_from_tray_menu "$icon" 4  # Refresh
wait_until 10 grep -q 'Login: Online, Game: Online' "$work/names"
check "a new result is announced: $(sed 1d "$work/names" | tr '\n' ';')" \
  test "$(sed 1d "$work/names")" = "Login: Online, Game: Online"

# The menu Qt draws in an XEmbed tray, as read out: every caption as written, no access key.
"${a11y[@]}" focus Ombrivo 20 >"$work/focus" &
pids+=("$!")
wait_until 10 grep -q listening "$work/focus"
open_tray_menu "$icon"
read_out_keys "$work/focus" Down Down Down Down Down Down Down Down
xdotool key Escape
shown=$(sed 1d "$work/focus" | tr '\n' ' ')
check "the tray menu reads, item by item: $shown" test "$shown" = \
  "${MENU_CAPTIONS[0]}| Show| Hide| Refresh| Links| Options| About| Quit| "


choose_from_tray_menu "$icon" 6  # Options
wait_until 10 sh -c "'${a11y[0]}' '${a11y[1]}' tree Ombrivo dialog >/dev/null"
"${a11y[@]}" tree Ombrivo dialog >"$work/dialog"
check "the options dialog is a dialog: $(head -n 1 "$work/dialog")" \
  grep -qx 'dialog|Options|' "$work/dialog"
for want in 'check box|Transparent Status Window|' 'check box|Play Sound when Online|' \
  'check box|Notify when Online|' 'check box|Start at Log-in|' \
  'text|Timeout (msec):||labelled by Timeout (msec):' 'text|Refresh (sec):||labelled by Refresh (sec):' \
  'push button|OK|' 'push button|Cancel|'; do
  check "in the dialog: $want" grep -qx "  $want" "$work/dialog"
done
[ "$failures" -eq 0 ] || cat "$work/dialog"

choose_from_tray_menu "$icon" 8  # Quit
wait_until 10 sh -c "! kill -0 $app 2>/dev/null"
check "Quit from the tray menu ends the program" sh -c "! kill -0 $app 2>/dev/null"
[ "$failures" -eq 0 ]
