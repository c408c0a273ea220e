# The accessibility bus (AT-SPI) as a screen reader's session has it, and menus read out over
# it by tests/e2e/a11y_tool.py.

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
