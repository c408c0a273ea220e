# The frame of a test script in tests/e2e/: its checks and their counts (check, skip,
# checks_status); its scratch folder and processes, ended with whatever desktop, buses and
# sound server it started, however it ends (begin_test, test_scratch, begin_desktop_test);
# waiting (wait_until, retry), ending processes by their PIDs (end_pid, end_pids), run_isolated.

# A check of the desktop tests: prints PASS or FAIL with the description and counts them in
# `passes` and `failures`. skip says why a check cannot be made here and counts it in `skips`;
# under CI=true, which has to run everything, it is a failure instead.
failures=0 passes=0 skips=0
check() {  # check DESCRIPTION command...
  local what=$1
  shift
  if "$@"; then
    echo "PASS   : $what"
    passes=$((passes + 1))
  else
    echo "FAIL!  : $what"
    failures=$((failures + 1))
  fi
}
skip() {  # skip REASON
  if [ "${CI:-}" = true ]; then
    echo "FAIL!  : not run, and CI=true runs everything: $*"
    failures=$((failures + 1))
  else
    echo "SKIP   : $*"
    skips=$((skips + 1))
  fi
}
# checks_status: the exit status for what the checks found: 1 after a failure, else 77 (CTest's
# SKIP_RETURN_CODE of these tests) after a skip, else 0.
checks_status() {
  if [ "$failures" -gt 0 ]; then return 1; elif [ "$skips" -gt 0 ]; then return 77; fi
  return 0
}

wait_until() {  # wait_until SECONDS command...
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.1
  done
}

alive() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }
ms() { date +%s%3N; }  # the time now, in milliseconds since the epoch

# end_pid PID: ends a process of ours by its PID: SIGTERM, and SIGKILL when it is still there
# 10 s later (a part that hangs on its way out must not hold the test until its time-out);
# waits for it.
end_pid() {
  kill "$1" 2>/dev/null || { wait "$1" 2>/dev/null; return 0; }
  if ! wait_until 10 sh -c "! kill -0 $1 2>/dev/null || grep -q '^State:.*zombie' /proc/$1/status"; then
    log "pid $1 ($(cat "/proc/$1/comm" 2>/dev/null)) did not end on SIGTERM within 10 s: SIGKILL"
    kill -KILL "$1" 2>/dev/null
  fi
  wait "$1" 2>/dev/null
  return 0
}
# end_pids PID...: ends the given processes of ours by their PIDs, the last started first.
end_pids() {
  local i pids=("$@")
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do end_pid "${pids[i]}"; done
  return 0
}

# --- the frame of a test script ---------------------------------------------------------------
# begin_test [REPORT]: makes the scratch folder `work` and the list `pids` of processes to end;
# at the exit ends them (the last started first), the accessibility bus, the StatusNotifierItem
# host, the sound server and the desktop, and removes `work`. A script that ends before it has
# set finished=1 says so and runs the function REPORT first. E2E_KEEP=1 keeps `work` (and
# says where). A script that defines on_test_exit
# has it called first, with the exit status. A signal or a closed output still runs the
# clean-up. test_scratch is the same frame for a script that does not say when it has finished;
# begin_desktop_test (below) starts a desktop in it too.
begin_test() {
  TEST_REPORT=${1:-} TEST_SAYS_FINISHED=1 finished=
  test_frame
}
test_scratch() {
  TEST_REPORT= TEST_SAYS_FINISHED=
  test_frame
}
test_frame() {
  work=$(mktemp -d) pids=()
  trap end_test EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap '' PIPE
}
end_test() {
  local rc=$?
  if [ -n "$TEST_SAYS_FINISHED" ] && [ -z "$finished" ]; then
    echo "FAIL!  : the test ended early (status $rc)"
    [ -z "$TEST_REPORT" ] || "$TEST_REPORT"
  fi
  if declare -F on_test_exit >/dev/null; then on_test_exit "$rc"; fi
  end_pids "${pids[@]}"
  stop_a11y_bus
  stop_sni_host
  stop_sound
  stop_desktop
  if [ -n "${E2E_KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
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

# --- the opening of a desktop test script -------------------------------------------------------
# begin_desktop_test [--no-tray | --sni [--a11y] | --gnome | --plasma [--a11y]]: the frame of
# test_scratch, and the desktop: Xvfb, openbox and trayer; with --sni also xfce4-panel as a
# StatusNotifierItem host; --gnome and --plasma the whole desktop instead; --no-tray no tray
# host at all. Exits the script when the desktop does not come up.
begin_desktop_test() {
  test_scratch
  case ${1:-} in
    --gnome) start_gnome_desktop || exit 1 ;;
    --plasma) start_plasma_desktop "${@:2}" || exit 1 ;;
    --no-tray) start_desktop --no-tray || exit 1 ;;
    --sni) { start_desktop && start_sni_host "${@:2}"; } || exit 1 ;;
    *) start_desktop || exit 1 ;;
  esac
  log "desktop up after $SECONDS s"
}

# run_isolated E2E_TOOL "$0" "$@": runs the calling script again in a network namespace of its
# own (a user namespace too for an ordinary user), with ports and raw sockets of its own, and
# exits with its status; in there (ISOLATED=1) it returns. Where no namespace can be made it
# returns too, with ISOLATED empty. The X servers it starts get a socket folder of their own:
# an X server in another network namespace does not see their abstract sockets, takes the same
# display number and would replace their socket files in the shared /tmp/.X11-unix.
ISOLATED=${ISOLATED:-}
run_isolated() {
  local tool=$1
  shift
  [ -n "$ISOLATED" ] && return 0
  local private='mkdir -p /tmp/.X11-unix && mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix &&
    exec "$@"'
  if "$tool" isolated unshare -m --propagation private sh -c "$private" sh true 2>/dev/null; then
    ISOLATED=1 exec "$tool" isolated unshare -m --propagation private sh -c "$private" sh bash "$@"
  fi
  log "no namespace can be made here: $("$tool" isolated unshare -m --propagation private \
    sh -c "$private" sh true 2>&1)"
}
