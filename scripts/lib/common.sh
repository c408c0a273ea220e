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

# --- whole desktops: GNOME Shell 43 (X11) with the AppIndicator extension, KDE Plasma 5.27 ------
# (GNOME's AppIndicator extension draws tray icons at opacity 240 by default; the test session
# draws them opaque, so that a test can compare their pixels.)
# start_gnome_desktop and start_plasma_desktop start Xvfb, a private session (HOME, session
# bus) and the desktop's own parts on it, each waited for until it does what the tests need
# and started again (three tries) when it does not; on failure desktop_report says why.
# stop_desktop ends them all. DESKTOP_SHELL_PID is the shell (gnome-shell or plasmashell),
# which draws the tray items. Both desktops take some 5 s to come up, more on their very first
# start on a machine (caches).
GNOME_TEST_EXTENSION=ombrivo-test@ombrivo.example

# gnome_eval JS: what org.gnome.Shell.Eval gives for JS (our test extension turns it on);
# fails when it answers nothing or the script fails.
gnome_eval() {
  local r
  r=$(gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Eval "$1" 2>/dev/null) || return 1
  case $r in "(true, '"*) r=${r#"(true, '"}; echo "${r%"')"}" ;; *) return 1 ;; esac
}

# The shell is up: it owns the StatusNotifierWatcher (the AppIndicator extension), answers
# Eval, has finished starting and shows no overview (which would take the clicks).
gnome_ready() {
  alive "$DESKTOP_SHELL_PID" && bus_name_owned org.kde.StatusNotifierWatcher &&
    sni_host_registered || return 1
  [ "$(gnome_eval 'Main.layoutManager._startingUp')" = false ] || return 1
  gnome_eval 'Main.overview.hide()' >/dev/null
  [ "$(gnome_eval 'Main.overview.visible')" = false ]
}

start_gnome_shell() {
  LIBGL_ALWAYS_SOFTWARE=1 gnome-shell --x11 --replace --sm-disable \
    >>"$DESKTOP_LOGS/gnome-shell.log" 2>&1 &
  DESKTOP_SHELL_PID=$!
  await_part "$DESKTOP_SHELL_PID" gnome-shell gnome_ready || { DESKTOP_SHELL_PID=; return 1; }
  DESKTOP_WM_PID=$DESKTOP_SHELL_PID
}

# gnome-shell needs a system bus (its login-manager code dies without one): an empty private
# one that allows everything.
start_system_bus() {
  local bus
  cat >"$HOME/system-bus.conf" <<XML
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$XDG_RUNTIME_DIR/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <allow user="*"/>
  </policy>
</busconfig>
XML
  bus=$(dbus-daemon --config-file="$HOME/system-bus.conf" --fork --print-address=1 \
    --print-pid=1) || { log "the system bus did not start"; return 1; }
  export DBUS_SYSTEM_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
  DESKTOP_PIDS+=("$(sed -n 2p <<<"$bus")")
}

start_gnome_desktop() {
  DESKTOP_LOGS=$(mktemp -d "${TMPDIR:-/tmp}/ombrivo-desktop.XXXXXX")
  retry 3 start_xvfb +extension GLX || { desktop_report; return 1; }
  new_session_home
  start_system_bus || { desktop_report; return 1; }
  start_session_bus || { desktop_report; return 1; }
  DESKTOP_PIDS+=("$SESSION_BUS_PID")
  export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome XDG_SESSION_TYPE=x11
  local ext="$HOME/.local/share/gnome-shell/extensions/$GNOME_TEST_EXTENSION"
  mkdir -p "$ext"
  cp "$OMBRIVO_ROOT"/tests/e2e/gnome-extension/* "$ext/"
  gsettings set org.gnome.shell enabled-extensions \
    "['ubuntu-appindicators@ubuntu.com', '$GNOME_TEST_EXTENSION']" &&
    gsettings set org.gnome.shell disable-extension-version-validation true &&
    gsettings set org.gnome.shell welcome-dialog-last-shown-version '999' &&
    gsettings set org.gnome.desktop.interface enable-animations false &&
    gsettings set org.gnome.desktop.screensaver lock-enabled false &&
    gsettings set org.gnome.desktop.session idle-delay 0 &&
    gsettings set org.gnome.desktop.notifications show-banners false &&
    gsettings set org.gnome.shell.extensions.appindicator icon-opacity 255 ||
    { log "gsettings could not set up the GNOME session"; desktop_report; return 1; }
  retry 3 start_gnome_shell && return 0
  desktop_report
  return 1
}

# plasmashell is up once its System Tray has registered as the StatusNotifierHost with the
# watcher (kded5's) and it shows its panel.
plasma_ready() {
  alive "$DESKTOP_SHELL_PID" && bus_name_owned org.kde.StatusNotifierWatcher &&
    sni_host_registered &&
    xdotool search --classname plasmashell >/dev/null 2>&1
}

# kded5 is up once it is on the bus; its StatusNotifierWatcher module is loaded when the
# shell's System Tray asks for it.
KDED_PID=
kded_ready() { alive "$KDED_PID" && bus_name_owned org.kde.kded5; }

# KWin is up once the window it announces itself with exists (KWin publishes no work area
# before a panel asks for a strut).
kwin_ready() {
  local w
  alive "$DESKTOP_WM_PID" || return 1
  w=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
  [ -n "$w" ] && xprop -id "$w" _NET_WM_NAME 2>/dev/null | grep -q KWin
}

start_plasma_parts() {
  KWIN_COMPOSE=N kwin_x11 --replace >>"$DESKTOP_LOGS/kwin.log" 2>&1 &
  DESKTOP_WM_PID=$!
  await_part "$DESKTOP_WM_PID" kwin_x11 kwin_ready || { DESKTOP_WM_PID=; return 1; }
  kded5 >>"$DESKTOP_LOGS/kded5.log" 2>&1 &
  KDED_PID=$!
  await_part "$KDED_PID" kded5 kded_ready || return 1
  start_plasma_shell
}

# start_plasma_shell: plasmashell (the panel and its System Tray, the StatusNotifierHost) on the
# running KWin and kded5; also again after stop_desktop_shell (a shell that crashed).
start_plasma_shell() {
  env ${PLASMA_A11Y:+QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1} plasmashell --no-respawn \
    >>"$DESKTOP_LOGS/plasmashell.log" 2>&1 &
  DESKTOP_SHELL_PID=$!
  await_part "$DESKTOP_SHELL_PID" plasmashell plasma_ready || { DESKTOP_SHELL_PID=; return 1; }
}
stop_desktop_shell() {
  [ -n "$DESKTOP_SHELL_PID" ] && stop_desktop_part "$DESKTOP_SHELL_PID"
  DESKTOP_SHELL_PID=
}

# start_plasma_desktop [--a11y]: with --a11y the accessibility bus is started first and
# plasmashell puts its objects on it (the menus it draws for tray items among them).
PLASMA_A11Y=
start_plasma_desktop() {
  PLASMA_A11Y=
  DESKTOP_LOGS=$(mktemp -d "${TMPDIR:-/tmp}/ombrivo-desktop.XXXXXX")
  retry 3 start_xvfb || { desktop_report; return 1; }
  new_session_home
  start_session_bus || { desktop_report; return 1; }
  DESKTOP_PIDS+=("$SESSION_BUS_PID")
  if [ "${1:-}" = --a11y ]; then
    PLASMA_A11Y=1
    start_a11y_bus || { desktop_report; return 1; }
  fi
  export KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 XDG_CURRENT_DESKTOP=KDE \
    XDG_SESSION_DESKTOP=KDE XDG_SESSION_TYPE=x11
  printf '[Daemon]\nAutolock=false\nLockOnResume=false\n' >"$HOME/.config/kscreenlockerrc"
  printf '[KSplash]\nEngine=none\nTheme=None\n' >"$HOME/.config/ksplashrc"
  local i pid
  for i in 1 2 3; do
    start_plasma_parts && return 0
    [ $i -lt 3 ] && log "Plasma on $DISPLAY not complete: starting its parts again ($((i + 1)) of 3)"
    # Everything after the session bus goes.
    for ((pid = ${#DESKTOP_PIDS[@]} - 1; pid >= 2; pid--)); do
      stop_desktop_part "${DESKTOP_PIDS[pid]}"
    done
    DESKTOP_WM_PID= DESKTOP_SHELL_PID=
  done
  desktop_report
  return 1
}

# --- the accessibility bus (AT-SPI), as a screen reader's session has it ------------------------
# start_a11y_bus needs a session bus (start_sni_host, start_gnome_desktop, start_plasma_desktop
# or start_session_bus). Programs started afterwards with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# (Qt) or by themselves (GTK) put their objects on it, where tests/e2e/a11y_tool.py reads them.
A11Y_PID=
a11y_bus_ready() {
  alive "$A11Y_PID" && gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.a11y.Bus.GetAddress 2>/dev/null | grep -q unix
}
start_a11y_bus() {
  local log=/dev/null
  [ -n "$DESKTOP_LOGS" ] && log="$DESKTOP_LOGS/at-spi.log"
  /usr/libexec/at-spi-bus-launcher --launch-immediately >>"$log" 2>&1 &
  A11Y_PID=$!
  wait_until "$DESKTOP_WAIT" a11y_bus_ready || { log "the accessibility bus did not start"; return 1; }
}
# The registry of the accessibility bus answers (it is started on demand, by the first program
# that asks for it).
a11y_registry_ready() {
  local address
  address=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.a11y.Bus.GetAddress 2>/dev/null | sed -n "s/^('\(.*\)',)\$/\1/p")
  [ -n "$address" ] && gdbus call --address "$address" --dest org.a11y.atspi.Registry \
    --object-path /org/a11y/atspi/registry --method org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1
}
stop_a11y_bus() {
  [ -n "$A11Y_PID" ] && end_pids "$A11Y_PID"
  A11Y_PID=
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

# --- the program's item on GNOME's and Plasma's own trays -------------------------------------

# gnome_tray_item_box: "X Y W H" of the program's button in GNOME's top bar (the AppIndicator
# extension's, found over Eval); nothing while there is none.
gnome_tray_item_box() {
  gnome_eval 'Object.keys(Main.panel.statusArea).filter(k => k.includes("appindicator"))
    .map(k => Main.panel.statusArea[k]).filter(a => a.visible).map(a => {
      const [x, y] = a.get_transformed_position(); const [w, h] = a.get_transformed_size();
      return [x, y, w, h].map(Math.round).join(" "); })[0] || ""' | tr -d '"'
}

# gnome_tray_menu: the captions of the menu the shell shows for the program's button, "|"
# between them, "-" for a separator, a submenu's in "[...]" after its own.
gnome_tray_menu() {
  gnome_eval 'const caption = i =>
      i instanceof imports.ui.popupMenu.PopupSeparatorMenuItem ? "-" : i.label.text;
    Object.keys(Main.panel.statusArea).filter(k => k.includes("appindicator"))
    .map(k => Main.panel.statusArea[k].menu._getMenuItems().map(i => caption(i) +
      (i.menu && i.menu._getMenuItems ? "[" + i.menu._getMenuItems().map(caption).join("|") +
       "]" : "")).join("|"))[0] || ""' | tr -d '"'
}

# gnome_tray_menu_open: whether that menu is open.
gnome_tray_menu_open() {
  [ "$(gnome_eval 'Object.keys(Main.panel.statusArea).filter(k => k.includes("appindicator"))
    .some(k => Main.panel.statusArea[k].menu.isOpen)')" = true ]
}

# gnome_tray_menu_item_box CAPTION: "X Y W H" of that menu entry while the menu is open.
gnome_tray_menu_item_box() {
  local caption=${1//\\/\\\\}
  caption=${caption//\"/\\\"}
  gnome_eval "Object.keys(Main.panel.statusArea).filter(k => k.includes(\"appindicator\"))
    .map(k => Main.panel.statusArea[k].menu._getMenuItems()
      .filter(i => i.label && i.label.text === \"$caption\").map(i => {
        const [x, y] = i.get_transformed_position(); const [w, h] = i.get_transformed_size();
        return [x, y, w, h].map(Math.round).join(\" \"); })[0]).filter(b => b)[0] || \"\"" |
    tr -d '"'
}

# plasma_tray_item_box COLOUR...: "X Y W H COUNT" of the pixels of those colours in Plasma's
# bottom panel (its last 44 rows), from a screenshot; nothing when none is there.
plasma_tray_item_box() {
  local shot
  shot=$(mktemp --suffix=.png)
  import -window root "$shot" 2>/dev/null
  colour_box "$shot" 0 724 1024 44 "$@"
  rm -f "$shot"
}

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

# read_out FILE: the entries of a menu read out into FILE by `a11y_tool.py focus`, one
# "name|key binding" a line, without the menus themselves (which a host may focus, nameless,
# as they open). read_out_keys FILE KEY...: presses each KEY (an xdotool key name) in the open
# menu, the next once another entry has been read out (2 s at most: a key that moves to no
# named entry reads none).
read_out() { sed '1d; /^|/d' "$1"; }
read_out_keys() {
  local file=$1 key entries
  shift
  for key in "$@"; do
    entries=$(read_out "$file" | wc -l)
    xdotool key "$key"
    wait_until 2 test "$(read_out "$file" | wc -l)" -gt "$entries"
  done
}
