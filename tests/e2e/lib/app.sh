# The program under test, driven from outside: a copy of it started in the test's folder and
# quit (start_app, quit_app), loopback servers that count or refuse its connections, a
# portable folder without a display, and the menu captions and DBusMenu tree the tray tests
# expect.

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

# program_dbusmenu TITLE LINK1 LINK2 [SHOW HIDE REFRESH LINKS OPTIONS ABOUT QUIT]: the
# program's menu as `tray_tool menu` prints it, with the three captions from server.ini as
# DBusMenu should carry them, and the program's own captions (English unless given).
program_dbusmenu() {
  local e='|standard|icon' s='|separator|'
  local own=("${@:4}")
  [ ${#own[@]} -eq 7 ] || own=(Show Hide Refresh Links Options About Quit)
  printf '%s\n' "$1$e" "$s" "${own[0]}$e" "${own[1]}$e" "$s" "${own[2]}$e" "${own[3]}$e" \
    "  $2$e" "  $3$e" "  $s" "  Devo rur Uzozade$e" "$s" "${own[4]}$e" "${own[5]}$e" "$s" \
    "${own[6]}$e"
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
