# Shared by scripts/run, scripts/test and the desktop tests. Source it; it defines functions only.

OMBRIVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

BUILD_PACKAGES=(qt6-base-dev cmake ninja-build g++ pkg-config libxcb1-dev libsdl2-dev)
DESKTOP_PACKAGES=(xvfb openbox trayer xdotool x11-utils fonts-dejavu-core imagemagick
  dbus-daemon dbus-bin xfce4-panel xfconf)
SOUND_PACKAGES=(pulseaudio pulseaudio-utils)

log() { printf '== %s\n' "$*" >&2; }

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
  "${sudo[@]}" apt-get update -qq </dev/null
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
  local dir=$1
  shift
  cmake -S "$OMBRIVO_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}

# --- a virtual desktop: Xvfb, openbox, trayer -------------------------------------------------
# start_desktop sets DISPLAY and DESKTOP_PIDS; stop_desktop ends what start_desktop started.
# The stop functions also work under `set -e` (a stopped process's wait status is no error).
DESKTOP_PIDS=()

wait_until() {  # wait_until SECONDS command...
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.1
  done
}

start_desktop() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  DESKTOP_PIDS+=($!)
  local n
  read -r -t 20 n <"$fifo" || { rm -f "$fifo"; log "Xvfb did not start"; return 1; }
  rm -f "$fifo"
  export DISPLAY=":$n"
  wait_until 20 xdpyinfo || { log "display $DISPLAY does not answer"; return 1; }
  openbox --sm-disable >/dev/null 2>&1 &
  DESKTOP_PIDS+=($!)
  wait_until 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window' ||
    { log "openbox did not start"; return 1; }
  # trayer sometimes comes up without setting its strut when it starts right after the
  # window manager; start it again then.
  local try
  for try in 1 2 3; do
    trayer --edge bottom --align right --SetPartialStrut true --SetDockType true \
      --height 24 >/dev/null 2>&1 &
    DESKTOP_PIDS+=($!)
    wait_until 8 sh -c 'xprop -root _NET_WORKAREA | grep -q "0, 0, 1024, 744"' && return 0
    kill "${DESKTOP_PIDS[-1]}" 2>/dev/null || true
    wait "${DESKTOP_PIDS[-1]}" 2>/dev/null || true
    unset 'DESKTOP_PIDS[-1]'
  done
  log "trayer did not start (tray tests may fail)"
}

stop_desktop() {
  local i
  for ((i = ${#DESKTOP_PIDS[@]} - 1; i >= 0; i--)); do
    kill "${DESKTOP_PIDS[i]}" 2>/dev/null || true
    wait "${DESKTOP_PIDS[i]}" 2>/dev/null || true
  done
  DESKTOP_PIDS=()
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
