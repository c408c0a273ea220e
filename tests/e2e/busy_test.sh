#!/usr/bin/env bash
# What the real program does with requests made while a poll runs, and the refusal grace seen in
# its window. Endpoint 1 is silent, so the first probe of every poll holds the program until its
# time limit; the requests go through X (xdotool on trayer's icon and the menu) and D-Bus
# (tray_tool as a StatusNotifierItem host would call), queue up meanwhile, and are handled at the
# pump before the second probe. Each endpoint's connection attempts are counted from the
# system's packets, and the window's map state and options.ini are timed against them.
# The test runs in a network namespace of its own, where it may open the raw socket that sees
# those packets (as an ordinary user too, in a user namespace); where none can be made, only
# the refusal grace is checked, and the test ends with status 77 (skipped), or fails under
# CI=true.
# usage: busy_test.sh OMBRIVO E2E_TOOL TRAY_TOOL
set -u
ombrivo=$1 tool=$2 tray=$3
source "$(dirname "$0")/lib/all.sh"
run_isolated "$tool" "$0" "$@"

test_scratch
# A runtime folder of its own, as a session has one (Qt warns without).
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"

limit=1500  # the probes' time limit, ms
sleep_until() { sleep "$(awk -v t="$1" -v now="$(ms)" 'BEGIN {d = (t - now) / 1000; print (d > 0 ? d : 0)}')"; }
viewable() { xwininfo -id "$win" 2>/dev/null | grep -q IsViewable; }
hidden() { ! viewable; }

# Two silent endpoints; attempts N is how many connection attempts endpoint N has seen, and
# attempt_ms N K when its K-th came.
silent_endpoints() {
  local n
  for n in 1 2; do
    rm -f "$work/syn$n.log" "$work/port$n"
    "$tool" serve 0 "$work/syn$n.log" silent >"$work/port$n" 2>"$work/serve$n.err" &
    pids+=($!)
  done
  wait_until 5 test -s "$work/port1" -a -s "$work/port2"
}
attempts() { grep -c '^syn' "$work/syn$1.log" 2>/dev/null || true; }
attempt_ms() { awk -v k="$2" '$1 == "syn" && ++i == k {print substr($2, 1, length($2) - 3)}' "$work/syn$1.log"; }

# run_app [ENV...]: the program in $work on the current server.ini and options.ini; sets app
# and win.
run_app() {
  start_app "$@"
  await_status_window
}
stop_app() { quit_app kill "$app"; }

# begin_poll COMMAND...: the command starts a poll while none runs; sets n (its number), t1
# (when it tried endpoint 1) and end_t (when that probe runs out of time: the pump).
begin_poll() {
  n=$(($(attempts 1) + 1))
  "$@"
  wait_until 10 test "$(attempts 1)" -ge "$n"
  t1=$(attempt_ms 1 "$n")
  [ -n "$t1" ] || { check "poll $n tried endpoint 1 within 10 s" false; t1=$(ms); }
  end_t=$((t1 + limit))
}
# end_poll: waits until poll n has tried endpoint 2 and given up on it, and a second more for
# anything it left over; sets t2 (when it tried endpoint 2).
end_poll() {
  wait_until 10 test "$(attempts 2)" -ge "$n"
  t2=$(attempt_ms 2 "$n")
  sleep_until $((${t2:-0} + limit + 1000))
}
one_poll() { test "$(attempts 1)/$(attempts 2)" = "$n/$n"; }
# when COMMAND...: the time the command first succeeds, polled every 20 ms for 10 s.
when() {
  local deadline=$(($(ms) + 10000))
  until "$@"; do [ "$(ms)" -ge $deadline ] && { echo 0; return; }; sleep 0.02; done
  ms
}
# Quit's effects, timed: sets written (options.ini has its keys) and ended (the program is
# gone), both 0 when not within 10 s, and rc.
time_quit() {
  written=0 ended=0
  local deadline=$(($(ms) + 10000))
  while [ "$(ms)" -lt $deadline ]; do
    [ "$written" = 0 ] && grep -q '^Sound=' "$work/options.ini" && written=$(ms)
    kill -0 "$app" 2>/dev/null || { ended=$(ms); break; }
    sleep 0.02
  done
  wait "$app"
  rc=$?
}

# The icon's middle in trayer's panel, for the mouse: sets icon_x and icon_y.
find_icon() {
  wait_until 10 test -n "$(xembed_icon)"
  eval "$(xdotool getwindowgeometry --shell "$(xembed_icon)")"
  icon_x=$((X + WIDTH / 2)) icon_y=$((Y + HEIGHT / 2))
}
on_icon() { xdotool mousemove "$icon_x" "$icon_y"; }
# during_probe WHAT: WHAT (a request) was made, and so it is checked, before the first probe of
# poll n ran out of time (end_t). Sets req_t to the time now.
during_probe() {
  req_t=$(ms)
  check "... $1 was made $((req_t - t1)) ms into the poll, while its first probe waited \
($limit ms)" test "$req_t" -lt "$end_t"
}

# --- the refusal grace, seen in the window -----------------------------------------------------
# Endpoint 2 accepts throughout; endpoint 1 refuses at first, then accepts, then refuses again.
# Each endpoint has its grace of its own: the login text is red while it refuses from the start,
# green for two polls after it stopped accepting, then red. This needs no raw socket.
grace() {
  listen_counting "$tray" 4 "$work/go4" && listen_counting "$tray" 5 ||
    { check "two counting servers start" false; return; }
  local login=${pids[${#pids[@]} - 2]}
  printf '[Server]\nPort1=%s\nPort2=%s\n' "$(cat "$work/port4")" "$(cat "$work/port5")" >"$work/server.ini"
  printf '[Options]\nTimeout=300\nRefresh=0\n' >"$work/options.ini"
  run_app -u DBUS_SESSION_BUS_ADDRESS
  check "status window is shown" test -n "$win"
  find_icon
  # The colour of endpoint 1's status text (at 72,8 in the window): green, red or something else.
  login_colour() {
    import -window "$win" png:- 2>/dev/null | convert png:- -crop 45x13+72+8 +repage txt:- 2>/dev/null |
      awk -F'[(),]' '/^[0-9]/ {r = $3; g = $4; b = $5
        if (g > 150 && g > r + 80 && g > b + 80) green++; if (r > 150 && r > g + 80 && r > b + 80) red++}
        END {print (green > 3 && !red ? "green" : red > 3 && !green ? "red" : "other")}'
  }
  login_is() { [ "$(login_colour)" = "$1" ]; }
  local seen=
  # after_poll N COLOUR: waits for endpoint 2's N-th connection, then (2 s at most) for the
  # window to show the login text in COLOUR, and notes the colour it shows.
  after_poll() {
    wait_until 5 test "$(connections 5)" -ge "$1"
    wait_until 2 login_is "$2"
    seen+="$(login_colour) "
  }
  poll_by_double_click() {
    on_icon
    xdotool click --repeat 2 --delay 120 1
  }
  after_poll 1 red
  poll_by_double_click
  after_poll 2 red
  touch "$work/go4"
  wait_until 5 test ! -e "$work/go4"
  poll_by_double_click
  after_poll 3 green
  end_pids "$login"
  poll_by_double_click
  after_poll 4 green
  poll_by_double_click
  after_poll 5 green
  poll_by_double_click
  after_poll 6 red
  stop_app
  check "login text over six polls while the game server accepts: refusing, refusing, accepting, \
then refusing three times ($seen)" test "$seen" = "red red green green green red "
}

# --- XEmbed: requests by mouse and keyboard through X -----------------------------------------
# A right press on the icon, held as a user holds it while the menu comes up (a release right
# after that may close it again), then the keys. Sets press_t, the time of the press.
hold=0.4
press_menu() {
  on_icon
  xdotool mousedown 3
  press_t=$(ms)
  wait_until 5 program_menu_shown
}
pick() {
  press_menu
  sleep "$hold"
  xdotool mouseup 3
  xdotool key --delay 60 "$@"
  wait_until 5 program_menu_closed
}
refresh_from_menu() { pick Down Down Down Down Return; }
# During a probe: the press waits in the queue, the menu opens at the pump and holds the poll
# there until it closes; the chosen command runs inside that pump. Sets menu_t.
pick_during_probe() {
  press_menu
  menu_t=$(ms)
  sleep "$hold"
  xdotool mouseup 3
  xdotool key --delay 60 "$@"
}

xembed() {
  printf '[Server]\nPort1=%s\nPort2=%s\n' "$(cat "$work/port1")" "$(cat "$work/port2")" >"$work/server.ini"
  printf '[Options]\nTimeout=%s\nRefresh=0\n' "$limit" >"$work/options.ini"
  # No session bus: Qt embeds the icon into trayer.
  run_app -u DBUS_SESSION_BUS_ADDRESS
  check "status window is shown" test -n "$win"
  find_icon
  n=1
  end_poll
  check "first poll: one attempt at each endpoint ($(attempts 1)/$(attempts 2))" one_poll

  begin_poll refresh_from_menu
  sleep_until $((t1 + 500))
  on_icon
  xdotool click --repeat 2 --delay 120 1
  during_probe "the double click"
  end_poll
  check "XEmbed, a double click during a poll: no second poll ($(attempts 1)/$(attempts 2) for $n)" one_poll
  check "... and the window stays shown" viewable

  begin_poll refresh_from_menu
  sleep_until $((t1 + 500))
  pick_during_probe Down Down Down Down Return
  req_t=$press_t
  end_poll
  check "XEmbed, Refresh during a poll: the menu opens at the pump ($((menu_t - t1)) ms into the poll)" \
    test "$menu_t" -ge $((end_t - 100))
  check "... its press came $((req_t - t1)) ms into the poll, before the first probe's end" \
    test "$req_t" -lt "$end_t"
  check "... and Refresh adds no poll ($(attempts 1)/$(attempts 2) for $n)" one_poll

  begin_poll refresh_from_menu
  sleep_until $((t1 + 500))
  pick_during_probe Down Down Down Return
  req_t=$press_t
  hide_t=$(when hidden)
  end_poll
  check "XEmbed, Hide during a poll (pressed $((req_t - t1)) ms into it, before the first probe's \
end): hidden at the pump, before the poll ends ($((hide_t - t1)) ms into it; its second probe \
began at $((t2 - t1)) ms and lasts $limit)" \
    test "$req_t" -lt "$end_t" -a "$hide_t" -gt 0 -a "$hide_t" -lt $((t2 + limit - 500))
  check "... and no poll added ($(attempts 1)/$(attempts 2) for $n)" one_poll

  # Two single clicks a second apart, both while the first probe holds the program: the times
  # they were made at tell them apart, so the window shows, at the pump, and nothing is polled.
  begin_poll refresh_from_menu
  on_icon
  sleep_until $((t1 + 150))
  xdotool click 1
  sleep_until $((t1 + 1150))
  xdotool click 1
  during_probe "the second click"
  show_t=$(when viewable)
  end_poll
  check "XEmbed, two single clicks 1 s apart during a probe show the window at the pump \
($((show_t - t1)) ms into the poll, its second probe at $((t2 - t1)) ms)" \
    test "$show_t" -gt 0 -a "$show_t" -lt $((t2 + limit - 500))
  check "... and poll nothing ($(attempts 1)/$(attempts 2) for $n)" one_poll

  begin_poll refresh_from_menu
  sleep_until $((t1 + 500))
  pick_during_probe Up Return
  req_t=$press_t
  time_quit
  t2=$(attempt_ms 2 "$n")
  check "XEmbed, Quit during a poll (pressed $((req_t - t1)) ms into it, before the first probe's \
end): options.ini written at the pump ($((written - t1)) ms into the poll, its second probe at \
$((${t2:-0} - t1)) ms)" \
    test "$req_t" -lt "$end_t" -a "$written" -gt 0 -a -n "$t2" -a "$written" -lt $((${t2:-0} + limit - 500))
  check "... the program ends when the poll has ended ($((ended - ${t2:-0})) ms after the second probe began), status $rc" \
    test "$rc" -eq 0 -a "$ended" -ge $((${t2:-0} + limit - 200))
  check "... the poll ran to its end, and no other ($(attempts 1)/$(attempts 2) for $n)" one_poll
}

# --- a timer tick during the first poll: dropped, the timer's count kept --------------------
# Refresh 2 s, endpoint 1 silent for 2.5 s, endpoint 2 accepting: the tick at 2 s falls due in
# the first poll's probe and is handled at its pump, as every later tick is: endpoint 2 sees one
# poll every 4 s (the tick after the one dropped).
tick() {
  "$tool" serve 0 "$work/game.log" accept >"$work/port3" 2>/dev/null &
  pids+=($!)
  wait_until 5 test -s "$work/port3"
  printf '[Server]\nPort1=%s\nPort2=%s\n' "$(cat "$work/port1")" "$(cat "$work/port3")" >"$work/server.ini"
  printf '[Options]\nTimeout=2500\nRefresh=2\n' >"$work/options.ini"
  local before polls gaps
  before=$(attempts 1)
  run_app -u DBUS_SESSION_BUS_ADDRESS
  # Three polls reach endpoint 2 at about 2.5, 6.5 and 10.5 s; the fourth would begin at 12 s.
  game_polls() { grep -c '^conn' "$work/game.log" 2>/dev/null; }
  wait_until 20 test "$(game_polls)" -ge 3
  stop_app
  polls=$(($(attempts 1) - before))
  gaps=$(awk '$1 == "conn" {print $2}' "$work/game.log" | sort -n |
    awk 'NR > 1 {printf "%d ", ($1 - prev) / 1000} {prev = $1}')
  check "a tick during the first poll adds no poll: endpoint 1 tried $polls times, endpoint 2 \
$(game_polls) times, ms between: $gaps" sh -c "
    [ $polls -eq \$(grep -c '^conn' '$work/game.log') ] && [ $polls -ge 3 ] &&
    for g in $gaps; do [ \$g -ge 3600 ] && [ \$g -le 4600 ] || exit 1; done"
}

# --- StatusNotifierItem: requests over D-Bus, as a host sends them ---------------------------
refresh_over_dbus() { "$tray" click Refresh; }
# later LABEL: a menu command sent over D-Bus once go exists; the menu is read now, while the
# program is free.
later() {
  rm -f "$work/go" "$work/ready"
  "$tray" click "$1" "$work/go" >"$work/ready" &
  pids+=($!)
  wait_until 5 grep -q ready "$work/ready"
}
sni() {
  start_sni_host || { check "xfce4-panel starts as a StatusNotifierItem host" false; return; }
  silent_endpoints || { check "two silent endpoints start" false; return; }
  printf '[Server]\nPort1=%s\nPort2=%s\n' "$(cat "$work/port1")" "$(cat "$work/port2")" >"$work/server.ini"
  printf '[Options]\nTimeout=%s\nRefresh=0\n' "$limit" >"$work/options.ini"
  run_app
  wait_until 15 test -n "$("$tray" item)"
  check "registered as a StatusNotifierItem" test -n "$("$tray" item)"
  n=1
  end_poll
  check "first poll: one attempt at each endpoint ($(attempts 1)/$(attempts 2))" one_poll

  begin_poll refresh_over_dbus
  sleep_until $((t1 + 500))
  "$tray" activate 2 100
  during_probe "the second Activate"
  end_poll
  check "StatusNotifierItem, two Activates during a poll: no second poll ($(attempts 1)/$(attempts 2) for $n)" one_poll

  later Refresh
  begin_poll refresh_over_dbus
  sleep_until $((t1 + 500))
  touch "$work/go"
  wait_until 5 grep -q sent "$work/ready"
  during_probe "Refresh"
  end_poll
  check "StatusNotifierItem, Refresh during a poll adds no poll ($(attempts 1)/$(attempts 2) for $n)" one_poll

  later Hide
  begin_poll refresh_over_dbus
  sleep_until $((t1 + 500))
  touch "$work/go"
  wait_until 5 grep -q sent "$work/ready"
  during_probe "Hide"
  hide_t=$(when hidden)
  end_poll
  check "StatusNotifierItem, Hide during a poll: hidden at the pump ($((hide_t - t1)) ms into the poll, \
its second probe at $((t2 - t1)) ms)" test "$hide_t" -gt 0 -a "$hide_t" -lt $((t2 + limit - 500))
  check "... and no poll added ($(attempts 1)/$(attempts 2) for $n)" one_poll

  later Quit
  begin_poll refresh_over_dbus
  sleep_until $((t1 + 500))
  touch "$work/go"
  wait_until 5 grep -q sent "$work/ready"
  during_probe "Quit"
  time_quit
  t2=$(attempt_ms 2 "$n")
  check "StatusNotifierItem, Quit during a poll: options.ini written at the pump ($((written - t1)) ms \
into the poll, its second probe at $((${t2:-0} - t1)) ms)" \
    test "$written" -gt 0 -a -n "$t2" -a "$written" -lt $((${t2:-0} + limit - 500))
  check "... the program ends when the poll has ended ($((ended - ${t2:-0})) ms after the second probe began), status $rc" \
    test "$rc" -eq 0 -a "$ended" -ge $((${t2:-0} + limit - 200))
  check "... and no poll added ($(attempts 1)/$(attempts 2) for $n)" one_poll
}

start_desktop || exit 1
cp "$ombrivo" "$work/ombrivo"
grace
silent_endpoints || check "two silent endpoints start" false
if grep -q 'raw socket' "$work/serve1.err"; then
  skip "no raw socket here ($(cat "$work/serve1.err")): the connection attempts cannot be counted, \
and the requests during a poll are not checked"
else
  xembed
  tick
  sni
fi
check "no error boxes or warnings of the program" \
  sh -c "! grep -qi -E 'error|exception|warning' '$work/ombrivo.log'"

if [ $failures -gt 0 ]; then echo "--- program output:"; cat "$work/ombrivo.log"; fi
echo "Totals: $passes passed, $failures failed, $skips skipped"
checks_status
