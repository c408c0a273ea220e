#!/usr/bin/env bash
# The real program's desktop notifications, shown by a real notification service: xfce4-notifyd
# beside xfce4-panel (xfce), GNOME Shell's own (gnome: X11, with the AppIndicator extension) or
# Plasma's own (plasma), read by the service's own means: the notification traffic on the
# session bus, and on GNOME the shell's message list. None at the first poll, one when endpoint 1
# comes online (the server's title, the endpoints' names, both lines, the program's picture, the
# hints), replaced rather than added at the next change, and the default action (a click on the
# notification, on Xfce its button) showing the hidden window; none with Notify=0; none from
# --check; on Xfce, in German under LANG=de_DE.UTF-8. With "hang", a service that takes the
# call and never answers holds nothing: the polls go on and SIGTERM ends the program at once.
# Leaves build/e2e-notify-DESKTOP.png (and build/e2e-notify-xfce-de.png).
# usage: notify_test.sh OMBRIVO TRAY_TOOL OUTPUT_DIR xfce|gnome|plasma|hang
# gnome and plasma run only when asked (OMBRIVO_ALL_DESKTOPS=1, as scripts/test --all-desktops
# and CI set it); otherwise they say so and exit 77, which CTest reports as skipped.
set -u
ombrivo=$1 tool=$2 out=$3 desktop=$4
source "$(dirname "$0")/lib/all.sh"
case $desktop in
  gnome | plasma)
    if [ "${OMBRIVO_ALL_DESKTOPS:-}" != 1 ]; then
      echo "left out: the test on $desktop runs with scripts/test --all-desktops (or CI=true)"
      exit 77
    fi
    ;;
  xfce | hang) ;;
  *) echo "usage: notify_test.sh OMBRIVO TRAY_TOOL OUTPUT_DIR xfce|gnome|plasma|hang" >&2; exit 2 ;;
esac

if [ $desktop = xfce ] && [ ! -x "$XFCE4_NOTIFYD" ]; then
  skip "xfce4-notifyd is not installed (NOTIFY_PACKAGES in scripts/lib/common.sh)"
  checks_status
  exit
fi

app=
on_test_exit() {
  [ "$failures" -eq 0 ] && [ "$1" -eq 0 ] && return
  echo "--- program output:"
  cat "$work/app/ombrivo.log" 2>/dev/null
  echo "--- notification traffic:"
  cat "$work/traffic" 2>/dev/null
  desktop_report
}
case $desktop in
  xfce) begin_desktop_test --sni; start_xfce4_notifyd || exit 1 ;;
  gnome)
    begin_desktop_test --gnome
    # The test desktop shows no banners; this test looks at them.
    gsettings set org.gnome.desktop.notifications show-banners true
    ;;
  plasma)
    begin_desktop_test --plasma
    plasma_popups_stay || exit 1
    ;;
  hang)
    begin_desktop_test
    new_session_home
    start_session_bus || exit 1
    pids+=("$SESSION_BUS_PID")
    "${NOTIFY_TOOL[@]}" hang 300 >"$work/hang" 2>&1 &
    pids+=($!)
    wait_until 10 grep -q ready "$work/hang"
    ;;
esac
wait_until 20 notification_service_up
check "the $desktop notification service owns org.freedesktop.Notifications" notification_service_up
record_notifications "$work/traffic" || exit 1

# Endpoint 1 comes and goes as $work/state1 says; endpoint 2 accepts, and counts the polls.
"${NOTIFY_TOOL[@]}" endpoint "$work/port1" "$work/state1" 300 &
pids+=($!)
echo up >"$work/state1"
listen_counting "$tool" 2 && wait_until 10 test -s "$work/port1" || { echo "no endpoints"; exit 1; }

mkdir "$work/app"
cp "$ombrivo" "$work/app/ombrivo"
cp "$OMBRIVO_ROOT/resources/online.wav" "$work/app/"  # the chime plays (SDL's dummy driver)
printf '[Server]\nTitle=Sky Realm\nIP1=127.0.0.1\nIP2=127.0.0.1\nPort1=%s\nPort2=%s\nName1=Gate\nName2=World\n' \
  "$(cat "$work/port1")" "$(cat "$work/port2")" >"$work/app/server.ini"
printf '[Options]\nTimeout=300\nRefresh=1\n' >"$work/app/options.ini"
export APP_DIR=$work/app

polls() { connections 2; }
polled_since() { test "$(polls)" -ge $(($1 + ${2:-1})); }
# Endpoint 1 goes down and is seen offline: the refusal grace takes three polls.
endpoint_down() {
  local before
  before=$(polls)
  echo down >"$work/state1"
  wait_until 15 polled_since "$before" 4
}
endpoint_up() { echo up >"$work/state1"; }
calls() { notify_count "$work/traffic"; }
call() { notify_calls "$work/traffic" | sed -n "$1p"; }

start() {
  local before
  before=$(polls)
  start_app SDL_AUDIODRIVER=dummy
  wait_until 15 polled_since "$before"
}

# --- a service that never answers ---------------------------------------------------------------
if [ $desktop = hang ]; then
  start
  endpoint_down
  endpoint_up
  wait_until 10 grep -q GetCapabilities "$work/hang"
  check "the change to online: the service is asked (and never answers)" \
    grep -q GetCapabilities "$work/hang"
  before=$(polls)
  sleep 5
  check "  the polls go on meanwhile (endpoint 2: $before, then $(polls) connections)" \
    polled_since "$before" 4
  ended_at=$(ms)
  kill -TERM "$app"
  wait_until 5 sh -c "! kill -0 $app 2>/dev/null"
  took=$(($(ms) - ended_at))
  wait "$app"
  rc=$?
  check "  SIGTERM ends the program at once ($took ms, status $rc)" test "$took" -lt 1500 -a "$rc" = 0
  check "  and it wrote options.ini" grep -qx 'Notify=1' "$work/app/options.ini"
  check "nothing printed" test ! -s "$work/app/ombrivo.log"
  [ "$failures" -eq 0 ]
  exit
fi

# --- a notification service of the desktop ------------------------------------------------------
start
win=$(status_window --pid "$app")
viewable() { [ -n "$win" ] && xwininfo -id "$win" 2>/dev/null | grep -q IsViewable; }
hidden() { ! viewable; }
before=$(polls)
wait_until 5 polled_since "$before" 2
check "endpoint 1 online at the first poll: no notification" test "$(calls)" -eq 0
endpoint_down
check "  nor when it goes offline" test "$(calls)" -eq 0
endpoint_up
wait_until 10 test "$(calls)" -ge 1
first=$(call 1)
check "when it comes online: one notification ($(calls))" test "$(calls)" -eq 1
echo "  $first"
id1=$(sed -n 's/^replaces=0 id=\([0-9]*\) .*/\1/p' <<<"$first")
check "  a new one, shown with an id: $id1" test -n "$id1"
check "  from Ombrivo, naming the server and endpoint 1, with both lines of the tooltip" \
  grep -qF "app=Ombrivo icon= summary=Sky Realm: Gate is online body=Gate: Online|World: Online " \
  <<<"$first"
check "  its default action" grep -qF " actions=default,Show " <<<"$first"
for hint in 'category:"network.connected"' 'desktop-entry:"ombrivo"' 'image-data:"48x48"' \
  'suppress-sound:true' 'urgency:1'; do
  check "  hint $hint" grep -qE "hints=(.* )?$hint( |\$)" <<<"$first"
done

# The notification as the desktop draws it.
shot="$work/shot.png"
case $desktop in
  xfce)
    shown() { [ -n "$(xfce_notification_windows)" ]; }
    box() { window_box "$(xfce_notification_windows | head -n 1)"; }
    ;;
  gnome)
    shown() { [ -n "$(gnome_banner_box)" ]; }
    box() { gnome_banner_box; }
    ;;
  plasma)
    shown() { [ -n "$(plasma_notification_popups)" ]; }
    box() { window_box "$(plasma_notification_popups | head -n 1)"; }
    ;;
esac
wait_until 10 shown
check "the $desktop service shows it" shown
sleep 0.5  # drawn in full
read -r bx by bw bh <<<"$(box)"
import -window root "$shot"
convert "$shot" -crop "${bw:-1024}x${bh:-768}+${bx:-0}+${by:-0}" +repage "$out/e2e-notify-$desktop.png"
if [ $desktop = gnome ]; then
  listed=$(gnome_notifications Ombrivo)
  check "GNOME's message list holds it: $listed" \
    test "$listed" = "Sky Realm: Gate is online/Gate: Online|World: Online"
fi

# Hidden to the tray, then the next change: the notification is replaced, and its default
# action shows the window.
"$tool" click Hide >/dev/null
wait_until 5 hidden
check "the window hidden from the tray menu" hidden
endpoint_down
endpoint_up
wait_until 10 test "$(calls)" -ge 2
second=$(call 2)
echo "  $second"
check "the next change to online: the notification replaced (replaces=$id1 id=$id1)" \
  grep -q "^replaces=$id1 id=$id1 " <<<"$second"
case $desktop in
  xfce)
    check "  xfce4-notifyd shows one" test "$(xfce_notification_windows | wc -l)" -eq 1
    # A click on the bubble closes it; its button is the default action.
    wait_until 5 shown
    read -r bx by bw bh <<<"$(box)"
    xdotool mousemove $((bx + bw - 50)) $((by + bh - 28)) click 1
    ;;
  gnome)
    listed=$(gnome_notifications Ombrivo)
    check "  GNOME's message list holds one: $listed" \
      test "$listed" = "Sky Realm: Gate is online/Gate: Online|World: Online"
    wait_until 5 shown
    read -r bx by bw bh <<<"$(box)"
    xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click 1
    ;;
  plasma)
    check "  Plasma shows one" test "$(plasma_notification_popups | wc -l)" -eq 1
    wait_until 5 shown
    read -r bx by bw bh <<<"$(box)"
    xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click 1
    ;;
esac
wait_until 5 viewable
check "the notification's default action shows the window" viewable
check "  as the service says (ActionInvoked $id1 default)" \
  grep -qx "ActionInvoked $id1 default" < <(notify_signals "$work/traffic")

# Notify=0: nothing at the next change.
quit_app "$tool" click Quit
check "Quit (status $rc) writes Notify=1" grep -qx 'Notify=1' "$work/app/options.ini"
sed -i 's/^Notify=1$/Notify=0/' "$work/app/options.ini"
shown_before=$(calls)
start
endpoint_down
endpoint_up
before=$(polls)
wait_until 10 polled_since "$before" 3
check "Notify=0: no notification when it comes online" test "$(calls)" -eq "$shown_before"
quit_app "$tool" click Quit

if [ $desktop = xfce ]; then
  (cd "$work/app" && ./ombrivo --check >/dev/null)
  sleep 0.5
  check "--check sends nothing" test "$(calls)" -eq "$shown_before"
fi

# In the user's language: the title and the button in German, the names from server.ini as they
# are.
if [ $desktop = xfce ]; then
  sed -i 's/^Notify=0$/Notify=1/' "$work/app/options.ini"
  shown_before=$(calls)
  before=$(polls)
  start_app SDL_AUDIODRIVER=dummy LANG=de_DE.UTF-8
  wait_until 15 polled_since "$before"
  endpoint_down
  endpoint_up
  wait_until 10 test "$(calls)" -gt "$shown_before"
  german=$(call $((shown_before + 1)))
  check "LANG=de_DE.UTF-8: the notification in German: $german" grep -qF \
    "summary=Sky Realm: Gate ist online body=Gate: Online|World: Online actions=default,Anzeigen " \
    <<<"$german"
  wait_until 10 shown
  sleep 0.5
  read -r bx by bw bh <<<"$(box)"
  import -window root "$shot"
  convert "$shot" -crop "${bw:-1024}x${bh:-768}+${bx:-0}+${by:-0}" +repage "$out/e2e-notify-xfce-de.png"
  end_pid "$app"
fi
check "nothing printed" test ! -s "$work/app/ombrivo.log"
echo "screenshot: $out/e2e-notify-$desktop.png"
[ "$failures" -eq 0 ]
