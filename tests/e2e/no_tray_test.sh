#!/usr/bin/env bash
# The real program on a desktop without a tray (Xvfb and openbox), driven with xdotool: the
# status window keeps its task-bar entry, a right click on it opens the tray menu, and a double
# click, "Hide" and minimising iconify it; the task bar's activation brings it back. Then tray
# hosts come and go under the running program, and the rules follow each way: trayer (an XEmbed
# tray), and in a second run xfce4-panel (a StatusNotifierItem host) stopped and started again.
# Nothing is printed either way. Leaves build/e2e-no-tray-window.png (the window on a desktop
# without a tray) and build/e2e-no-tray-menu.png (the tray menu opened on the window).
# usage: no_tray_test.sh OMBRIVO TRAY_TOOL OUTPUT_DIR
set -u
ombrivo=$1 tool=$2 out=$3
source "$(dirname "$0")/lib/all.sh"

app=
on_test_exit() {
  [ "$failures" -eq 0 ] && [ "$1" -eq 0 ] && return
  echo "--- program output:"
  cat "$work"/*.log 2>/dev/null
  desktop_report "${win:-}"
}
begin_desktop_test --no-tray

listen_counting "$tool" 1 && listen_counting "$tool" 2 || { echo "no listeners"; exit 1; }

# run_app NAME: the program in a folder of its own, with a private runtime folder (so that Qt
# has nothing to say about it); sets app and win.
run_app() {
  mkdir -p -m 700 "$work/$1/run"
  cp "$ombrivo" "$work/$1/ombrivo"
  printf '[Server]\nPort1=%s\nPort2=%s\n' "$(cat "$work/port1")" "$(cat "$work/port2")" \
    >"$work/$1/server.ini"
  printf '[Options]\nTimeout=300\nRefresh=0\n' >"$work/$1/options.ini"
  APP_DIR=$work/$1 APP_LOG=$work/$1.log start_app XDG_RUNTIME_DIR="$work/$1/run" SDL_AUDIODRIVER=dummy
  await_status_window
}
double_click_window() { on_window "$win"; xdotool click --repeat 2 --delay 80 1; }
restore() { restore_window "$win"; }

# --- no tray at all ------------------------------------------------------------------------------
run_app xembed
wait_until 10 polls_are 1/1
check "first poll: one connection each" polls_are 1/1
# The window's state is set once it is shown (without a tray: on top, in the task bar).
wait_until 5 on_top "$win"
check "no tray: the window keeps its task-bar entry (managed, no SKIP_TASKBAR)" in_taskbar "$win"
check "  and stays on top" on_top "$win"
import -window root "$work/shot.png" &&
  convert "$work/shot.png" -crop 320x140+704+628 +repage "$out/e2e-no-tray-window.png"
open_window_menu "$win"
check "a right click on the window opens the tray menu" program_menu_shown
sleep 0.3
import -window root "$work/shot.png" &&
  convert "$work/shot.png" -crop 420x360+604+408 +repage "$out/e2e-no-tray-menu.png"
xdotool key Escape
choose_from_window_menu "$win" 4
wait_until 5 polls_are 2/2
check "  its Refresh polls once" polls_are 2/2
double_click_window
wait_until 5 iconic "$win"
check "a double click on the window iconifies it (WM_STATE Iconic, still managed)" iconic "$win"
check "  in the task bar" in_taskbar "$win"
check "  and polls nothing" polls_are 2/2
restore
check "the task bar's activation (_NET_ACTIVE_WINDOW) brings it back" normal "$win"
choose_from_window_menu "$win" 3
wait_until 5 iconic "$win"
check "Hide in the window's menu iconifies it" iconic "$win"
restore
xdotool windowminimize "$win"
wait_until 5 iconic "$win"
sleep 0.5
check "minimised, it stays iconified, in the task bar" iconic "$win"
restore
check "  and comes back" normal "$win"

# --- an XEmbed tray comes and goes ---------------------------------------------------------------
start_tray || exit 1
wait_until 10 test -n "$(xembed_icon)"
check "trayer started: the icon is embedded" test -n "$(xembed_icon)"
wait_until 5 skips_taskbar "$win"
check "  the task-bar entry goes" skips_taskbar "$win"
check "  the window stays on top" on_top "$win"
on_window "$win"
xdotool click 3
sleep 1
check "  a right click on the window opens nothing" program_menu_closed
double_click_window
wait_until 5 withdrawn "$win"
check "  a double click hides it to the tray (withdrawn)" withdrawn "$win"
icon=$(xembed_icon)
eval "$(xdotool getwindowgeometry --shell "$icon" | sed 's/^/ICON_/')"
xdotool mousemove $((ICON_X + ICON_WIDTH / 2)) $((ICON_Y + ICON_HEIGHT / 2)) click 1
wait_until 5 normal "$win"
check "  a click on the icon shows it" normal "$win"
wait_until 5 skips_taskbar "$win"
check "  still out of the task bar" skips_taskbar "$win"
double_click_window
wait_until 5 withdrawn "$win"
stop_tray
wait_until 5 iconic "$win"
check "trayer stopped while the window was hidden to it: back, iconified" iconic "$win"
check "  in the task bar" in_taskbar "$win"
restore
check "  and restored from there" normal "$win"
double_click_window
wait_until 5 iconic "$win"
check "  a double click iconifies it again" iconic "$win"
restore
check "  and polls nothing" polls_are 2/2
quit_app choose_from_window_menu "$win" 8
check "Quit in the window's menu ends the program (status $rc)" test "$rc" = 0
check "nothing printed" test ! -s "$work/xembed.log"

# --- a StatusNotifierItem host stopped and started again -------------------------------------------
start_sni_host || exit 1
has_item() { [ -n "$("$tool" item)" ]; }
run_app sni
wait_until 15 has_item
check "xfce4-panel: registered as a StatusNotifierItem" has_item
wait_until 5 skips_taskbar "$win"
check "  no task-bar entry" skips_taskbar "$win"
stop_sni_panel
wait_until 5 in_taskbar "$win"
check "the panel stopped: the window gets its task-bar entry back" in_taskbar "$win"
check "  and stays on top" on_top "$win"
double_click_window
wait_until 5 iconic "$win"
check "  a double click iconifies it" iconic "$win"
restore
start_sni_panel || exit 1
wait_until 15 has_item
check "the panel started again: the item is back" has_item
wait_until 5 skips_taskbar "$win"
check "  the task-bar entry goes" skips_taskbar "$win"
double_click_window
wait_until 5 withdrawn "$win"
check "  a double click hides it to the tray" withdrawn "$win"
"$tool" activate 1 0
wait_until 5 normal "$win"
check "  the item's Activate shows it" normal "$win"
quit_app "$tool" click Quit
check "Quit through the item's menu ends the program (status $rc)" test "$rc" = 0
check "nothing printed" test ! -s "$work/sni.log"

echo "screenshots: $out/e2e-no-tray-window.png $out/e2e-no-tray-menu.png"
[ "$failures" -eq 0 ]
