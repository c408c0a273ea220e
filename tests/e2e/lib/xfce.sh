# xfce4-panel as a StatusNotifierItem host on a private session bus (session.sh), beside
# trayer's desktop: the program registers its tray icon with the panel, which draws it and
# its menu.

# start_sni_host needs a display (start_desktop first). It sets DBUS_SESSION_BUS_ADDRESS, HOME
# (a private folder holding the panel's settings) and SNI_PIDS; programs started afterwards
# register their tray icon with the panel as a StatusNotifierItem. stop_sni_host ends both.
# start_sni_host --a11y starts the accessibility bus before the panel, which then puts its
# objects on it (and so does its tray plugin's process, wrapper-2.0, with the menus it draws for
# items), and waits for its registry, so that the panel does not start them itself.
SNI_PIDS=()

start_sni_host() {
  new_session_home
  mkdir -p -m 700 "$HOME/.config/xfce4/xfconf/xfce-perchannel-xml"
  cat >"$HOME/.config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'XML'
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
  start_session_bus || return 1
  SNI_PIDS+=("$SESSION_BUS_PID")
  if [ "${1:-}" = --a11y ]; then
    { start_a11y_bus && wait_until "$DESKTOP_WAIT" a11y_registry_ready; } || return 1
  fi
  start_sni_panel
}

# start_sni_panel, stop_sni_panel: start_sni_host's panel alone, started again on the same
# session bus after stop_sni_panel has ended it (a panel that crashed and was restarted).
SNI_PANEL_PID=
start_sni_panel() {
  xfce4-panel --disable-wm-check >/dev/null 2>&1 &
  SNI_PANEL_PID=$!
  SNI_PIDS+=("$SNI_PANEL_PID")
  wait_until 30 bus_name_owned org.kde.StatusNotifierWatcher ||
    { log "xfce4-panel owns no StatusNotifierWatcher"; return 1; }
}
stop_sni_panel() {
  local i
  [ -n "$SNI_PANEL_PID" ] || return 0
  end_pids "$SNI_PANEL_PID"
  for i in "${!SNI_PIDS[@]}"; do [ "${SNI_PIDS[i]}" = "$SNI_PANEL_PID" ] && unset 'SNI_PIDS[i]'; done
  SNI_PIDS=("${SNI_PIDS[@]}")
  SNI_PANEL_PID=
  wait_until 10 sh -c '! gdbus call --session --dest org.freedesktop.DBus \
    --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner \
    org.kde.StatusNotifierWatcher | grep -q true'
}

stop_sni_host() {
  end_pids "${SNI_PIDS[@]}"
  SNI_PIDS=()
}

# The panel's view of the program's item, used with the mouse. sni_item_window: the window of
# the panel's tray plugin (wrapper-2.0) that draws the item's icon; on_sni_item puts the mouse on
# it. sni_host_menu_shown: a menu the host draws is open (a visible window 150 to 700 high).
sni_item_window() {
  xwininfo -root -tree | awk '/"wrapper-2.0": \("wrapper-2.0"/ {print $1}' | while read -r w; do
    xwininfo -id "$w" | grep -q IsViewable && echo "$w"; done | tail -n 1
}
on_sni_item() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$(sni_item_window)")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
}
sni_host_menu_shown() {
  xdotool search --onlyvisible --class . 2>/dev/null | while read -r w; do
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
    [ "${HEIGHT:-0}" -ge 150 ] && [ "${HEIGHT:-0}" -lt 700 ] && echo "$w"; done | grep -q .
}
# read_sni_host_menu FILE KEY...: opens the menu the host draws with a right click on the item
# and reads it out over AT-SPI (start_sni_host --a11y) into FILE as the keys go through it
# (read_out_keys). The host draws it as a GTK menu in the process of its tray plugin
# (wrapper-2.0), which puts it on the accessibility bus; the panel takes the plugin's objects
# into its own tree in some runs only, so the menu is read as the plugin's. The menu stays open.
read_sni_host_menu() {
  local file=$1 a11y=(/usr/bin/python3 "$OMBRIVO_ROOT/tests/e2e/a11y_tool.py")
  shift
  wait_until 10 "${a11y[@]}" tree wrapper-2.0
  "${a11y[@]}" focus wrapper-2.0 20 >"$file" &
  pids+=($!)
  wait_until 10 grep -q listening "$file"
  on_sni_item
  click_until 3 sni_host_menu_shown
  sleep 0.3
  read_out_keys "$file" "$@"
}
