#!/usr/bin/env bash
# One copy per settings folder while the first copy is still starting, without a display: the
# first copy waits for an X server that never answers (a loopback port that takes no
# connection), as at a slow log-in. A second start is answered all the same and ends with 0;
# a start beside a holder of the lock that cannot be asked says so and ends, instead of
# running as a second copy. Only this user's processes can hold the lock: another user's
# process (nobody) cannot open it, and one holding an older lock file does not keep this
# user's copy from running; a lock file that is a hard link or another user's is not written.
# Without a private folder for the socket, the copy and a later start say why.
# usage: single_copy_start_test.sh OMBRIVO E2E_TOOL
set -u
ombrivo=$1 tool=$2
source "$(dirname "$0")/lib/all.sh"

begin_portable_test "$ombrivo"
printf '[Server]\nPort1=1\nPort2=1\n' >"$work/dir/server.ini"

"$tool" serve 0 /dev/null silent >"$work/silent.port" 2>/dev/null &
pids+=($!)
wait_until 5 test -s "$work/silent.port"
# The X display at that port (6000 + its number).
stuck_display=127.0.0.1:$(($(cat "$work/silent.port") - 6000))

# start NAME [ENV...]: starts the folder's copy in the background; its output in NAME.out and
# NAME.err; sets started.
start() {
  local name=$1
  shift
  (cd "$work" && exec env "$@" "$work/dir/ombrivo" >"$work/$name.out" 2>"$work/$name.err" </dev/null) &
  started=$!
  pids+=("$started")
}
# ends_within SECONDS PID: the process ends by itself within SECONDS; sets status.
ends_within() {
  wait_until "$1" sh -c "! kill -0 $2" || return 1
  wait "$2"
  status=$?
}

start first DISPLAY="$stuck_display"
first=$started
wait_until 5 test -e "$work/dir/.ombrivo.lock"
sleep 1
check "the first copy waits for its display" alive "$first"
start second
ends_within 3 "$started"
check "a second start meanwhile ends at once with 0 (status ${status:-none}, '$(cat "$work/second.err")')" \
  test "${status:-}" = 0 -a ! -s "$work/second.err"
check "... and the first copy goes on waiting" alive "$first"
kill -TERM "$first"
wait "$first"

lock=$work/dir/.ombrivo.lock
check "the lock file is this user's alone ($(stat -c '%a %U' "$lock"))" \
  test "$(stat -c '%a %u' "$lock")" = "600 $(id -u)"

# A holder of the lock with no socket: a stuck copy whose socket has been removed, and which
# has not written its "PID UID" line (it has only just taken the lock). flock(1) takes the lock
# for the shell, which holds it on (as sleep) after flock has ended.
: >"$lock"
sh -c 'exec 9>>"$1" && flock 9 && exec sleep 60' sh "$lock" &
holder=$!
pids+=($holder)
wait_until 5 sh -c "! flock -n '$lock' true"
status=
# Beside it, at the same time, a start in a PID namespace of its own, which cannot tell which
# process holds the lock: it takes it for a copy of this user's all the same.
(exec unshare -Urpf --mount-proc "$work/dir/ombrivo" >/dev/null 2>"$work/unseen.err" </dev/null) &
unseen=$!
pids+=($unseen)
start unanswered DISPLAY="$stuck_display"
ends_within 15 "$started"
err=$(cat "$work/unanswered.err")
check "beside a holder that does not answer, a start ends with a status not 0 (${status:-none})" \
  test -n "${status:-}" -a "${status:-0}" != 0
check "... and one line that names the process holding the lock ('$err')" \
  test "$err" = "ombrivo: a copy with the settings folder $work/dir/ is already running (PID $holder) but does not answer; no second copy is started"
status=
ends_within 5 "$unseen"
err=$(cat "$work/unseen.err")
if [ "${status:-}" = 1 ] && grep -q "unshare: " <<<"$err"; then
  skip "no PID namespace can be made here: a start that cannot see the holder is not tried"
else
  check "a start that cannot tell the holder does not run beside it either (${status:-none}, '$err')" \
    test "${status:-}" = 1 -a "$err" = "ombrivo: a copy with the settings folder $work/dir/ is already running (which process, cannot be told: the system's lock table shows no process here holding it (one in another PID namespace?)) but does not answer; no second copy is started"
fi
kill -TERM "$holder"
wait "$holder" 2>/dev/null

# Gone, the holder leaves the file and no lock: the next start runs (and waits for its display).
start after DISPLAY="$stuck_display"
after=$started
sleep 2
check "once the holder has ended, the next start runs" alive "$after"
kill -TERM "$after"
wait "$after"

# Other users. They may pass through the folders (a portable folder in a home open to all).
chmod 755 "$work" "$work/dir"
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
if [ "$(id -u)" -ne 0 ] && ! as_nobody true 2>/dev/null; then
  skip "no other user's process can be started here: the other users' rows are not run"
else
  check "another user cannot open the lock file, so cannot hold it" \
    sh -c "! setpriv --reuid=65534 --regid=65534 --clear-groups flock -n '$lock' true 2>/dev/null"

  # A lock file an older copy made readable by all, held by another user since then: it is
  # made private, left to that user, and this user's copy runs; a later start finds it.
  rm -f "$lock"
  (umask 022 && : >"$lock")
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    sh -c 'exec 9<"$1" && flock 9 && exec sleep 60' sh "$lock" &
  foreign=$!
  pids+=($foreign)
  wait_until 5 sh -c "! flock -n '$lock' true"
  start beside DISPLAY="$stuck_display"
  beside=$started
  sleep 2
  check "beside another user's holder of an older lock file, this user's copy runs" alive "$beside"
  check "... saying so in one line ('$(cat "$work/beside.err")')" test "$(cat "$work/beside.err")" = \
    "ombrivo: the lock file $work/dir/.ombrivo.lock is held by process $foreign of user 65534, not by a copy of this user's; it is left to it"
  check "... the file made private ($(stat -c %a "$lock"))" test "$(stat -c %a "$lock")" = 600
  start later
  ends_within 5 "$started"
  check "... and a later start is answered by it, with 0 (${status:-none})" test "${status:-}" = 0
  kill -TERM "$beside" "$foreign"
  wait "$beside" "$foreign" 2>/dev/null

  # Lock files that are not this user's own: neither locked nor written through.
  printf 'keep me\n' >"$work/precious"
  for kind in "hard link" "another user's file"; do
    rm -f "$lock"
    case $kind in
      "hard link") ln "$work/precious" "$lock"; kept=$work/precious why="it is a hard link (2 names)" ;;
      *) printf 'keep me\n' >"$lock"; chown 65534:65534 "$lock" 2>/dev/null || { skip "$kind: no chown here"; continue; }
        kept=$lock why="it belongs to user 65534" ;;
    esac
    start "$kind" DISPLAY="$stuck_display"
    running=$started
    sleep 2
    check "a lock file that is $kind: the copy runs" alive "$running"
    check "... the file is not written ('$(cat "$kept")', $(stat -c %a "$kept"))" \
      test "$(cat "$kept")" = "keep me" -a "$(stat -c %a "$kept")" = 644
    check "... and one line says why ('$(cat "$work/$kind.err")')" test "$(cat "$work/$kind.err")" = \
      "ombrivo: the lock file $work/dir/.ombrivo.lock is not used: $why"
    start "$kind later"
    ends_within 5 "$started"
    check "... a later start is answered by its socket, with 0 (${status:-none})" test "${status:-}" = 0
    kill -TERM "$running"
    wait "$running"
  done
  rm -f "$lock"
fi

# No XDG_RUNTIME_DIR, and /tmp/ombrivo-UID open to others: no socket. In a mount namespace of
# its own with a /tmp of its own (the program, read from descriptor 3, and its folder in it
# too), as its root.
ns=$(unshare -Urm --propagation private sh -c '
  mount -t tmpfs tmpfs /tmp || exit 1
  mkdir -m 755 /tmp/ombrivo-0 /tmp/d && cat <&3 >/tmp/d/ombrivo && chmod 755 /tmp/d/ombrivo &&
    printf "[Server]\nPort1=1\nPort2=1\n" >/tmp/d/server.ini || exit 1
  cd /tmp && unset XDG_RUNTIME_DIR
  DISPLAY=$1 /tmp/d/ombrivo 2>/tmp/first.err &
  first=$!
  sleep 1
  /tmp/d/ombrivo 2>/tmp/second.err
  echo "$? $first"
  kill $first
  cat /tmp/first.err /tmp/second.err' sh "$stuck_display" 2>/dev/null 3<"$work/dir/ombrivo")
if [ -z "$ns" ]; then
  skip "no private mount namespace can be made here: the start without a private folder is not run"
else
  read -r second_status first_pid <<<"$(sed -n 1p <<<"$ns")"
  why="XDG_RUNTIME_DIR is not set, and /tmp/ombrivo-0 is not usable: other users may use it (mode 0755)"
  check "no private folder for the socket: the copy says why ('$(sed -n 2p <<<"$ns")')" \
    test "$(sed -n 2p <<<"$ns")" = "ombrivo: later starts cannot reach this copy: $why"
  check "... and a later start ends with 1, naming it and why ($second_status: '$(sed -n 3p <<<"$ns")')" \
    test "$second_status" = 1 -a "$(sed -n 3p <<<"$ns")" = \
    "ombrivo: a copy with the settings folder /tmp/d/ is already running (PID $first_pid); it cannot be asked: $why; no second copy is started"
fi
finished=1
echo "$failures failed"
[ "$failures" -eq 0 ]
