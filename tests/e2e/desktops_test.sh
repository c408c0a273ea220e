#!/usr/bin/env bash
# The real program on a whole desktop, headless: GNOME Shell 43 (X11) with its AppIndicator
# extension, or KDE Plasma 5.27. The item the host shows: its title, its icon offered at every
# size and drawn by the host as one of our drawings (not scaled), the captions of server.ini
# exported over DBusMenu exactly as written and drawn so (read from the shell on GNOME, over
# AT-SPI on Plasma); the host's own menu, opened with a right click on the icon, with Refresh,
# Hide, Show and Quit chosen in it; on Plasma also a double click (one poll) and a single click
# (the window shows) on the icon; on GNOME also a second copy with XDG_CURRENT_DESKTOP empty (the
# shell known by the watcher's process: its labels and its double click). Leaves
# build/e2e-DESKTOP-icon.png and build/e2e-DESKTOP-menu.png.
# usage: desktops_test.sh OMBRIVO TRAY_TOOL OUTPUT_DIR gnome|plasma
# Run only when asked (OMBRIVO_ALL_DESKTOPS=1, as scripts/test --all-desktops and CI set it);
# otherwise it says so and exits 77, which CTest reports as skipped.
set -u
ombrivo=$1 tool=$2 out=$3 desktop=$4
source "$(dirname "$0")/lib/all.sh"
if [ "${OMBRIVO_ALL_DESKTOPS:-}" != 1 ]; then
  echo "left out: the test on $desktop runs with scripts/test --all-desktops (or CI=true)"
  exit 77
fi
art="$OMBRIVO_ROOT/resources/images"
a11y=(/usr/bin/python3 "$OMBRIVO_ROOT/tests/e2e/a11y_tool.py")

app=
on_test_exit() {
  [ "$failures" -eq 0 ] && [ "$1" -eq 0 ] && return
  echo "--- program output:"
  cat "$work/ombrivo.log" 2>/dev/null
  desktop_report
}
case $desktop in
  gnome) begin_desktop_test --gnome ;;
  plasma) begin_desktop_test --plasma --a11y ;;
  *) echo "usage: desktops_test.sh OMBRIVO TRAY_TOOL OUTPUT_DIR gnome|plasma" >&2; exit 2 ;;
esac

listen_counting "$tool" 1 && listen_counting "$tool" 2 || { echo "no listeners"; exit 1; }

cp "$ombrivo" "$work/ombrivo"
captions_server_ini "$(cat "$work/port1")" "$(cat "$work/port2")" >"$work/server.ini"
printf '[Options]\nTimeout=300\nRefresh=0\n' >"$work/options.ini"
start_app SDL_AUDIODRIVER=dummy
has_item() { [ -n "$("$tool" item)" ]; }
wait_until 20 has_item
check "registered with $desktop's host as a StatusNotifierItem" has_item
wait_until 10 polls_are 1/1
check "first poll: one connection each" polls_are 1/1
# The status window of this copy.
window() { status_window --pid "$app"; }
wait_until 10 window
win=$(window)
viewable() { [ -n "$win" ] && xwininfo -id "$win" 2>/dev/null | grep -q IsViewable; }
hidden() { ! viewable; }

check "title: $("$tool" title)" test "$("$tool" title)" = Ombrivo
if [ $desktop = plasma ]; then
  # Plasma's System Tray names the item's button by its title, for screen readers too.
  tray_button() {
    "${a11y[@]}" tree plasmashell 2>/dev/null |
      grep -q '^ *push button|Ombrivo|'
  }
  wait_until 10 tray_button
  check "Plasma's tray shows the item as \"Ombrivo\"" tray_button
fi
check "icon offered at every size: $("$tool" icon-sizes)" \
  test "$("$tool" icon-sizes)" = "16 22 24 32 48 64"
if [ $desktop = gnome ]; then
  # GNOME Shell's AppIndicator extension takes out the first "_" before another character and
  # shows the rest as it is: one "_" in front of a caption that has such a "_".
  expected_menu=$(program_dbusmenu "_${MENU_CAPTIONS[0]}" "${MENU_CAPTIONS[1]}" \
    "_${MENU_CAPTIONS[2]}")
  exported="as GNOME Shell's extension reads them (a \"_\" in front where it would take one out)"
else
  expected_menu=$(program_dbusmenu "${MENU_CAPTIONS[@]//_/__}")
  exported="exactly as written (\"_\" doubled, \"&\" as it is)"
fi
menu=$("$tool" menu)
check "DBusMenu captions $exported" test "$menu" = "$expected_menu"
[ "$menu" = "$expected_menu" ] || diff <(echo "$expected_menu") <(echo "$menu")

# --- the icon as the host draws it: the online picture (endpoint 1 accepts) ---------------------
online_colours=$(drawing_colours "$art/online-16.xpm")
drawn_counts=" $(for s in 16 22 24 32 48 64; do drawing_pixels "$art/online-$s.xpm"; done | tr '\n' ' ')"
shot="$work/shot.png"
if [ $desktop = gnome ]; then
  item_box() { gnome_tray_item_box; }
else
  # Plasma's panel: the online picture's skin and outline colours are in no other icon there.
  # shellcheck disable=SC2086
  item_box() { plasma_tray_item_box "#F2C8A0" "#202020"; }
fi
has_box() { [ -n "$(item_box)" ]; }
wait_until 10 has_box
read -r bx by bw bh _ <<<"$(item_box)"
check "the host shows the icon (at $bx,$by, ${bw}x$bh), the online picture: $("$tool" icon)" \
  test -n "${bx:-}" -a "$("$tool" icon)" = colour
bx=${bx:-0} by=${by:-0} bw=${bw:-1} bh=${bh:-1}
# The picture lies within the button (GNOME) or is the coloured box (Plasma, up to 64 pixels).
if [ $desktop = plasma ]; then
  cx=$((bx + bw / 2)) cy=$((by + bh / 2))
  bx=$((cx - 32)) by=$((cy - 32)) bw=64 bh=64
  [ $by -lt 0 ] && by=0
fi
# shellcheck disable=SC2086
drawn_online() {
  import -window root "$shot"
  [ -n "$(colour_box "$shot" "$bx" "$by" "$bw" "$bh" $online_colours)" ]
}
wait_until 10 drawn_online
# shellcheck disable=SC2086
read -r _ _ iw ih pixels <<<"$(colour_box "$shot" "$bx" "$by" "$bw" "$bh" $online_colours)"
check "drawn as our ${iw:-?}-pixel drawing, not scaled ($pixels pixels; drawings: $drawn_counts)" \
  grep -q " ${pixels:-none} " <<<"$drawn_counts "
convert "$shot" -crop 200x64+$((bx + bw / 2 - 100))+$((by + bh / 2 - 32)) +repage \
  "$out/e2e-$desktop-icon.png"

# --- the host's menu, opened with a right click on the icon -------------------------------------
read -r ix iy iw ih _ <<<"$(item_box)"
on_item() { xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)); }
if [ $desktop = gnome ]; then
  menu_open() { gnome_tray_menu_open; }
else
  # plasmashell draws the item's menu in a popup window of its own.
  menu_open() {
    local w
    for w in $(xwininfo -root -children | awk '/"plasmashell"/ {print $1}'); do
      xwininfo -id "$w" | grep -q 'Override Redirect State: yes' &&
        xwininfo -id "$w" | grep -q 'Map State: IsViewable' &&
        [ "$(xwininfo -id "$w" | awk '/^  Height/ {print $2}')" -gt 100 ] && return 0
    done
    return 1
  }
fi
menu_closed() { ! menu_open; }
open_menu() {
  wait_until 5 menu_closed
  on_item
  click_until 3 menu_open
}
# choose CAPTION N: chooses the entry with that caption, the Nth (separators do not count).
choose() {
  open_menu || { echo "the host's menu did not open"; return 1; }
  if [ $desktop = gnome ]; then
    local x y w h
    read -r x y w h <<<"$(gnome_tray_menu_item_box "$1")"
    [ -n "${x:-}" ] || { echo "no entry $1 in the shell's menu"; return 1; }
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  else
    local i
    for ((i = 0; i < $2; i++)); do xdotool key Down; done
    xdotool key Return
  fi
}

if [ $desktop = plasma ]; then
  "${a11y[@]}" focus plasmashell 30 >"$work/focus" &
  pids+=("$!")
  wait_until 10 grep -q listening "$work/focus"
fi
open_menu
check "a right click on the icon opens the host's menu" menu_open
sleep 0.5
import -window root "$shot"
cp "$shot" "$out/e2e-$desktop-menu.png"
if [ $desktop = gnome ]; then
  drawn=$(gnome_tray_menu)
  want="${MENU_CAPTIONS[0]}|-|Show|Hide|-|Refresh|Links[${MENU_CAPTIONS[1]}|${MENU_CAPTIONS[2]}|-|"
  want+="Devo rur Uzozade]|-|Options|About|-|Quit"
  check "the shell draws the captions as written: $drawn" test "$drawn" = "$want"
else
  # plasmashell's menu is a Qt menu on the accessibility bus, read out as the arrow keys go
  # down to Links and into it. Qt names an entry by its text as drawn, so a "_" taken for an
  # access key would be missing; the key bindings say nothing here: plasmashell gives every
  # entry of the menu an access key of its own (Show reads "Alt+S", Refresh "Alt+e"). Right
  # opens the submenu with no entry chosen yet.
  read_out_keys "$work/focus" Down Down Down Down Down Right Down Down
  want=$(printf '%s\n' "${MENU_CAPTIONS[0]}" Show Hide Refresh Links "${MENU_CAPTIONS[@]:1}")
  names() { read_out "$work/focus" | sed 's/|[^|]*$//'; }
  wait_until 3 test "$(names)" = "$want"
  check "Plasma's menu reads the captions as written: $(names | tr '\n' '|')" \
    test "$(names)" = "$want"
  [ "$(names)" = "$want" ] || cat "$work/focus"
  xdotool key Escape
fi
xdotool key Escape
wait_until 5 menu_closed

choose Refresh 4
wait_until 5 polls_are 2/2
check "Refresh in the host's menu: one more connection each" polls_are 2/2
choose Hide 3
wait_until 5 hidden
check "Hide in the host's menu hides the window" hidden
check "  and polls nothing" polls_are 2/2
choose Show 2
wait_until 5 viewable
check "Show in the host's menu shows it" viewable

polled_since() { test "$(connections 1)" -gt "$1"; }
no_watcher() { ! bus_name_owned org.kde.StatusNotifierWatcher; }
# double_click_item WINDOW_TEST: a double click on the icon polls once, at once, and leaves the
# window as it is (WINDOW_TEST: viewable or hidden).
double_click_item() {
  local before after
  before=$(connections 1)
  on_item
  xdotool click --repeat 2 --delay 90 1
  wait_until 3 polled_since "$before"
  sleep 1
  after=$(connections 1)
  check "double click on the icon: one poll ($before -> $after)" test "$after" = $((before + 1))
  check "  the window stays as it was" "$1"
}

if [ $desktop = gnome ]; then
  # GNOME's AppIndicator extension opens its menu on a single click and sends nothing to the
  # item; a double click sends one Activate.
  wait_until 5 menu_closed
  on_item
  xdotool click 1
  wait_until 3 menu_open
  check "single click on the icon: the shell's menu opens" menu_open
  check "  the window stays shown" viewable
  check "  nothing is polled" polls_are 2/2
  xdotool key Escape
  wait_until 5 menu_closed
  double_click_item viewable
  choose Hide 3
  wait_until 5 hidden
  double_click_item hidden

  # Vanilla GNOME: the extension switched off under the program. Hidden to its tray, the window
  # comes back iconified, in the task bar; its own right click opens the tray menu.
  gsettings set org.gnome.shell enabled-extensions "['$GNOME_TEST_EXTENSION']"
  wait_until 10 no_watcher
  wait_until 5 iconic "$win"
  check "extension switched off: the hidden window is back, iconified" iconic "$win"
  check "  in the task bar" in_taskbar "$win"
  restore_window "$win"
  check "  restored from the task bar" normal "$win"
  check "  on top" on_top "$win"
  choose_from_window_menu "$win" 3
  wait_until 5 iconic "$win"
  check "  Hide in the menu opened on the window iconifies it" iconic "$win"
  restore_window "$win"
  gsettings set org.gnome.shell enabled-extensions \
    "['ubuntu-appindicators@ubuntu.com', '$GNOME_TEST_EXTENSION']"
  wait_until 20 has_item
  check "extension switched on again: the item is back" has_item
  wait_until 5 skips_taskbar "$win"
  check "  the task-bar entry goes" skips_taskbar "$win"
  wait_until 10 has_box
  read -r ix iy iw ih _ <<<"$(item_box)"
  double_click_item viewable
fi

if [ $desktop = plasma ]; then
  on_item
  xdotool click --repeat 2 --delay 120 1
  wait_until 5 polls_are 3/3
  sleep 1
  check "double click on the icon: one poll" polls_are 3/3
  check "  and the window stays as it was" viewable
  choose Hide 3
  wait_until 5 hidden
  on_item
  xdotool click 1
  wait_until 5 viewable
  check "single click on the icon shows the window" viewable
  check "  and polls nothing" polls_are 3/3

  # The shell (the host of the tray) ends under the program, kded5's watcher stays: no tray.
  stop_desktop_shell
  no_host() { ! sni_host_registered; }
  wait_until 10 no_host
  wait_until 5 in_taskbar "$win"
  check "plasmashell gone: the window gets a task-bar entry" in_taskbar "$win"
  on_window "$win"
  xdotool click --repeat 2 --delay 90 1
  wait_until 5 iconic "$win"
  check "  a double click on it iconifies it" iconic "$win"
  restore_window "$win"
  start_plasma_shell || exit 1
  wait_until 15 skips_taskbar "$win"
  check "plasmashell started again: the task-bar entry goes" skips_taskbar "$win"
  wait_until 15 has_box
  read -r ix iy iw ih _ <<<"$(item_box)"
  check "  the icon is back in its tray" test -n "${ix:-}"
  double_click_item viewable
fi
check "nothing printed" test ! -s "$work/ombrivo.log"

quit_app choose Quit 8
check "Quit in the host's menu ends the program (status $rc)" test "$rc" = 0
wait_until 5 sh -c "! '$tool' item | grep -q ."
check "and the item leaves the host" test -z "$("$tool" item)"

if [ $desktop = gnome ]; then
  # A session whose XDG_CURRENT_DESKTOP does not say GNOME (empty here): the shell's extension
  # is known by the process that owns the watcher, and read as such: its labels, its clicks.
  mkdir -p "$work/unnamed"
  cp "$ombrivo" "$work/server.ini" "$work/options.ini" "$work/unnamed/"
  before=$(connections 1)
  APP_DIR=$work/unnamed APP_LOG=$work/unnamed.log start_app SDL_AUDIODRIVER=dummy \
    XDG_CURRENT_DESKTOP=
  wait_until 20 has_item
  check "XDG_CURRENT_DESKTOP empty: registered with the shell's host" has_item
  wait_until 10 polled_since "$before"
  wait_until 10 window
  win=$(window)
  # The watcher's process is asked once the item is up: its answer changes the labels.
  wait_until 5 test "$("$tool" menu)" = "$expected_menu"
  check "  DBusMenu captions $exported" test "$("$tool" menu)" = "$expected_menu"
  wait_until 10 has_box
  read -r ix iy iw ih _ <<<"$(item_box)"
  double_click_item viewable
  quit_app choose Quit 8
  check "  Quit in the host's menu ends the program (status $rc)" test "$rc" = 0
  check "  nothing printed" test ! -s "$work/unnamed.log"
  wait_until 5 sh -c "! '$tool' item | grep -q ."
fi

if [ $desktop = gnome ]; then
  # Vanilla GNOME from the start (no tray at all), then the extension switched on under the
  # program: it gives icons like ours, which Qt then embeds by XEmbed, a tray of its own.
  gsettings set org.gnome.shell enabled-extensions "['$GNOME_TEST_EXTENSION']"
  wait_until 10 no_watcher
  mkdir -p "$work/vanilla"
  cp "$ombrivo" "$work/server.ini" "$work/options.ini" "$work/vanilla/"
  before=$(connections 1)
  APP_DIR=$work/vanilla APP_LOG=$work/vanilla.log start_app SDL_AUDIODRIVER=dummy
  wait_until 10 polled_since "$before"
  wait_until 10 window
  win=$(window)
  wait_until 5 in_taskbar "$win"
  check "vanilla GNOME: the window has a task-bar entry" in_taskbar "$win"
  on_window "$win"
  xdotool click --repeat 2 --delay 90 1
  wait_until 5 iconic "$win"
  check "  a double click on it iconifies it" iconic "$win"
  restore_window "$win"
  gsettings set org.gnome.shell enabled-extensions \
    "['ubuntu-appindicators@ubuntu.com', '$GNOME_TEST_EXTENSION']"
  wait_until 15 skips_taskbar "$win"
  check "the extension switched on: the icon is in its tray for XEmbed icons, the entry goes" \
    skips_taskbar "$win"
  wait_until 10 has_box
  read -r ix iy iw ih _ <<<"$(item_box)"
  on_window "$win"
  xdotool click --repeat 2 --delay 90 1
  wait_until 5 hidden
  check "  a double click on the window hides it to that tray" hidden
  on_item
  xdotool click 1
  wait_until 5 viewable
  check "  a click on the icon shows it" viewable
  quit_by_icon_menu() {
    on_item
    click_until 3 program_menu_shown
    for ((i = 0; i < 8; i++)); do xdotool key Down; done
    xdotool key Return
  }
  quit_app quit_by_icon_menu
  check "  Quit in the icon's menu ends the program (status $rc)" test "$rc" = 0
  check "  nothing printed" test ! -s "$work/vanilla.log"
fi
echo "screenshots: $out/e2e-$desktop-icon.png $out/e2e-$desktop-menu.png"
[ "$failures" -eq 0 ]
