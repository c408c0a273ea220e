#!/usr/bin/env bash
# The real program's tray icon as a StatusNotifierItem: a real host (xfce4-panel on a private
# session bus) for the mouse, and tray_tool for reading the item and calling it directly: its
# tooltip and icon, Activate as one click and two as a double click, the DBusMenu tree with
# the captions of server.ini and the host's menu drawn from it as read over AT-SPI, About with
# timed polls going on, and Quit through DBusMenu.
# usage: tray_sni_test.sh OMBRIVO TRAY_TOOL OUTPUT_DIR
set -u
ombrivo=$1 tool=$2 out=$3
source "$(dirname "$0")/lib/all.sh"

begin_desktop_test --sni --a11y

cp "$ombrivo" "$work/ombrivo"
# run_app: the program in $work, until its item is registered with the host.
run_app() {
  start_app
  wait_until 15 test -n "$("$tool" item)"
}
quit_by_menu() { quit_app "$tool" click Quit; }  # Quit through the exported menu; sets rc
viewable() { [ -n "$win" ] && xwininfo -id "$win" 2>/dev/null | grep -q IsViewable; }
hidden() { ! viewable; }

# --- run 1: no timed polls, so that every connection is counted ----------------------------
listen_counting "$tool" 1 && listen_counting "$tool" 2 || { echo "no listeners"; exit 1; }
captions_server_ini "$(cat "$work/port1")" "$(cat "$work/port2")" >"$work/server.ini"
printf '[Options]\nTimeout=300\nRefresh=0\n' >"$work/options.ini"
run_app
check "registered as a StatusNotifierItem with the host" test -n "$("$tool" item)"
await_status_window
wait_until 10 polls_are 1/1
check "first poll: one connection each" polls_are 1/1
wait_until 5 sh -c "'$tool' tooltip | grep -q 'Game: Online'"
check "tooltip of the poll" test "$("$tool" tooltip)" = $'Login: Online\nGame: Online'
check "icon in colour: endpoint 1 online" test "$("$tool" icon)" = colour
# xfce4-panel draws items at 22 pixels on its usual panel sizes, scaling the largest picture an
# item offers to that: offered none larger, it shows our 22-pixel drawing as it is.
# (Qt adds a 64-pixel one where there is none between 23 and 64: the 22-pixel one again.)
check "icon offered up to the panel's 22 pixels ($("$tool" icon-sizes))" \
  test "$("$tool" icon-sizes | tr ' ' '\n' | sort -nu | tr '\n' ' ')" = "16 22 "
panel_draws_22() {
  local w
  w=$(sni_item_window)
  [ -n "$w" ] && eval "$(xdotool getwindowgeometry --shell "$w")" &&
    import -window root "$work/panel.png" 2>/dev/null &&
    drawn_as "$work/panel.png" "$X" "$Y" "$WIDTH" "$HEIGHT" "$OMBRIVO_ROOT/resources/images/online-22.xpm"
}
for size in 28 24 48; do
  [ $size = 28 ] || xfconf-query -c xfce4-panel -p /panels/panel-1/size -s $size
  wait_until 5 panel_draws_22
  slot="${WIDTH:-?}x${HEIGHT:-?}, $(region_colours "$work/panel.png" "${X:-0}" "${Y:-0}" \
    "${WIDTH:-1}" "${HEIGHT:-1}") colours"
  check "a panel $size pixels high shows the 22-pixel drawing as it is, not scaled ($slot)" \
    panel_draws_22
done
xfconf-query -c xfce4-panel -p /panels/panel-1/size -s 28
sleep 0.5
check "the item's title" test "$("$tool" title)" = Ombrivo

expected=$(program_dbusmenu "${MENU_CAPTIONS[@]//_/__}")  # each "_" doubled, "&" as it is
menu=$("$tool" menu)
check "DBusMenu tree with the captions of server.ini" test "$menu" = "$expected"
[ "$menu" = "$expected" ] || diff <(echo "$expected") <(echo "$menu")

"$tool" click Refresh
wait_until 5 polls_are 2/2
check "Refresh through DBusMenu: one more connection each" polls_are 2/2

"$tool" click Hide
wait_until 5 hidden
check "Hide through DBusMenu hides the window" hidden

"$tool" activate 2 100
wait_until 5 polls_are 3/3
sleep 1
check "two Activate calls within the double-click time: one poll" polls_are 3/3
check "and the window stays hidden" hidden

t0=$(ms)
"$tool" activate 1 0
wait_until 5 viewable
t1=$(ms)
check "one Activate shows the window" viewable
check "after the double-click time ($((t1 - t0)) ms)" test $((t1 - t0)) -ge 380
check "and polls nothing" polls_are 3/3

# The host itself, used with the mouse: the item's icon is drawn in the panel's plugin window.
check "the host shows the item" test -n "$(sni_item_window)"
on_item() { on_sni_item; }
on_item
xdotool click --repeat 2 --delay 120 1
wait_until 5 polls_are 4/4
sleep 1
check "double click on the host's icon: one poll" polls_are 4/4
check "and the window stays shown" viewable
"$tool" click Hide
wait_until 5 hidden
on_item
xdotool click 1
wait_until 5 viewable
check "single click on the host's icon shows the window" viewable
check "and polls nothing" polls_are 4/4
# Right button: the host draws the exported menu itself (read_sni_host_menu), read out as the
# arrow keys go through it, down to Links and into it. GTK names an entry by its text with
# every "_" left out, even one that is drawn, so the names show the "&"s as drawn but cannot
# show the "_"s (the exported labels above do); an access key shows as the entry's key binding
# ("k;;" for k), which none may have.
host_menu() { sni_host_menu_shown; }
want=$(printf '%s|\n' "${MENU_CAPTIONS[0]//_/}" Show Hide Refresh "${MENU_CAPTIONS[1]//_/}" \
  "${MENU_CAPTIONS[2]//_/}")
# (GTK reports Links either itself or as its submenu, a nameless menu, opening: left out.)
focus=$work/focus
shown() { read_out "$focus" | grep -vx 'Links|'; }
# read_host_menu: opens the menu with a right click and goes through it, read out into $focus.
read_host_menu() {
  read_sni_host_menu "$focus" Down Down Down Down Down Right Down
  wait_until 3 test "$(shown)" = "$want"
}
read_host_menu
check "right click: the host shows the menu" host_menu
import -window root "$out/e2e-sni-menu.png" 2>/dev/null
xdotool key Escape Escape
check "the host's menu reads: $(shown | tr '\n' ' ')" test "$(shown)" = "$want"
[ "$(shown)" = "$want" ] || cat "$focus"
sleep 0.3

quit_by_menu
check "Quit through DBusMenu ends the program with status 0 (exit $rc)" test "$rc" -eq 0
check "Quit writes options.ini" test "$(cat "$work/options.ini")" = "[Options]
Timeout=300
Refresh=0
Transparent=1
Sound=1
Notify=1"
wait_until 5 test -z "$("$tool" item)"
check "the item has left the host" test -z "$("$tool" item)"

# --- run 2: timed polls every second go on while the About box is open ---------------------
# Both endpoints refuse at first (so neither is online by the refusal grace); endpoint 1 comes
# online with the box open.
listen_counting "$tool" 3 "$work/go" && listen_counting "$tool" 4 "$work/never" ||
  { echo "no listeners"; exit 1; }
printf '[Server]\nPort1=%s\nPort2=%s\n' "$(cat "$work/port3")" "$(cat "$work/port4")" >"$work/server.ini"
printf '[Options]\nTimeout=300\nRefresh=1\n' >"$work/options.ini"
run_app
wait_until 10 sh -c "'$tool' tooltip | grep -q 'Login: Offline'"
check "run 2: endpoint 1 offline in the tooltip" sh -c "'$tool' tooltip | grep -q 'Login: Offline'"
check "run 2 starts with endpoint 1 offline and a grey icon" test "$("$tool" icon)" = grey
"$tool" click About
about() { xdotool search --onlyvisible --name '^About$' 2>/dev/null | head -n 1; }
wait_until 5 test -n "$(about)"
check "About through DBusMenu opens its box" test -n "$(about)"
touch "$work/go"
wait_until 10 sh -c "'$tool' tooltip | grep -q 'Login: Online'"
check "with the box open a timed poll finds endpoint 1 online" \
  sh -c "'$tool' tooltip | grep -q 'Login: Online'"
check "and switches the icon to colour" test "$("$tool" icon)" = colour
check "the box is still open" test -n "$(about)"
import -window root "$out/e2e-sni-about.png" 2>/dev/null
quit_by_menu
check "Quit with the About box open: status 0 (exit $rc)" test "$rc" -eq 0
check "no error boxes or warnings of the program" sh -c "! grep -qi -E 'error|exception' '$work/ombrivo.log'"

echo "screenshots: $out/e2e-sni-menu.png $out/e2e-sni-about.png"
if [ $failures -gt 0 ]; then echo "--- program output:"; cat "$work/ombrivo.log"; fi
[ $failures -eq 0 ] && echo "Totals: all passed" || echo "Totals: $failures failed"
exit $((failures > 0))
