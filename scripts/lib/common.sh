# Shared by scripts/run, scripts/test and the desktop tests. Source it; it defines package
# lists and functions only (and the failure count of `check`).

OMBRIVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

BUILD_PACKAGES=(qt6-base-dev cmake ninja-build g++ pkg-config libxcb1-dev libxcb-sync-dev libsdl2-dev)
DESKTOP_PACKAGES=(xvfb openbox trayer xdotool x11-utils fonts-dejavu-core
  imagemagick dbus-daemon dbus-bin xfce4-panel xfconf)
SOUND_PACKAGES=(pulseaudio pulseaudio-utils)

log() { printf '== %s\n' "$*" >&2; }

# The program's font is needed wherever it runs; xrdb sets a desktop's scaling in the tests;
# the Wayland test runs Weston with XWayland.
BUILD_PACKAGES+=(fonts-dejavu-core)
DESKTOP_PACKAGES+=(x11-xserver-utils)
WAYLAND_PACKAGES=(weston xwayland qt6-wayland)
# The release test checks the desktop entries and starts the autostart entry with GLib's launcher.
RELEASE_PACKAGES=(desktop-file-utils libglib2.0-bin)
# scripts/package: dpkg-shlibdeps finds the package's dependencies (CPack runs `file` on each
# file to find the programs and libraries among them), dpkg-buildflags its hardening flags. Its
# test checks the package with lintian and appstreamcli.
PACKAGE_PACKAGES=(dpkg-dev file)
RELEASE_PACKAGES+=("${PACKAGE_PACKAGES[@]}" lintian appstream man-db)
# xfce4-panel as a StatusNotifierItem host, on a private session bus.
SNI_PACKAGES=(xfce4-panel xfconf dbus-daemon dbus-bin libglib2.0-bin)
# The whole desktops: GNOME Shell 43 with the AppIndicator extension, KDE Plasma 5.27.
GNOME_PACKAGES=(gnome-shell gnome-shell-extension-appindicator gnome-shell-extension-prefs
  dbus-daemon dbus-bin libglib2.0-bin dconf-service dconf-gsettings-backend)
PLASMA_PACKAGES=(plasma-workspace plasma-desktop kwin-x11 dbus-daemon dbus-bin libglib2.0-bin)
# Screen readers: the accessibility bus and the Python client that reads it.
A11Y_PACKAGES=(at-spi2-core python3-pyatspi dbus-daemon dbus-bin)

# Installs whichever of the named Debian packages are missing. A package counts as installed
# only when dpkg says so in full: one that was removed leaves an entry ("deinstall ok
# config-files") that `dpkg -s` still answers for.
package_installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    package_installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  # Another installation under way (a second checkout's test run) is waited for.
  local lock=(-o DPkg::Lock::Timeout=600)
  "${sudo[@]}" apt-get "${lock[@]}" update -qq </dev/null
  "${sudo[@]}" apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
  local dir=$1
  shift
  cmake -S "$OMBRIVO_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}

# --- the program in a test's folder, and loopback servers for it ----------------------------------
# start_app [ENV...]: the program copied into APP_DIR (default: $work) runs there, with those
# changes to its environment (as env takes them: NAME=VALUE, -u NAME), its output appended to
# APP_LOG (default: APP_DIR/ombrivo.log); sets app, its PID (ended at the test's end). The
# command app_cmd (none by default) runs the program, as env or unshare would: it must end by
# executing its arguments, so that app is the program's PID.
app_cmd=()
start_app() {
  local dir=${APP_DIR:-$work}
  (cd "$dir" && exec env "$@" ${app_cmd[@]+"${app_cmd[@]}"} ./ombrivo \
    >>"${APP_LOG:-$dir/ombrivo.log}" 2>&1) &
  app=$!
  pids+=("$app")
}
# await_status_window [SECONDS]: waits for the program's status window (15 s); sets win, empty
# when none came.
await_status_window() {
  wait_until "${1:-15}" status_window
  win=$(status_window)
}
# quit_app COMMAND...: runs the command that quits the program and gives it 10 s to end (then
# ends it); sets rc, its exit status.
quit_app() {
  "$@"
  wait_until 10 sh -c "! kill -0 $app 2>/dev/null"
  kill -0 "$app" 2>/dev/null && kill "$app"
  wait "$app"
  rc=$?
}

# listen_counting TRAY_TOOL N [GOFILE]: a loopback server that counts the connections it takes
# (tray_tool listen): its port in $work/portN, the count in $work/countN; with GOFILE it refuses
# them until GOFILE exists (and removes GOFILE once it listens).
listen_counting() {
  rm -f "$work/port$2"
  "$1" listen 240 "$work/port$2" "$work/count$2" ${3:+"$3"} &
  pids+=($!)
  wait_until 10 test -s "$work/port$2"
}
connections() { cat "$work/count$1" 2>/dev/null; }
# polls_are A/B: servers 1 and 2 have seen A and B connections.
polls_are() { test "$(connections 1)/$(connections 2)" = "$1"; }

# refused_port E2E_TOOL: a port of 127.0.0.1 that refuses every connection, bound for the rest
# of the test so that nothing else can take it; sets refused, its number.
refused_port() {
  "$1" serve 0 /dev/null refuse >"$work/refused.port" &
  pids+=($!)
  wait_until 5 test -s "$work/refused.port" && refused=$(cat "$work/refused.port")
}

# --- the program on an X desktop, its icon in an XEmbed tray (trayer) used with the mouse -------
# status_window [--all] [--mapped] [--pid PID]: the id of the program's status window (named
# "Ombrivo", 120x46: not Qt's 1x1 client leader of the same name), or with --all the ids of
# every such window, one a line; fails when there is none. With --mapped only windows that are
# mapped count, with --pid only those of that process.
status_window() {
  local w all= search=()
  while [ $# -gt 0 ]; do
    case $1 in
      --all) all=1 ;;
      --mapped) search+=(--onlyvisible) ;;
      --pid) search+=(--pid "$2"); shift ;;
    esac
    shift
  done
  local found=
  for w in $(xdotool search "${search[@]}" --name '^Ombrivo$' 2>/dev/null); do
    xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 120x46' || continue
    echo "$w"
    found=1
    [ -n "$all" ] || return 0
  done
  [ -n "$found" ]
}

# The task bar's view of a window W: in_taskbar (managed, in _NET_CLIENT_LIST, and without
# _NET_WM_STATE_SKIP_TASKBAR), iconic (WM_STATE Iconic, still managed), withdrawn (unmapped and
# not managed), normal (WM_STATE Normal and viewable), on_top (_NET_WM_STATE_ABOVE).
managed() { xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -qi "$(printf '0x%x' "$1")\b"; }
in_taskbar() {
  managed "$1" && ! xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q SKIP_TASKBAR
}
skips_taskbar() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q SKIP_TASKBAR; }
on_top() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE; }
iconic() { managed "$1" && xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }
normal() {
  xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Normal' &&
    xwininfo -id "$1" 2>/dev/null | grep -q IsViewable
}
withdrawn() { ! managed "$1" && xwininfo -id "$1" 2>/dev/null | grep -q IsUnMapped; }

# xembed_icon: the id of the program's icon window in trayer's panel, or nothing.
xembed_icon() {
  local panel
  panel=$(xwininfo -root -tree 2>/dev/null | awk '/"panel"/ {print $1; exit}')
  [ -n "$panel" ] && xwininfo -tree -id "$panel" 2>/dev/null | awk '/"ombrivo"/ {print $1; exit}'
}

# program_menu_shown: the program's menu is open (a viewable window of the program that the
# window manager does not manage, at least 100 pixels high: not a tooltip).
program_menu_shown() {
  local w info
  for w in $(xwininfo -root -children | awk '/"ombrivo"/ {print $1}'); do
    info=$(xwininfo -id "$w" 2>/dev/null)
    grep -q 'Override Redirect State: yes' <<<"$info" && grep -q 'Map State: IsViewable' <<<"$info" &&
      [ "$(sed -n 's/^ *Height: *//p' <<<"$info")" -ge 100 ] && return 0
  done
  return 1
}

# click_until BUTTON READY: clicks BUTTON where the mouse is until the command READY succeeds
# (within 2 s of a click), three clicks at most. Now and then a click on a tray icon opens
# nothing, the more often the sooner it follows the last menu's close; a user clicks again,
# and so does this.
click_until() {
  local i
  for i in 1 2 3; do
    xdotool click "$1"
    wait_until 2 "$2" && return 0
  done
  return 1
}

# open_tray_menu ICON: opens the tray menu with a right click on the icon's window ICON.
program_menu_closed() { ! program_menu_shown; }
open_tray_menu() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  open_menu_at $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) "tray menu"
}
# open_menu_at X Y WHAT: a right click there until a menu of the program is open.
open_menu_at() {
  wait_until 5 program_menu_closed
  xdotool mousemove "$1" "$2"
  click_until 3 program_menu_shown && return 0
  echo "$3 did not open"
  return 1
}

# choose_from_tray_menu ICON N: opens the tray menu and chooses its Nth command (separators do
# not count: 1 is the server's title, 4 Refresh, 6 Options, 8 Quit) with the arrow keys.
choose_from_tray_menu() { choose_from_program_menu open_tray_menu "$@"; }
# choose_from_program_menu OPEN WINDOW N: the same with the menu that the function OPEN opens
# on WINDOW.
choose_from_program_menu() {
  local i
  "$1" "$2" || return 1
  for ((i = 0; i < $3; i++)); do xdotool key Down; done
  xdotool key Return
}

# --- the program's status window with no tray: its own menu, the task bar ---------------------
# on_window WIN: the mouse on the window's picture, clear of a panel along the bottom that it
# may overlap. open_window_menu WIN opens the tray menu with a right click there;
# choose_from_window_menu WIN N chooses its Nth command (as choose_from_tray_menu counts).
window_point() {  # "X Y" of that place
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo $((X + 60)) $((Y + 18))
}
on_window() { xdotool mousemove $(window_point "$1"); }
open_window_menu() { open_menu_at $(window_point "$1") "the menu on the window"; }
choose_from_window_menu() { choose_from_program_menu open_window_menu "$@"; }
# restore_window WIN: opens an iconified window as a task bar does (_NET_ACTIVE_WINDOW).
restore_window() { xdotool windowactivate "$1" 2>/dev/null; wait_until 5 normal "$1"; }

# program_dbusmenu TITLE LINK1 LINK2: the program's menu as `tray_tool menu` prints it, with
# the three captions from server.ini as DBusMenu should carry them.
program_dbusmenu() {
  local e='|standard|icon' s='|separator|'
  printf '%s\n' "$1$e" "$s" "Show$e" "Hide$e" "$s" "Refresh$e" "Links$e" "  $2$e" "  $3$e" "  $s" \
    "  Devo rur Uzozade$e" "$s" "Options$e" "About$e" "$s" "Quit$e"
}

# begin_portable_test OMBRIVO: begin_test for a test of the program without a display: a copy
# of OMBRIVO in the portable folder $work/dir, and no display in the environment.
begin_portable_test() {
  unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
  begin_test
  mkdir "$work/dir"
  cp "$1" "$work/dir/ombrivo"
}

# The captions of the menu tests: a title and two link names written with "&", "&&", "_" and
# "__", which a menu could take for access keys or escapes. Each host is to show them exactly
# as written, with no access key. captions_server_ini PORT1 PORT2 prints a server.ini with
# them (Title, LName1, LName2) and those ports.
MENU_CAPTIONS=('R&D && Co_1' 'Tom & Jerry & Co' 'A_B __init__')
captions_server_ini() {
  printf '[Server]\nTitle=%s\nPort1=%s\nPort2=%s\nLName1=%s\nLName2=%s\n' \
    "${MENU_CAPTIONS[0]}" "$1" "$2" "${MENU_CAPTIONS[1]}" "${MENU_CAPTIONS[2]}"
}
