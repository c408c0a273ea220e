# Shared by scripts/run, scripts/test and the desktop tests. Source it; it defines package
# lists and functions only (and the failure count of `check`).

OMBRIVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

BUILD_PACKAGES=(qt6-base-dev cmake ninja-build g++ pkg-config libxcb1-dev libxcb-sync-dev libsdl2-dev)
DESKTOP_PACKAGES=(xvfb openbox trayer xdotool x11-utils fonts-dejavu-core
  imagemagick dbus-daemon dbus-bin xfce4-panel xfconf)
SOUND_PACKAGES=(pulseaudio pulseaudio-utils)

log() { printf '== %s\n' "$*" >&2; }

# A check of the desktop tests: prints PASS or FAIL with the description and counts the
# failures in `failures`.
failures=0
check() {  # check DESCRIPTION command...
  local what=$1
  shift
  if "$@"; then echo "PASS   : $what"; else echo "FAIL!  : $what"; failures=$((failures + 1)); fi
}

# The program's font is needed wherever it runs; xrdb sets a desktop's scaling in the tests;
# the Wayland test runs Weston with XWayland.
BUILD_PACKAGES+=(fonts-dejavu-core)
DESKTOP_PACKAGES+=(x11-xserver-utils)
WAYLAND_PACKAGES=(weston xwayland qt6-wayland)
# The release test checks the desktop entries and starts the autostart entry with GLib's launcher.
RELEASE_PACKAGES=(desktop-file-utils libglib2.0-bin)
# scripts/package: dpkg-shlibdeps finds the package's dependencies, dpkg-buildflags its
# hardening flags. Its test checks the package with lintian and appstreamcli.
PACKAGE_PACKAGES=(dpkg-dev)
RELEASE_PACKAGES+=("${PACKAGE_PACKAGES[@]}" lintian appstream man-db)

# Installs whichever of the named Debian packages are missing.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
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

# --- a virtual desktop: Xvfb, openbox, trayer -------------------------------------------------
# start_desktop sets DISPLAY and DESKTOP_PIDS (and DESKTOP_LOGS, the folder of the parts'
# output); stop_desktop ends what start_desktop started. Each part is waited for until it does
# what the tests need of it, and started again (a bounded number of times) when it does not;
# on failure desktop_report prints what is needed to see why. A loaded machine, or caches that
# are built on the very first start after installation, can make any part slow.
# The stop functions also work under `set -e` (a stopped process's wait status is no error).
DESKTOP_PIDS=()
DESKTOP_LOGS=
DESKTOP_WM_PID=
DESKTOP_TRAY_PID=
DESKTOP_WAIT=${DESKTOP_WAIT:-30}  # seconds each part may take to come up

wait_until() {  # wait_until SECONDS command...
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.1
  done
}

alive() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }

# The work area of the first desktop as "X Y WIDTH HEIGHT"; nothing while there is none.
work_area() {
  xprop -root _NET_WORKAREA 2>/dev/null |
    sed -n 's/^_NET_WORKAREA(CARDINAL) = \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\).*/\1 \2 \3 \4/p'
}

# The window manager is up once it has announced itself and published the work area.
wm_ready() {
  alive "$DESKTOP_WM_PID" && xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
    [ -n "$(work_area)" ]
}

# The tray host is up once its panel exists and the window manager has taken its strut off the
# work area (a full-width trayer at the bottom, 24 pixels high).
tray_ready() {
  local area
  alive "$DESKTOP_TRAY_PID" && alive "$DESKTOP_WM_PID" || return 1
  xwininfo -root -tree 2>/dev/null | grep -q '"panel"' || return 1
  area=$(work_area)
  [ "${area##* }" = 744 ]
}

# Stops one process of DESKTOP_PIDS and forgets it.
stop_desktop_part() {
  local pid=$1 i
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  for i in "${!DESKTOP_PIDS[@]}"; do
    [ "${DESKTOP_PIDS[i]}" = "$pid" ] && unset 'DESKTOP_PIDS[i]'
  done
  DESKTOP_PIDS=("${DESKTOP_PIDS[@]}")
}

start_xvfb() {
  local fifo n= pid
  fifo="$DESKTOP_LOGS/displayfd"
  rm -f "$fifo"
  mkfifo "$fifo"
  # -noreset: the server keeps its root window's properties (work area, resources such as
  # Xft.dpi) when its last client disconnects, so a part that goes away cannot wipe them.
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" \
    >>"$DESKTOP_LOGS/xvfb.log" 2>&1 &
  pid=$!
  DESKTOP_PIDS+=($pid)
  read -r -t "$DESKTOP_WAIT" n <"$fifo" || n=
  rm -f "$fifo"
  if [ -z "$n" ]; then
    log "Xvfb gave no display number within $DESKTOP_WAIT s"
    stop_desktop_part "$pid"
    return 1
  fi
  export DISPLAY=":$n"
  wait_until "$DESKTOP_WAIT" xdpyinfo && return 0
  log "display $DISPLAY does not answer"
  stop_desktop_part "$pid"
  return 1
}

# await_part PID NAME READY: counts the desktop part PID in, then waits until the command READY
# succeeds. Otherwise it says why (not ready in time, or ended), ends the part and fails.
await_part() {
  local pid=$1 name=$2 ready=$3
  DESKTOP_PIDS+=($pid)
  wait_until "$DESKTOP_WAIT" "$ready" && return 0
  if alive "$pid"; then log "$name not ready within $DESKTOP_WAIT s"; else
    wait "$pid" 2>/dev/null
    log "$name ended (status $?)"
  fi
  stop_desktop_part "$pid"
  return 1
}

start_wm() {
  openbox --sm-disable >>"$DESKTOP_LOGS/openbox.log" 2>&1 &
  DESKTOP_WM_PID=$!
  await_part "$DESKTOP_WM_PID" openbox wm_ready || { DESKTOP_WM_PID=; return 1; }
}

start_tray() {
  trayer --edge bottom --align right --SetPartialStrut true --SetDockType true --height 24 \
    >>"$DESKTOP_LOGS/trayer.log" 2>&1 &
  DESKTOP_TRAY_PID=$!
  await_part "$DESKTOP_TRAY_PID" trayer tray_ready || { DESKTOP_TRAY_PID=; return 1; }
}

# end_pids PID...: ends the given processes of ours by their PIDs, the last started first, and
# waits for each.
end_pids() {
  local i pids=("$@")
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  return 0
}

# begin_test [REPORT]: the frame of a test script. Makes the scratch folder `work` and the list
# `pids` of processes to end; at the exit ends them (the last started first), the sound server
# and the desktop, and removes `work`. A script that ends before it has set finished=1 says so
# and runs the function REPORT first. A signal or a closed output still runs the clean-up.
begin_test() {
  TEST_REPORT=${1:-}
  work=$(mktemp -d) pids=() finished=
  trap end_test EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap '' PIPE
}
end_test() {
  local rc=$?
  if [ -z "$finished" ]; then
    echo "FAIL!  : the test ended early (status $rc)"
    [ -z "$TEST_REPORT" ] || "$TEST_REPORT"
  fi
  end_pids "${pids[@]}"
  stop_sound
  stop_desktop
  rm -rf "$work"
}

# retry TRIES command...: runs the command until it succeeds, at most TRIES times.
retry() {
  local tries=$1 i
  shift
  for ((i = 1; i <= tries; i++)); do
    "$@" && return 0
    [ "$i" -lt "$tries" ] && log "$1: trying again ($((i + 1)) of $tries)"
  done
  return 1
}

# start_desktop [--no-tray]: Xvfb, openbox and (unless --no-tray) trayer. Returns non-zero,
# after printing desktop_report, when a part does not come up; stop_desktop then cleans up.
start_desktop() {
  DESKTOP_LOGS=$(mktemp -d "${TMPDIR:-/tmp}/ombrivo-desktop.XXXXXX")
  retry 3 start_xvfb || { desktop_report; return 1; }
  # A window manager that dies takes the tray host's strut with it: start both again.
  local i
  for i in 1 2 3; do
    if retry 3 start_wm; then
      [ "${1:-}" = --no-tray ] && return 0
      retry 3 start_tray && wm_ready && return 0
    fi
    log "desktop on $DISPLAY not complete: starting the window manager and tray host again"
    [ -n "$DESKTOP_TRAY_PID" ] && stop_desktop_part "$DESKTOP_TRAY_PID"
    [ -n "$DESKTOP_WM_PID" ] && stop_desktop_part "$DESKTOP_WM_PID"
    DESKTOP_TRAY_PID= DESKTOP_WM_PID=
  done
  desktop_report
  return 1
}

# desktop_report [WINDOW]: the state of the virtual desktop (and of one window), for failures.
desktop_report() {
  local name pid f
  echo "--- virtual desktop on ${DISPLAY:-(none)}"
  for name in wm tray; do
    case $name in wm) pid=$DESKTOP_WM_PID ;; tray) pid=$DESKTOP_TRAY_PID ;; esac
    if [ -z "$pid" ]; then echo "$name: not running"; elif alive "$pid"; then
      echo "$name: pid $pid running"; else echo "$name: pid $pid has ended"; fi
  done
  xprop -root _NET_SUPPORTING_WM_CHECK _NET_WORKAREA _NET_CLIENT_LIST _NET_ACTIVE_WINDOW 2>&1
  echo "--- windows"
  xwininfo -root -tree 2>&1 | grep -v '^ *$' | head -n 40
  if [ -n "${1:-}" ]; then
    echo "--- window $1"
    xwininfo -id "$1" 2>&1 | grep -E 'Absolute|Width|Height|Map State'
    xprop -id "$1" 2>&1 | grep -E '^(_NET_WM|WM_NAME|WM_CLASS|WM_STATE|WM_HINTS|WM_NORMAL)'
  fi
  for f in "${DESKTOP_LOGS:-/nonexistent}"/*.log; do
    [ -s "$f" ] || continue
    echo "--- $(basename "$f")"
    tail -n 30 "$f"
  done
}

stop_desktop() {
  local i
  for ((i = ${#DESKTOP_PIDS[@]} - 1; i >= 0; i--)); do
    kill "${DESKTOP_PIDS[i]}" 2>/dev/null || true
    wait "${DESKTOP_PIDS[i]}" 2>/dev/null || true
  done
  DESKTOP_PIDS=()
  DESKTOP_WM_PID= DESKTOP_TRAY_PID=
  if [ -n "$DESKTOP_LOGS" ]; then rm -rf "$DESKTOP_LOGS"; fi
  DESKTOP_LOGS=
}

# two_monitors: the virtual desktop's screen as two RandR monitors side by side, "left" and
# "right", the right one primary (a laptop beside a bigger screen); programs started afterwards
# see two screens. one_monitor makes it one again. Needs the -noreset of start_xvfb.
two_monitors() {
  local w h
  read -r w h < <(xdpyinfo | sed -n 's/^ *dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p')
  xrandr --setmonitor left "$((w / 2))/135x$h/203+0+0" none >/dev/null &&
    xrandr --setmonitor '*right' "$((w / 2))/135x$h/203+$((w / 2))+0" none >/dev/null &&
    xrandr --listmonitors | grep -q '\*right'
}
one_monitor() {
  xrandr --delmonitor left >/dev/null 2>&1
  xrandr --delmonitor right >/dev/null 2>&1
  return 0
}

# --- a sound server with a null sink -----------------------------------------------------------
# start_sound sets XDG_RUNTIME_DIR, PULSE_SINK_NAME and SOUND_PID; stop_sound ends it.
SOUND_PID=
start_sound() {
  local home
  home=$(mktemp -d)
  chmod 700 "$home"
  mkdir -m 700 "$home/run"
  export HOME="$home" XDG_RUNTIME_DIR="$home/run" PULSE_SINK_NAME=ombrivo_sink
  pulseaudio -D --exit-idle-time=-1 -n --system=false \
    --load="module-null-sink sink_name=$PULSE_SINK_NAME" \
    --load=module-native-protocol-unix >/dev/null 2>&1 || { log "pulseaudio did not start"; return 1; }
  wait_until 10 test -s "$XDG_RUNTIME_DIR/pulse/pid" || return 1
  SOUND_PID=$(cat "$XDG_RUNTIME_DIR/pulse/pid")
  wait_until 10 pactl info
}

stop_sound() {
  [ -n "$SOUND_PID" ] || return 0
  kill "$SOUND_PID" 2>/dev/null || true
  local i
  for i in $(seq 50); do kill -0 "$SOUND_PID" 2>/dev/null || break; sleep 0.1; done
  SOUND_PID=
}

# --- a StatusNotifierItem host: xfce4-panel's Status Tray on a private session bus -------------
# start_sni_host needs a display (start_desktop first). It sets DBUS_SESSION_BUS_ADDRESS, HOME
# (a private folder holding the panel's settings) and SNI_PIDS; programs started afterwards
# register their tray icon with the panel as a StatusNotifierItem. stop_sni_host ends both.
SNI_PIDS=()
SNI_PACKAGES=(xfce4-panel xfconf dbus-daemon dbus-bin libglib2.0-bin)

start_sni_host() {
  local home bus
  home=$(mktemp -d)
  chmod 700 "$home"
  mkdir -p -m 700 "$home/run" "$home/.config/xfce4/xfconf/xfce-perchannel-xml"
  cat >"$home/.config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=10;x=0;y=0"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="length" type="uint" value="100"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
  export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/.config"
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) ||
    { log "dbus-daemon did not start"; return 1; }
  export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
  SNI_PIDS+=("$(sed -n 2p <<<"$bus")")
  xfce4-panel --disable-wm-check >/dev/null 2>&1 &
  SNI_PIDS+=($!)
  wait_until 30 sh -c 'gdbus call --session --dest org.freedesktop.DBus \
      --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner \
      org.kde.StatusNotifierWatcher | grep -q true' ||
    { log "xfce4-panel owns no StatusNotifierWatcher"; return 1; }
}

stop_sni_host() {
  local i
  for ((i = ${#SNI_PIDS[@]} - 1; i >= 0; i--)); do
    kill "${SNI_PIDS[i]}" 2>/dev/null || true
    wait "${SNI_PIDS[i]}" 2>/dev/null || true
  done
  SNI_PIDS=()
}

# --- the program on an X desktop --------------------------------------------------------------
# status_window: the id of the program's status window (named "Ombrivo", 120x46), or nothing.
status_window() {
  local w
  for w in $(xdotool search --name '^Ombrivo$' 2>/dev/null); do
    xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 120x46' && { echo "$w"; return 0; }
  done
  return 1
}

# xembed_icon: the id of the program's icon window in trayer's panel, or nothing.
xembed_icon() {
  local panel
  panel=$(xwininfo -root -tree 2>/dev/null | awk '/"panel"/ {print $1; exit}')
  [ -n "$panel" ] && xwininfo -tree -id "$panel" 2>/dev/null | awk '/"ombrivo"/ {print $1; exit}'
}

# test_scratch: a folder of the test's own in `work` and an empty list `pids` for the processes it
# starts; when the script exits, those are ended, the StatusNotifierItem host and the desktop
# stopped and the folder removed.
test_scratch() {
  work=$(mktemp -d)
  pids=()
  trap 'end_pids "${pids[@]}"; stop_sni_host; stop_desktop; rm -rf "$work"' EXIT
}
