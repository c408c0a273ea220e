# The desktop's notification service (org.freedesktop.Notifications) as the tests meet it: a
# real service on each desktop (xfce4-notifyd beside xfce4-panel, GNOME Shell's and Plasma's
# own), the notification traffic on the session bus recorded by tests/e2e/notify_tool.py, and
# what each service shows, read by its own means.

NOTIFY_TOOL=(/usr/bin/python3 "$OMBRIVO_ROOT/tests/e2e/notify_tool.py")
XFCE4_NOTIFYD=/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd

# notification_service_up: someone owns the service's name on the session bus.
notification_service_up() { bus_name_owned org.freedesktop.Notifications; }

# start_xfce4_notifyd: xfce4-notifyd on the session bus (start_sni_host's, whose HOME holds its
# settings), started by its path: bus activation could pick another desktop's service. Its
# notifications stay a minute (not its usual 10 s), without fading, so that a test can see and
# click them. Its PID goes into `pids`.
start_xfce4_notifyd() {
  local log=/dev/null
  [ -n "$DESKTOP_LOGS" ] && log="$DESKTOP_LOGS/xfce4-notifyd.log"
  cat >"$HOME/.config/xfce4/xfconf/xfce-perchannel-xml/xfce4-notifyd.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-notifyd" version="1.0">
  <property name="expire-timeout" type="int" value="60"/>
  <property name="do-fadeout" type="bool" value="false"/>
  <property name="do-slideout" type="bool" value="false"/>
</channel>
XML
  "$XFCE4_NOTIFYD" >>"$log" 2>&1 &
  pids+=($!)
  wait_until "$DESKTOP_WAIT" notification_service_up ||
    { log "xfce4-notifyd owns no org.freedesktop.Notifications"; return 1; }
}

# record_notifications FILE: the notification traffic of the session bus from now on, in FILE
# (notify_tool.py monitor); returns once it watches.
record_notifications() {
  "${NOTIFY_TOOL[@]}" monitor "$1" 600 >"$1.ready" 2>&1 &
  pids+=($!)
  wait_until 10 grep -q ready "$1.ready" || { log "notify_tool.py monitor: $(cat "$1.ready")"; return 1; }
}
# notify_calls FILE: the Notify calls recorded, one line each (notify_tool.py calls).
notify_calls() { "${NOTIFY_TOOL[@]}" calls "$1"; }
notify_count() { notify_calls "$1" | grep -c .; }
# notify_signals FILE: the service's signals recorded, "MEMBER ID ARG" a line.
notify_signals() { "${NOTIFY_TOOL[@]}" signals "$1"; }

# window_box WINDOW: "X Y W H" of an X window, nothing when it is not there (or too small to be
# a notification).
window_box() {
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /^  Width/ {w = $NF} /^  Height/ {h = $NF} END { if (w > 50 && h > 20) print x, y, w, h }'
}
# The notification windows xfce4-notifyd shows: their ids, one a line.
xfce_notification_windows() {
  local w
  for w in $(xdotool search --onlyvisible --classname xfce4-notifyd 2>/dev/null); do
    [ -n "$(window_box "$w")" ] && echo "$w"
  done
}

# gnome_notifications SOURCE: the notifications GNOME Shell's message list holds from the
# source SOURCE (the app name), "title/body" each (the body's lines joined by "|"), "," between
# them.
gnome_notifications() {
  gnome_eval "Main.messageTray.getSources().filter(s => s.title === '$1')
    .map(s => s.notifications.map(n => n.title + '/' +
      n.bannerBodyText.split(String.fromCharCode(10)).join('|'))
    .join(',')).join(',')" | tr -d '"'
}
# gnome_banner_box: "X Y W H" of the notification banner GNOME Shell shows; nothing without one.
gnome_banner_box() {
  gnome_eval 'const b = Main.messageTray._banner; b && b.mapped ?
    [...b.get_transformed_position(), ...b.get_transformed_size()].map(Math.round).join(" ") : ""' |
    tr -d '"'
}

# plasma_popups_stay: plasmashell (start_plasma_desktop's) started again with its notification
# popups kept for a minute instead of 5 s, so that a test can see and click them.
plasma_popups_stay() {
  printf '[Notifications]\nPopupTimeout=60000\n' >"$HOME/.config/plasmanotifyrc"
  stop_desktop_shell
  start_plasma_shell
}

# plasma_notification_popups: the ids of the notification popups plasmashell shows (its
# windows of type notification), one a line.
plasma_notification_popups() {
  local w
  for w in $(xdotool search --onlyvisible --classname plasmashell 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_NOTIFICATION &&
      echo "$w"
  done
}
