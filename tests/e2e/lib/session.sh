# A private desktop session for the tests: its own HOME and D-Bus session bus, and what
# that bus says (a name owned, a StatusNotifierItem host registered with the watcher).

# new_session_home makes a private HOME (0700, with run/ and .config/) and points HOME,
# XDG_RUNTIME_DIR and XDG_CONFIG_HOME at it; start_session_bus then starts a session bus there,
# sets DBUS_SESSION_BUS_ADDRESS and puts the bus daemon's PID in SESSION_BUS_PID.
SESSION_BUS_PID=
new_session_home() {
  local home
  home=$(mktemp -d)
  SESSION_HOMES+=("$home")
  chmod 700 "$home"
  mkdir -p -m 700 "$home/run" "$home/.config"
  export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/.config"
}

start_session_bus() {
  local bus
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) ||
    { log "dbus-daemon did not start"; return 1; }
  export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
  SESSION_BUS_PID=$(sed -n 2p <<<"$bus")
}

# bus_name_owned NAME: someone owns NAME on the session bus.
bus_name_owned() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

# A StatusNotifierItem host is registered with the watcher: Qt registers its tray icon there
# as a StatusNotifierItem from now on.
sni_host_registered() {
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
    IsStatusNotifierHostRegistered 2>/dev/null | grep -q true
}
