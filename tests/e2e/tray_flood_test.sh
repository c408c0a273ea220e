#!/usr/bin/env bash
# The real program's tray item flooded with menu calls on its session bus, while a real host
# (xfce4-panel) shows it: two callers at 2,000 calls a second each for 20 s, GetLayout of the
# whole menu and GetGroupProperties in turn, one with 200 ids a call, the other with 5,000 (more
# than a call may ask for: refused). The window stays and the timed polls go on
# meanwhile, the memory the program takes stays within bounds, and once the flood has ended the
# item's connection answers a Ping at once, the host opens the menu on a right click and the
# menu's Hide hides the window, and Quit through the menu ends the program.
# usage: tray_flood_test.sh OMBRIVO TRAY_TOOL
set -u
ombrivo=$1 tool=$2
source "$(dirname "$0")/lib/all.sh"

app=
on_test_exit() {
  [ "$failures" -eq 0 ] && [ "$1" -eq 0 ] && return
  echo "--- program output:"
  cat "$work/ombrivo.log" 2>/dev/null
}
begin_desktop_test --sni

listen_counting "$tool" 1 && listen_counting "$tool" 2 || { echo "no listeners"; exit 1; }
printf '[Server]\nPort1=%s\nPort2=%s\n' "$(cat "$work/port1")" "$(cat "$work/port2")" \
  >"$work/server.ini"
printf '[Options]\nTimeout=300\nRefresh=1\n' >"$work/options.ini"
cp "$ombrivo" "$work/ombrivo"
start_app
wait_until 15 test -n "$("$tool" item)"
await_status_window
check "the item is registered with the host" test -n "$("$tool" item)"
viewable() { [ -n "$win" ] && xwininfo -id "$win" 2>/dev/null | grep -q IsViewable; }
memory() { awk -v key="$1:" '$1 == key {print $2}' "/proc/$app/status"; }  # kB
wait_until 5 test "$(connections 1)" -ge 1
rss0=$(memory VmRSS) polls0=$(connections 1)

"$tool" flood 20 2000 200 >"$work/flood1" 2>&1 &
flood1=$!
"$tool" flood 20 2000 5000 >"$work/flood2" 2>&1 &
flood2=$!
pids+=("$flood1" "$flood2")
sleep 10
check "10 s into the flood the window is still shown" viewable
wait "$flood1" "$flood2"
read -r _ sent1 _ answered1 _ errors1 <"$work/flood1"
read -r _ sent2 _ answered2 _ errors2 <"$work/flood2"
log "flood: $(cat "$work/flood1") / $(cat "$work/flood2")"
polls=$(($(connections 1) - polls0))
check "the callers sent their calls (${sent1:-?} and ${sent2:-?} in 20 s)" \
  test "${sent1:-0}" -ge 30000 -a "${sent2:-0}" -ge 30000
check "every call of 200 ids answered (${answered1:-?}), none with an error (${errors1:-?})" \
  test "${answered1:-0}" -eq "$sent1" -a "${errors1:-1}" -eq 0
check "every call of 5,000 ids answered (${answered2:-?}), half of them refused (${errors2:-?})" \
  test "${answered2:-0}" -eq "$sent2" -a "${errors2:-0}" -eq $(((sent2 + 1) / 2))
check "the timed polls went on: $polls in those 20 s" test "$polls" -ge 15
check "the window is still shown" viewable
grown=$(($(memory VmHWM) - rss0))
check "memory: $((rss0 / 1024)) MB before, at most $((grown / 1024)) MB more" test "$grown" -lt 32768

ping=$("$tool" ping 1000)
check "a Ping is answered at once ($ping ms)" test "$ping" != none
check "the menu reads as before" test "$("$tool" menu | head -n 3 | cut -d'|' -f1 | tr '\n' ' ')" \
  = "localhost  Show "

# The host, used with the mouse: a right click opens the menu it draws from the item's, and its
# Hide (the third entry from the top: the title, Show, Hide) hides the window.
on_sni_item
click_until 3 sni_host_menu_shown
check "the host opens the menu on a right click" sni_host_menu_shown
sleep 0.3
xdotool key Down Down Down Return
wait_until 5 sh -c "! xwininfo -id $win | grep -q IsViewable"
check "and its Hide hides the window" sh -c "! xwininfo -id $win | grep -q IsViewable"

quit_app "$tool" click Quit
check "Quit through the menu ends the program with status 0 (exit $rc)" test "$rc" -eq 0
check "nothing printed" test ! -s "$work/ombrivo.log"
[ $failures -eq 0 ] && echo "Totals: all passed" || echo "Totals: $failures failed"
exit $((failures > 0))
