#!/usr/bin/env bash
# The real program as a user and the desktop meet it: each scenario copies build/ombrivo into a
# folder of its own with its settings files, runs it on a virtual desktop against login and game
# servers on loopback that record every connection, and drives it only from outside (signals,
# the window manager, the tray icon and its menu, the files).
# usage: scenarios.sh OMBRIVO E2E_TOOL DOWNLOAD_PAGE GROUP...
#   GROUP: startup, sound, shutdown, menu, users (what users bring: two monitors, a sound server
#   that hangs, options.ini that no rename can replace, a display that goes away, files made on
#   Windows; TRAY_TOOL names tray_tool for reading the tray icon's texts)
# E2E_KEEP=1 keeps the scenarios' folders (program output, server logs, recordings) and says where.
set -u
ombrivo=$1 tool=$2 download_page=$3
shift 3
source "$(dirname "$0")/lib/all.sh"
# In a network namespace of its own (a user namespace too for an ordinary user): ports of its
# own, and the raw sockets that see the order of the probes.
run_isolated "$tool" "$0" "$ombrivo" "$tool" "$download_page" "$@"

started=$EPOCHREALTIME
# has COMMAND...: the command prints something; lacks: it prints nothing. For wait_until.
has() { [ -n "$("$@")" ]; }
lacks() { [ -z "$("$@")" ]; }
now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }

# The scratch folder and the servers, recorders and programs in pids, stopped in reverse order
# at the end (and the desktop, sound server and StatusNotifierItem host with them).
test_scratch
scratch=$work
forget_pid() {
  local i
  for i in "${!pids[@]}"; do [ "${pids[i]}" = "$1" ] && unset 'pids[i]'; done
  pids=("${pids[@]}")
}
stop_pid() {  # stop_pid PID [SIGNAL]: ends a process of ours and waits for it
  kill "-${2:-TERM}" "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  forget_pid "$1"
}

# --- servers ------------------------------------------------------------------------------------
declare -A server_pid
# serve NAME PORT MODE: a recording server (accept or silent) on PORT (0: a free one, kept from
# the start) logging to $dir/NAME.log; sets served_port. Returns non-zero when the port cannot
# be had.
serve() {
  local name=$1 port=$2 mode=$3
  "$tool" serve "$port" "$dir/$name.log" "$mode" >"$dir/$name.port" 2>"$dir/$name.err" &
  server_pid[$name]=$!
  pids+=($!)
  wait_until 5 test -s "$dir/$name.port" && served_port=$(cat "$dir/$name.port") && return 0
  stop_pid "${server_pid[$name]}"
  return 1
}
unserve() { stop_pid "${server_pid[$1]}"; }

# watch_syns PORT1 PORT2: logs every connection attempt to the two ports to $dir/syns.log, in
# the order the system took them (the servers' own logs are written by two processes, whose
# clocks agree but whose scheduling can swap two connections made microseconds apart). Needs a
# raw socket; returns non-zero without one.
watch_syns() {
  "$tool" syns "$dir/syns.log" "$1" "$2" >"$dir/syns.ready" 2>"$dir/syns.err" &
  pids+=($!)
  wait_until 5 test -s "$dir/syns.ready"
}
# The endpoints the program tried, in order, as a word per attempt: 1 for PORT1, 2 otherwise.
syn_order() { awk -v p1="$1" '$1 == "syn" {printf "%s", ($3 == p1) ? 1 : 2}' "$dir/syns.log"; }

# Accept times (µs) of the connections a server has seen, one a line.
accepts() { [ -f "$dir/$1.log" ] && awk '$1 == "conn" {print $2}' "$dir/$1.log" | sort -n; }
count() { accepts "$1" | wc -l; }
wait_count() { wait_until "$3" sh -c "[ \$(awk '\$1 == \"conn\"' '$dir/$1.log' 2>/dev/null | wc -l) -ge $2 ]"; }

# --- the program --------------------------------------------------------------------------------
# new_dir NAME: a fresh folder with the program in it; sets dir.
new_dir() {
  dir="$scratch/$1"
  mkdir -p "$dir"
  cp "$ombrivo" "$dir/ombrivo"
}
server_ini() {  # server_ini PORT1 PORT2 [more lines]
  printf '[Server]\nTitle=E2E\nIP1=127.0.0.1\nPort1=%s\nIP2=127.0.0.1\nPort2=%s\n' "$1" "$2" \
    >"$dir/server.ini"
  [ $# -gt 2 ] && printf '%s\n' "${@:3}" >>"$dir/server.ini"
  return 0
}

# servers LOGIN_MODE GAME_MODE: a login and a game server (accept or silent) on free ports p1
# and p2, and a server.ini pointing at them. Says so and returns non-zero when one cannot start.
servers() {
  serve login 0 "$1" && p1=$served_port && serve game 0 "$2" && p2=$served_port &&
    server_ini "$p1" "$p2" && return 0
  check "servers start" false
  return 1
}

# run_app: runs the program in $dir (start_app, with app_cmd) and waits for its status window
# to be mapped; sets app, win (the window's id) and mapped_us (when the map was seen). Returns
# non-zero without a window.
run_app() {
  "$tool" window Ombrivo 120x46 30 >"$dir/window" &
  local watcher=$!
  wait_until 10 grep -q watching "$dir/window"
  app_started_us=$(now_us)
  APP_DIR=$dir start_app SDL_AUDIODRIVER=pulseaudio PATH="$dir/bin:$PATH"
  wait "$watcher"
  read -r win mapped_us < <(sed -n 2p "$dir/window")
  if [ -z "${win:-}" ]; then
    echo "--- no status window; program output:"
    cat "$dir/ombrivo.log"
    return 1
  fi
}
# stop_app SIGNAL: sends the signal and waits; sets rc to the exit status.
stop_app() {
  kill "-$1" "$app" 2>/dev/null
  if ! wait_until 15 sh -c "! kill -0 $app 2>/dev/null || grep -q '^State:.*zombie' /proc/$app/status"; then
    echo "--- the program did not end within 15 s of SIG$1; its output:"
    cat "$dir/ombrivo.log"
    kill -KILL "$app" 2>/dev/null
  fi
  wait "$app"
  rc=$?
  forget_pid "$app"
}
# wait_exit SECONDS: waits for the program to end by itself; sets rc (124: still running).
wait_exit() {
  if wait_until "$1" sh -c "! kill -0 $app"; then
    wait "$app"
    rc=$?
    forget_pid "$app"
  else
    rc=124
  fi
}

# awk over a list of numbers, one a line, on stdin: gaps between neighbours in ms.
gaps_ms() { awk 'NR > 1 {printf "%d\n", ($1 - prev) / 1000} {prev = $1}'; }
# all_within LO HI MIN VALUES...: at least MIN values, each from LO to HI.
all_within() {
  local lo=$1 hi=$2 min=$3 v
  shift 3
  [ $# -ge "$min" ] || return 1
  for v; do [ "$v" -ge "$lo" ] && [ "$v" -le "$hi" ] || return 1; done
}

# --- scenarios ----------------------------------------------------------------------------------

scenario_startup() {
  echo "--- start-up: first poll after the window is mapped, then one per Refresh"
  new_dir startup
  local p1 p2
  serve login 0 accept && p1=$served_port && serve game 0 accept && p2=$served_port || { check "servers start" false; return; }
  server_ini "$p1" "$p2"
  printf '[Options]\nTimeout=1000\nRefresh=1\n' >"$dir/options.ini"
  local ordered=1
  watch_syns "$p1" "$p2" || ordered=0
  run_app || { check "status window shown" false; return; }
  wait_count game 5 20
  # The game server goes away for a while and comes back on the same port.
  unserve game
  local down_us
  down_us=$(now_us)
  sleep 2.2
  local up_us
  up_us=$(now_us)
  serve game "$p2" accept
  wait_until 10 sh -c "[ \$(awk '\$1 == \"conn\" && \$2 > $up_us' '$dir/game.log' | wc -l) -ge 2 ]"
  stop_app TERM
  check "SIGTERM ends the program (exit $rc)" test "$rc" -eq 0

  local l1
  l1=$(accepts login | head -n 1)
  check "first poll $(((l1 - mapped_us) / 1000)) ms after the window was mapped \
($(((mapped_us - app_started_us) / 1000)) ms after exec), not before" \
    test "$l1" -ge $((mapped_us - 5000)) -a "$l1" -le $((mapped_us + 1000000))
  if [ $ordered = 1 ]; then
    # Each poll tries the login server, then the game server (refused while it is down).
    local order
    order=$(syn_order "$p1")
    check "each poll tries the login server, then the game server, once each ($order)" \
      sh -c "echo '$order' | grep -q -x -E '(12){8,}1?'"
  else
    skip "no raw socket here ($(cat "$dir/syns.err")): the order of the probes is not checked"
  fi
  local gaps
  gaps=$(accepts login | gaps_ms | tr '\n' ' ')
  # shellcheck disable=SC2086
  check "one poll per second of Refresh=1 (gaps: $gaps ms)" all_within 900 1500 6 $gaps
  check "polls reach the game server again after its restart" \
    test "$(awk -v up="$up_us" '$1 == "conn" && $2 > up' "$dir/game.log" | wc -l)" -ge 2
  check "no connection while the game server was down got through" \
    test "$(awk -v d="$down_us" -v u="$up_us" '$1 == "conn" && $2 > d && $2 < u' "$dir/game.log" | wc -l)" -eq 0
  local held
  held=$(awk '$1 == "conn" {d = ($3 - $2) / 1000; if (d > m) m = d} END {printf "%d", m}' \
    "$dir/login.log" "$dir/game.log")
  check "every connection is closed at once (longest open: $held ms)" test "$held" -lt 500
  unserve login
  unserve game
}

# Runs in a network namespace of its own (see the main part), so that the default ports are
# free and no other program's connections reach these servers.
scenario_missing_server_ini() {
  echo "--- missing server.ini: the error box, then the default endpoints"
  new_dir noserverini
  serve login 2106 accept && serve game 7777 accept || { check "servers on the default ports" false; return; }
  local ordered=1
  watch_syns 2106 7777 || { ordered=0; skip "no raw socket here: the order of the first two probes is not checked"; }
  "$tool" window Ombrivo 120x46 30 >"$dir/window" &
  local watcher=$! box=""
  wait_until 10 grep -q watching "$dir/window"
  APP_DIR=$dir start_app
  find_box() { xdotool search --onlyvisible --name '^Error( |$)' 2>/dev/null | head -n 1; }
  wait_until 20 has find_box
  box=$(find_box)
  check "the \"Error\" box is shown ($(xprop -id "${box:-0}" _NET_WM_NAME 2>/dev/null | cut -d= -f2))" \
    test -n "$box"
  [ -n "$box" ] || { stop_app KILL; kill "$watcher"; wait "$watcher"; return; }
  sleep 1
  check "no status window and no poll while the box is open" sh -c "
    [ \$(wc -l <'$dir/window') -le 1 ] && [ ! -s '$dir/login.log' ] && [ ! -s '$dir/game.log' ]"
  # OK: the box's default button takes the Return key once the box has the focus.
  local dismissed_us
  xdotool windowactivate --sync "$box" 2>/dev/null
  dismissed_us=$(now_us)
  xdotool key --clearmodifiers Return
  wait_until 5 lacks find_box
  check "OK closes the box" lacks find_box
  wait "$watcher"
  check "the status window appears after the box" test "$(wc -l <"$dir/window")" -eq 2
  wait_count game 1 10
  local l1 g1 order=12
  l1=$(accepts login | head -n 1) g1=$(accepts game | head -n 1)
  [ $ordered = 1 ] && order=$(syn_order 2106)
  check "then the first poll goes to 127.0.0.1:2106, then to 127.0.0.1:7777" \
    test -n "$l1" -a -n "$g1" -a "${l1:-0}" -gt "$dismissed_us" -a "$order" = 12
  stop_app TERM
  check "SIGTERM ends the program (exit $rc)" test "$rc" -eq 0
  check "no server.ini is created" test ! -e "$dir/server.ini"
  unserve login
  unserve game
}

scenario_silent() {
  echo "--- a silent login server with Timeout=200"
  new_dir silent
  local p1 p2
  serve login 0 silent && p1=$served_port && serve game 0 accept && p2=$served_port || { check "servers start" false; return; }
  server_ini "$p1" "$p2"
  printf '[Options]\nTimeout=200\nRefresh=1\n' >"$dir/options.ini"
  if ! watch_syns "$p1" "$p2"; then
    skip "no raw socket here ($(cat "$dir/syns.err")): the silent server's attempts are not timed"
    unserve login
    unserve game
    return
  fi
  run_app || { check "status window shown" false; return; }
  "$tool" ping "$win" 5000 >"$dir/pings"
  local term
  term=$(ms)
  stop_app TERM
  check "SIGTERM ends the program (exit $rc)" test "$rc" -eq 0

  # Each attempt: the SYN to the silent server and the SYN to the game server that follows once
  # the probe has given up, both as the system took them. A SIGTERM that comes while the probe
  # waits is handled (the settings saved) before the game server's probe: that poll's attempt
  # is left out.
  awk -v p1="$p1" '$1 == "syn" && $3 == p1 {print $2}' "$dir/syns.log" >"$dir/syns"
  awk -v p1="$p1" -v term="$term" '$1 == "syn" {
      if ($3 == p1) t = $2; else if (t) {if (t / 1000 + 250 < term) print t, $2; t = 0}}' \
    "$dir/syns.log" >"$dir/attempts"
  local waited
  waited=$(awk '{printf "%d ", ($2 - $1) / 1000}' "$dir/attempts")
  check "each probe of the silent server gives up after 200 ms, not before (ms to the next probe: $waited)" sh -c "
    [ \$(wc -l <'$dir/attempts') -ge 4 ] &&
    awk '{d = (\$2 - \$1) / 1000} d < 200 || d > 350 {bad = 1} END {exit bad}' '$dir/attempts'"
  # The probe holds the program's thread: a ping sent while it waits is answered only when it
  # gives up, which shows that the round trips measure the program. Between the probes the
  # window answers at once.
  local between during
  between=$(awk 'NR == FNR {s[NR] = $1; n = NR; next}
    {inside = 0; for (i = 1; i <= n; i++) if ($1 > s[i] - 30000 && $1 < s[i] + 230000) inside = 1}
    !inside && $2 > 0 {print ($2 - $1) / 1000}
    !inside && $2 == 0 {print 99999}' "$dir/syns" "$dir/pings" | sort -n)
  during=$(awk 'NR == FNR {s[NR] = $1; n = NR; next}
    {for (i = 1; i <= n; i++) if ($1 > s[i] + 5000 && $1 < s[i] + 190000)
      print ($2 == 0) ? "unanswered" : ($2 < s[i] + 198000) ? "answered-while-waiting" : "answered-after"}' \
    "$dir/syns" "$dir/pings" | sort | uniq -c | tr -s ' \n' ' ')
  local count median worst
  count=$(echo "$between" | grep -c .)
  median=$(echo "$between" | awk '{a[NR] = $1} END {print int(a[int((NR + 1) / 2)])}')
  worst=$(echo "$between" | tail -n 1 | cut -d. -f1)
  check "the window answers pings between the probes ($count pings: median $median ms, slowest $worst ms)" \
    test "$count" -ge 20 -a "$median" -le 20 -a "$worst" -le 300
  check "pings sent while a probe waits are answered when it gives up ($during)" sh -c "
    echo '$during' | grep -q answered-after && ! echo '$during' | grep -q -E 'unanswered|while-waiting'"
  unserve login
  unserve game
}

# sound_run NAME SOUND LOGIN_AT_START: one run with a recording of the null sink. The game server
# accepts throughout; the login server accepts from the start (LOGIN_AT_START 1) or is down at
# first, as a host that does not answer, and comes up after three polls. Sets peak_before (the
# loudest sample before it came up), peak_after and login_seen (polls that reached it).
# (A login server that refuses from the start would do as well: each endpoint's refusals count as
# online only after a connection to that same endpoint.)
sound_run() {
  local name=$1 sound=$2 login_up=$3 p1 p2
  new_dir "$name"
  serve game 0 accept && p2=$served_port || return 1
  if [ "$login_up" = 1 ]; then serve login 0 accept; else serve down 0 silent; fi || return 1
  p1=$served_port
  server_ini "$p1" "$p2"
  printf '[Options]\nTimeout=300\nRefresh=1\nSound=%s\n' "$sound" >"$dir/options.ini"
  "$tool" wav "$dir/online.wav" 600
  parecord --latency-msec=10 -d "$PULSE_SINK_NAME.monitor" --file-format=wav "$dir/played.wav" &
  local rec=$!
  pids+=($rec)
  run_app || return 1
  wait_count game 3 15
  peak_before=$("$tool" peak "$dir/played.wav")
  if [ "$login_up" = 0 ]; then
    unserve down
    serve login "$p1" accept || return 1
  fi
  wait_count login $(($(count login) + 2)) 10
  # The recording reaches the file with a delay of its own; the clip is 600 ms.
  wait_until 5 sh -c "[ \$('$tool' peak '$dir/played.wav') -gt 3000 ]"
  peak_after=$("$tool" peak "$dir/played.wav")
  login_seen=$(count login)
  stop_app TERM
  stop_pid "$rec" INT
  unserve login
  unserve game
}

# sound_after_restart: the login server is up from the start; the sound server is ended and
# started again under the running program; the login server then goes down and comes up again.
# Sets peak_after (the loudest sample recorded from the new server) and login_seen.
sound_after_restart() {
  local p1 p2 seen
  new_dir restarted
  serve game 0 accept && p2=$served_port || return 1
  serve login 0 accept && p1=$served_port || return 1
  server_ini "$p1" "$p2"
  printf '[Options]\nTimeout=300\nRefresh=1\nSound=1\n' >"$dir/options.ini"
  "$tool" wav "$dir/online.wav" 600
  run_app || return 1
  wait_count game 3 15  # the sound is prepared once the first poll has run
  restart_sound || return 1
  parecord --latency-msec=10 -d "$PULSE_SINK_NAME.monitor" --file-format=wav "$dir/played.wav" &
  local rec=$!
  pids+=($rec)
  unserve login
  serve down "$p1" silent || return 1
  wait_count game $(($(count game) + 2)) 10
  unserve down
  seen=$(count login)
  serve login "$p1" accept || return 1
  wait_count login $((seen + 2)) 10
  wait_until 5 sh -c "[ \$('$tool' peak '$dir/played.wav') -gt 3000 ]"
  peak_after=$("$tool" peak "$dir/played.wav")
  login_seen=$(($(count login) - seen))
  stop_app TERM
  stop_pid "$rec" INT
  unserve login
  unserve game
}

scenario_sound() {
  echo "--- the online sound: played only when the login server comes online"
  local peak_before peak_after login_seen
  sound_run comes-online 1 0 || { check "sound run starts" false; return; }
  check "nothing played while the login server is down (peak $peak_before)" test "$peak_before" -lt 100
  check "online.wav played when it came online between two polls (peak $peak_after, $login_seen polls saw it)" \
    test "$peak_after" -gt 3000 -a "$login_seen" -ge 1
  sound_run up-at-start 1 1 || { check "sound run starts" false; return; }
  check "login server already up at start: nothing played (peak $peak_after, $login_seen polls saw it)" \
    test "$peak_after" -lt 100 -a "$login_seen" -ge 3
  sound_run sound-off 0 0 || { check "sound run starts" false; return; }
  check "Sound=0: nothing played when it came online (peak $peak_after, $login_seen polls saw it)" \
    test "$peak_after" -lt 100 -a "$login_seen" -ge 1
  sound_after_restart || { check "sound run starts" false; return; }
  check "the sound server restarted under the program: the next sound is played on the new one (peak $peak_after, $login_seen polls saw it)" \
    test "$peak_after" -gt 3000 -a "$login_seen" -ge 1
}

hand_edited=$'; written by hand\n[options]\n; the probe\'s limit\n timeout = 250\nREFRESH=-3\nSound=0\n\n[Other]\nTimeout=7\n; end\n'
hand_edited_after=$'; written by hand\n[options]\n; the probe\'s limit\nTimeout=250\nRefresh=0\nSound=0\nTransparent=1\nNotify=1\n\n[Other]\nTimeout=7\n; end\n'

# end_run NAME OPTIONS_TEXT: a program with the given options.ini (empty: none), up and polled.
end_run() {
  new_dir "$1"
  local p1 p2
  serve login 0 accept && p1=$served_port && serve game 0 accept && p2=$served_port || return 1
  server_ini "$p1" "$p2"
  [ -n "$2" ] && printf '%s' "$2" >"$dir/options.ini"
  run_app || return 1
  wait_count game 1 10
}
end_servers() {
  unserve login
  unserve game
}

scenario_shutdown() {
  echo "--- the ends of the program and options.ini"
  local fresh=$'[Options]\nTimeout=3000\nRefresh=30\nTransparent=1\nSound=1\nNotify=1\n'
  end_run sigterm "" || { check "program starts" false; return; }
  stop_app TERM
  check "SIGTERM: exit $rc, options.ini of a fresh run written with the values in effect" \
    test "$rc" -eq 0 -a "$(cat "$dir/options.ini"; echo .)" = "$fresh."
  end_servers

  end_run wmclose "$hand_edited" || { check "program starts" false; return; }
  # One request, as one click on a close button.
  "$tool" wmclose "$win"
  wait_exit 5
  check "closed by the window manager: the program ends (exit $rc)" test "$rc" -eq 0
  check "... the five keys are written in place, every other line of the edited file kept" \
    test "$(cat "$dir/options.ini"; echo .)" = "$hand_edited_after."
  check "... the tray icon is gone" sh -c "! xwininfo -root -tree | grep -q '\"ombrivo\"'"
  end_servers

  end_run sigkill "$hand_edited" || { check "program starts" false; return; }
  local before
  before=$(ls -la --time-style=full-iso "$dir")
  stop_app KILL
  check "SIGKILL: options.ini untouched and no other file written" sh -c "
    [ \"\$(cat '$dir/options.ini'; echo .)\" = \"\$(printf '%s.' \"\$1\")\" ] &&
    [ \"\$(ls -la --time-style=full-iso '$dir')\" = \"\$2\" ]" _ "$hand_edited" "$before"
  end_servers

  end_run readonly "$hand_edited" || { check "program starts" false; return; }
  chmod 0444 "$dir/options.ini"
  stop_app TERM
  check "read-only options.ini: exit $rc, the file left as it was" sh -c "
    [ $rc -eq 0 ] && [ \"\$(stat -c %a '$dir/options.ini')\" = 444 ] &&
    [ \"\$(cat '$dir/options.ini'; echo .)\" = \"\$(printf '%s.' \"\$1\")\" ]" _ "$hand_edited"
  check "... and nothing else left in the folder" test "$(ls "$dir" | grep -c -v -E '^(ombrivo|ombrivo.log|server.ini|options.ini|window|(login|game)\.(log|port|err))$')" -eq 0
  end_servers
}

# SIGTERM, then SIGKILL 0 to 10 ms later, 100 times (as a log-out that does not wait, or a power
# cut in the middle of the save): options.ini is always its old text or the new one, never some
# keys of each; a temporary file a killed save leaves is removed by the next save, so there is
# never more than one, and none after a save that ends.
scenario_killed_saves() {
  echo "--- saves of options.ini cut short by SIGKILL"
  new_dir killed-saves
  servers accept accept || return
  # Every key is written differently from how it was read: each one shows whether it was saved.
  local old=$'[Options]\nTimeout=$100\nRefresh=0x1E\nTransparent=01\nSound=00\nNotify=001\n'
  local new=$'[Options]\nTimeout=256\nRefresh=30\nTransparent=1\nSound=0\nNotify=1\n'
  local run polls text temps t end olds=0 news=0 others=0 most=0 seen=
  for run in $(seq 100); do
    printf '%s' "$old" >"$dir/options.ini"
    polls=$(count login)
    APP_DIR=$dir start_app
    # Polled: the end signals are answered by now.
    if ! wait_count login $((polls + 1)) 10; then
      check "run $run: the program polls" false
      stop_app KILL
      return
    fi
    # The kill lands anywhere in the 10 ms the program takes to save and end: the wait is
    # timed in the shell itself, which starts no process for it.
    t=$EPOCHREALTIME
    kill -TERM "$app"
    end=$((${t/./} + RANDOM % 10000))
    while t=$EPOCHREALTIME && [ "${t/./}" -lt "$end" ]; do :; done
    kill -KILL "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    forget_pid "$app"
    text=$(cat "$dir/options.ini"; echo .)
    if [ "$text" = "$old." ]; then
      olds=$((olds + 1))
    elif [ "$text" = "$new." ]; then
      news=$((news + 1))
    else
      others=$((others + 1))
      [ -n "$seen" ] || seen=$(tr '\n' '|' <"$dir/options.ini")
    fi
    temps=$(find "$dir" -maxdepth 1 -name '.options.ini.*' | wc -l)
    [ "$temps" -le "$most" ] || most=$temps
  done
  check "100 saves cut short: options.ini the old text $olds times, the new one $news times, anything else $others times${seen:+ (first: $seen)}" \
    test "$others" -eq 0 -a "$news" -gt 0
  check "... never more than one temporary file beside it (at most $most)" test "$most" -le 1
  printf '%s' "$old" >"$dir/options.ini"
  polls=$(count login)
  APP_DIR=$dir start_app
  wait_count login $((polls + 1)) 10
  stop_app TERM
  temps=$(find "$dir" -maxdepth 1 -name '.options.ini.*' | wc -l)
  check "a save that ends (exit $rc): the new text, and no temporary file left ($temps)" sh -c "
    [ $rc -eq 0 ] && [ \"\$(cat '$dir/options.ini'; echo .)\" = \"\$1.\" ] &&
    [ -z \"\$(find '$dir' -maxdepth 1 -name '.options.ini.*')\" ]" _ "$new"
  end_servers
}

# --- the tray menu ------------------------------------------------------------------------------
# A right click on the icon's window inside the tray host that opens the menu.
popup_menu() {
  local icon
  icon=$(xembed_icon)
  [ -n "$icon" ] && open_tray_menu "$icon" >/dev/null
}
# choose KEYS...: opens the menu and walks it with the keyboard (separators are skipped).
choose() {
  popup_menu || return 1
  xdotool key --delay 60 "$@"
  wait_until 5 program_menu_closed
}

options_dialog() { xdotool search --onlyvisible --name '^Options( |$)' 2>/dev/null | head -n 1; }

scenario_menu() {
  echo "--- the tray menu: Options, the links, Quit"
  new_dir menu
  mkdir -p "$dir/bin"
  # Stands in for the desktop's URL opener.
  printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/opened"\n' "$dir" >"$dir/bin/xdg-open"
  chmod +x "$dir/bin/xdg-open"
  local p1 p2
  serve login 0 accept && p1=$served_port && serve game 0 accept && p2=$served_port || { check "servers start" false; return; }
  server_ini "$p1" "$p2" 'Link1=http://127.0.0.1/forum?a=1&b=2' 'Link2=http://localhost:8080/reg' \
    'LName1=Forum' 'LName2=Register'
  printf '[Options]\nTimeout=1000\nRefresh=1\n' >"$dir/options.ini"
  run_app || { check "status window shown" false; return; }
  wait_until 10 has xembed_icon
  wait_count login 2 10
  if ! popup_menu; then
    skip "the tray icon opens no menu on a right press: Options, links and Quit are not checked"
    xdotool key Escape
    stop_app TERM
    end_servers
    return
  fi
  xdotool key Escape
  wait_until 5 program_menu_closed

  # Options: the item after Links. A refresh of 5 s, then OK.
  choose Down Down Down Down Down Down Return
  local dialog=""
  wait_until 10 has options_dialog
  dialog=$(options_dialog)
  check "\"Options\" opens the options dialog" test -n "$dialog"
  if [ -n "$dialog" ]; then
    xdotool windowactivate --sync "$dialog" 2>/dev/null
    # Tab order: the four check boxes, time-out, refresh; Enter there is OK.
    xdotool key --delay 40 Tab Tab Tab Tab Tab ctrl+a 5
    local ok_us
    ok_us=$(now_us)
    xdotool key Return
    wait_until 5 lacks options_dialog
    check "OK closes the dialog" lacks options_dialog
    sleep 11.5
    local after
    after=$(accepts login | awk -v t="$ok_us" '$1 > t' | (echo "$ok_us"; cat) | gaps_ms | tr '\n' ' ')
    # shellcheck disable=SC2086
    check "the servers see polls every 5 s after OK (ms from OK, then between polls: $after)" \
      all_within 4990 5600 2 $after
  fi

  # Links: the submenu after Refresh; its items Link1, Link2 and the download page.
  choose Down Down Down Down Down Right Return
  choose Down Down Down Down Down Right Down Return
  choose Down Down Down Down Down Right Down Down Return
  wait_until 5 sh -c "[ \$(wc -l <'$dir/opened') -ge 3 ]"
  check "the link items open Link1, Link2 and the download page ($(tr '\n' ' ' <"$dir/opened" 2>/dev/null))" \
    test "$(cat "$dir/opened" 2>/dev/null)" = "http://127.0.0.1/forum?a=1&b=2
http://localhost:8080/reg
$download_page"

  # Quit: the last item.
  choose Up Return
  wait_exit 10
  check "Quit ends the program (exit $rc) and takes the tray icon away" sh -c "
    [ $rc -eq 0 ] && ! xwininfo -root -tree | grep -q '\"ombrivo\"'"
  check "... and writes options.ini with the new refresh" \
    test "$(cat "$dir/options.ini")" = $'[Options]\nTimeout=1000\nRefresh=5\nTransparent=1\nSound=1\nNotify=1'
  [ "$rc" = 124 ] && stop_app KILL
  end_servers
}

# --- what users bring ---------------------------------------------------------------------------

# Two RandR monitors, the primary on the right (a laptop beside a bigger screen) and then on the
# left, and the tray's panel along the bottom of both: the window goes to the primary one,
# whichever comes first.
scenario_two_monitors() {
  local primary w x y area want_x
  w=$(xdpyinfo | sed -n 's/^ *dimensions: *\([0-9]*\)x.*/\1/p')
  for primary in right left; do
    echo "--- two monitors, the primary on the $primary"
    two_monitors "$primary" || { check "two RandR monitors set up" false; one_monitor; return; }
    new_dir "monitors-$primary"
    servers accept accept || { one_monitor; return; }
    run_app || { check "status window shown" false; one_monitor; end_servers; return; }
    read -r x y < <(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x, y}')
    read -r _ _ _ area <<<"$(work_area)"
    want_x=$((w - 130))
    [ "$primary" = left ] && want_x=$((w / 2 - 130))
    check "primary on the $primary: on it, 10 pixels inside the lower right corner of its work area, \
above the panel (at $x,$y, want $want_x,$((area - 56)); work area height $area)" \
      test "$x" -eq "$want_x" -a "$y" -eq $((area - 56))
    stop_app TERM
    one_monitor
    end_servers
  done
}

# PULSE_SERVER names a socket that takes the connection and never answers: SDL's start waits for
# it for half a minute. The login server comes up while it waits, so the online sound falls due.
scenario_hung_sound() {
  echo "--- a sound server that hangs"
  new_dir hungsound
  servers silent accept || return
  printf '[Options]\nTimeout=300\nRefresh=1\nSound=1\n' >"$dir/options.ini"
  "$tool" wav "$dir/online.wav" 300
  "$tool" hang "$dir/pulse" 120 >"$dir/hang.ready" &
  pids+=($!)
  wait_until 5 grep -q ready "$dir/hang.ready" || { check "a hanging sound server" false; return; }
  app_cmd=(env "PULSE_SERVER=unix:$dir/pulse")
  run_app || { app_cmd=(); check "status window shown" false; end_servers; return; }
  app_cmd=()
  wait_count game 2 10
  unserve login
  serve login "$p1" accept
  # The poll that finds it online switches the picture and asks for the sound.
  wait_count login 1 10
  local polls
  polls=$(count game)
  "$tool" ping "$win" 2500 >"$dir/pings"
  local answered slowest
  answered=$(awk '$2 > 0' "$dir/pings" | wc -l)
  slowest=$(awk '{d = ($2 > 0) ? ($2 - $1) / 1000 : 99999; if (d > m) m = d} END {printf "%d", m}' "$dir/pings")
  check "the sound due while it prepares leaves the window answering ($answered of $(wc -l <"$dir/pings") pings answered, slowest $slowest ms)" \
    test "$slowest" -le 300 -a "$answered" -ge 20
  check "... and the polls go on ($(($(count game) - polls)) more in 2.5 s)" test $(($(count game) - polls)) -ge 2
  local t0 t1
  t0=$(now_us)
  stop_app TERM
  t1=$(now_us)
  check "SIGTERM ends it within a second, the preparation still waiting ($(((t1 - t0) / 1000)) ms, exit $rc)" \
    test $((t1 - t0)) -lt 1000000 -a "$rc" -eq 0
  check "... and writes options.ini" \
    test "$(cat "$dir/options.ini")" = $'[Options]\nTimeout=300\nRefresh=1\nSound=1\nTransparent=1\nNotify=1'
  unserve login
  unserve game
}

# options.ini where no new file can be renamed over it: the same file gets the new text.
scenario_in_place() {
  echo "--- options.ini that no rename can replace"
  local kind file inode listing
  for kind in "read-only folder" "hard link" "bind mount"; do
    new_dir "inplace-${kind// /-}"
    file=$dir/options.ini
    case $kind in
      "hard link")
        mkdir -p "$dir/shared"
        file=$dir/shared/options.ini ;;
      "bind mount")
        # A mount namespace of its own, in a user namespace of its own (in which an ordinary
        # user may mount).
        if ! unshare -Urm --propagation private true 2>/dev/null; then
          skip "no private mount namespace can be made here: the bind mount is not tried"
          continue
        fi
        file=$dir/real.ini ;;
    esac
    printf '%s' "$hand_edited" >"$file"
    case $kind in
      "hard link") ln "$file" "$dir/options.ini" ;;
      "bind mount")
        : >"$dir/options.ini"
        app_cmd=(unshare -Urm --propagation private sh -c 'mount --bind real.ini options.ini && exec "$0"') ;;
    esac
    inode=$(stat -c %i "$file")
    servers accept accept || { app_cmd=(); return; }
    run_app || { app_cmd=(); check "$kind: program starts" false; end_servers; return; }
    app_cmd=()
    wait_count game 1 10
    [ "$kind" = "read-only folder" ] && chmod 555 "$dir"
    listing=$(ls -a "$dir")
    stop_app TERM
    chmod 755 "$dir"
    check "$kind: exit $rc, the five keys written into the same file (inode $inode), every other line kept" sh -c "
      [ $rc -eq 0 ] && [ \"\$(stat -c %i '$file')\" = '$inode' ] &&
      [ \"\$(cat '$file'; echo .)\" = \"\$(printf '%s.' \"\$1\")\" ]" _ "$hand_edited_after"
    check "$kind: nothing left beside it" test "$(ls -a "$dir")" = "$listing"
    [ "$kind" = "hard link" ] &&
      check "$kind: both names show the new text ($(stat -c %h "$file") links)" sh -c "
        [ \"\$(stat -c %h '$file')\" = 2 ] && cmp -s '$file' '$dir/options.ini'"
    end_servers
  done
}

# The X server goes away under the program (a session that ends by stopping it): Qt ends the
# program, which first saves its options as a close would.
scenario_display_gone() {
  echo "--- the display goes away"
  local shared=$DISPLAY kind xvfb
  for kind in "first run" "hand-edited options.ini"; do
    new_dir "xgone-${kind// /-}"
    servers accept accept || return
    [ "$kind" = "first run" ] || printf '%s' "$hand_edited" >"$dir/options.ini"
    # An X server of its own, so that the shared desktop stays.
    start_xvfb || { check "a display of its own" false; DISPLAY=$shared; end_servers; return; }
    xvfb=${DESKTOP_PIDS[${#DESKTOP_PIDS[@]} - 1]}
    run_app || { check "status window shown" false; stop_desktop_part "$xvfb"; DISPLAY=$shared; end_servers; return; }
    wait_count game 1 10
    kill "$xvfb"
    wait_exit 10
    stop_desktop_part "$xvfb"
    DISPLAY=$shared
    local want=$'[Options]\nTimeout=3000\nRefresh=30\nTransparent=1\nSound=1\nNotify=1\n'
    [ "$kind" = "first run" ] || want=$hand_edited_after
    check "$kind: the X server killed, the program ends (exit $rc) and writes options.ini" sh -c "
      [ $rc -eq 1 ] && [ \"\$(cat '$dir/options.ini' 2>/dev/null; echo .)\" = \"\$(printf '%s.' \"\$1\")\" ]" _ "$want"
    end_servers
  done
}

# A folder copied from a Russian Windows: the names in other letter cases, server.ini in code
# page 1251, options.ini saved as "Unicode" (UTF-16 LE with its mark). The texts are read from
# the tray icon as a StatusNotifierItem host shows them.
scenario_windows_files() {
  echo "--- a folder made on Windows: Server.ini in code page 1251, OPTIONS.INI in UTF-16"
  new_dir windows
  servers accept accept || return
  rm "$dir/server.ini"
  printf '[Server]\r\nTitle=Сервер\r\nIP1=127.0.0.1\r\nPort1=%s\r\nIP2=127.0.0.1\r\nPort2=%s\r\nName1=Логин\r\nName2=Игра\r\n' \
    "$p1" "$p2" | iconv -f UTF-8 -t CP1251 >"$dir/Server.ini"
  utf16() { printf '\xff\xfe'; printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; }
  utf16 $'; Мои настройки\r\n[Options]\r\nTimeout=1000\r\nRefresh=1\r\n' >"$dir/OPTIONS.INI"
  utf16 $'; Мои настройки\r\n[Options]\r\nTimeout=1000\r\nRefresh=1\r\nTransparent=1\r\nSound=1\r\nNotify=1\r\n' >"$scratch/windows-expected"
  local saved=("$HOME" "$XDG_RUNTIME_DIR" "${XDG_CONFIG_HOME:-}" "${DBUS_SESSION_BUS_ADDRESS:-}")
  local sni=0
  if [ -z "${TRAY_TOOL:-}" ]; then
    skip "tray_tool not given (TRAY_TOOL): the texts are not read"
  elif start_sni_host; then
    sni=1
  else
    check "xfce4-panel starts as a StatusNotifierItem host" false
  fi
  # The Russian locale, whatever the caller's LC_ALL or LC_CTYPE would say.
  app_cmd=(env -u LC_ALL -u LC_CTYPE LANG=ru_RU.UTF-8)
  run_app || { app_cmd=(); check "status window shown" false; end_servers; return; }
  app_cmd=()
  wait_count game 2 10
  check "the endpoints of Server.ini are polled (login $(count login), game $(count game))" \
    test "$(count login)" -ge 1
  if [ $sni = 1 ]; then
    # The names as written, the states in the program's Russian.
    wait_until 10 sh -c "'$TRAY_TOOL' tooltip | grep -q 'Игра: Онлайн'"
    check "the names in code page 1251 show as written ($("$TRAY_TOOL" tooltip | tr '\n' ' '))" \
      test "$("$TRAY_TOOL" tooltip)" = $'Логин: Онлайн\nИгра: Онлайн'
    check "... and the title ($("$TRAY_TOOL" menu | head -n 1))" \
      test "$("$TRAY_TOOL" menu | head -n 1 | cut -d'|' -f1)" = "Сервер"
  fi
  stop_app TERM
  [ $sni = 1 ] && stop_sni_host
  export HOME=${saved[0]} XDG_RUNTIME_DIR=${saved[1]} XDG_CONFIG_HOME=${saved[2]} DBUS_SESSION_BUS_ADDRESS=${saved[3]}
  check "OPTIONS.INI written back in UTF-16 with its mark, its comment kept (exit $rc)" \
    cmp -s "$dir/OPTIONS.INI" "$scratch/windows-expected"
  check "... and no file of another name made" sh -c "[ ! -e '$dir/options.ini' ] && [ ! -e '$dir/server.ini' ]"
  end_servers
}

# Over every connection that the servers of the scenarios saw: no byte was sent to them, and the
# program closed each one itself (a connection still open when a server was stopped aside).
check_all_connections() {
  local logs
  logs=$(find "$scratch" -name '*.log' ! -name ombrivo.log)
  [ -n "$logs" ] || return 0
  local summary
  summary=$(awk '$1 == "conn" {n++; if ($4 != 0) sent++; if ($5 != "client" && $5 != "stopped") other++}
    END {printf "%d %d %d", n, sent, other}' $logs)
  local n sent other
  read -r n sent other <<<"$summary"
  check "all $n connections of these scenarios: no byte sent ($sent with), each closed by the program ($other not)" \
    test "$sent" -eq 0 -a "$other" -eq 0
}

# --- main ---------------------------------------------------------------------------------------
# A run inside an isolated network namespace uses the desktop and sound server of the run that
# started it, and hands its counts back in a file.
if [ -n "${E2E_COUNTS:-}" ]; then
  for group in "$@"; do "scenario_${group//-/_}"; done
  check_all_connections
  echo "$passes $failures $skips" >"$E2E_COUNTS"
  exit 0
fi
isolated() {  # isolated SCENARIO
  local counts="$scratch/counts"
  if ! "$tool" isolated true 2>/dev/null; then
    skip "no network namespace can be made here: the $1 scenario is not run"
    return
  fi
  E2E_COUNTS=$counts "$tool" isolated bash "$0" "$ombrivo" "$tool" "$download_page" "$1"
  local p f s
  read -r p f s <"$counts" 2>/dev/null || { p=0 f=1 s=0; }
  passes=$((passes + p)) failures=$((failures + f)) skips=$((skips + s))
}

start_desktop || exit 1
start_sound || exit 1
for group in "$@"; do
  case $group in
    startup) scenario_startup; isolated missing-server-ini; scenario_silent ;;
    sound) scenario_sound ;;
    shutdown) scenario_shutdown; scenario_killed_saves ;;
    menu) scenario_menu ;;
    # The last one leaves a StatusNotifierItem host's settings in the environment.
    users) scenario_two_monitors; scenario_hung_sound; scenario_in_place; scenario_display_gone
      scenario_windows_files ;;
    *) echo "unknown group $group"; failures=$((failures + 1)) ;;
  esac
done
check_all_connections
elapsed=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.1f", b - a}')
echo "time: $elapsed s"
echo "$passes passed, $failures failed, $skips skipped"
checks_status
