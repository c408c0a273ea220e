#!/usr/bin/env bash
# `ombrivo --check` without a display, against loopback servers that accept, refuse or never
# answer: its two lines and its four exit statuses, and the reasons it gives for a server.ini
# that is missing, unreadable, too large or no file, and for lines it cannot write.
# usage: check_test.sh OMBRIVO E2E_TOOL
set -u
ombrivo=$1 tool=$2
source "$(dirname "$0")/lib/all.sh"

begin_portable_test "$ombrivo"

serve() {  # serve MODE: a loopback server; its port is in $work/MODE.port
  "$tool" serve 0 /dev/null "$1" >"$work/$1.port" 2>/dev/null &
  pids+=($!)
  wait_until 5 test -s "$work/$1.port"
}
serve accept
serve silent
accepting=$(cat "$work/accept.port") silent=$(cat "$work/silent.port")
refused_port "$tool" || { echo "FAIL!  : no refusing port"; exit 1; }

# run [ENV...]: ombrivo --check in the folder; sets out, err, status and ms (its duration).
run() {
  local t0=$EPOCHREALTIME
  env "$@" "$work/dir/ombrivo" --check >"$work/out" 2>"$work/err" </dev/null
  status=$?
  ms=$(((${EPOCHREALTIME/./} - ${t0/./}) / 1000))
  out=$(tr '\n' '|' <"$work/out") err=$(cat "$work/err")
}
port() { case $1 in accept) echo "$accepting" ;; refuse) echo "$refused" ;; silent) echo "$silent" ;; esac; }

# ENDPOINT1 ENDPOINT2 EXTRA_SERVER_LINES STATUS OUTPUT
while IFS='#' read -r one two extra want_status want_out; do
  printf '[Server]\nIP1=127.0.0.1\nIP2=localhost\nPort1=%s\nPort2=%s\n%b' \
    "$(port "$one")" "$(port "$two")" "$extra" >"$work/dir/server.ini"
  run
  check "$one, $two: exit $want_status, '$want_out' (exit $status, '$out', stderr '$err')" \
    test "$status" = "$want_status" -a "$out" = "$want_out" -a -z "$err"
done <<'TABLE'
accept#accept##0#Login: Online|Game: Online|
refuse#accept##1#Login: Offline|Game: Online|
accept#silent##1#Login: Online|Game: Offline|
refuse#refuse##2#Login: Offline|Game: Offline|
accept#refuse##1#Login: Online|Game: Offline|
silent#refuse#Name1=\nName2=Spiel Ä\n#2#: Offline|Spiel Ä: Offline|
TABLE
# (A refusal is offline: the grace counts from an earlier connection to the same endpoint.)

# The time limit comes from options.ini.
printf '[Server]\nPort1=%s\nPort2=%s\n' "$silent" "$accepting" >"$work/dir/server.ini"
printf '[Options]\nTimeout=150\n' >"$work/dir/options.ini"
run
check "Timeout=150 from options.ini: the silent server is given up after about 150 ms ($ms ms)" \
  test "$status" = 1 -a "$ms" -ge 150 -a "$ms" -lt 1500
run DISPLAY=:250
check "a display that is not there does not matter (exit $status, '$out')" test "$status" = 1
rm "$work/dir/options.ini"

rm "$work/dir/server.ini"
run
check "no server.ini: exit 3 and the folder on standard error ('$err')" \
  test "$status" = 3 -a -z "$out" -a "$err" = "ombrivo: no server.ini in $work/dir/"
# Something named server.ini that is no file is told as what it is, and never read.
for kind in folder fifo /dev/zero; do
  case $kind in
    folder) mkdir "$work/dir/server.ini" ;;
    fifo) mkfifo "$work/dir/server.ini" ;;
    *) ln -s "$kind" "$work/dir/server.ini" ;;
  esac
  run
  check "a $kind as server.ini: exit 3, not a regular file ('$err')" \
    test "$status" = 3 -a "$err" = "ombrivo: cannot read $work/dir/server.ini: it is not a regular file"
  rm -rf "$work/dir/server.ini"
done

# Lines that cannot be written give 3, whatever the poll found: a full disk, a reader that has
# gone (the program's own SIGPIPE as a shell gives it, not ignored as by this script).
printf '[Server]\nPort1=%s\nPort2=%s\n' "$accepting" "$accepting" >"$work/dir/server.ini"
"$work/dir/ombrivo" --check >/dev/full 2>"$work/err"
status=$? err=$(cat "$work/err")
check "--check >/dev/full: exit 3 ($status, '$err')" \
  test "$status" = 3 -a "$err" = "ombrivo: cannot write the results: No space left on device"
{ sleep 0.5 && env --default-signal=PIPE "$work/dir/ombrivo" --check 2>"$work/err"; echo $? >"$work/status"; } | head -c0
status=$(cat "$work/status") err=$(cat "$work/err")
check "--check | head -c0: exit 3, not killed by SIGPIPE ($status, '$err')" \
  test "$status" = 3 -a "$err" = "ombrivo: cannot write the results: Broken pipe"
rm "$work/dir/server.ini"

truncate -s 65M "$work/dir/server.ini"
run
check "a server.ini of 65 MiB: exit 3 ('$err')" \
  test "$status" = 3 -a "$err" = "ombrivo: cannot read $work/dir/server.ini: it is larger than 64 MiB"

printf '[Server]\nPort1=%s\n' "$accepting" >"$work/dir/server.ini"
chmod 000 "$work/dir/server.ini"
chmod 755 "$work" "$work/dir"
if [ "$(id -u)" -eq 0 ]; then
  # root reads any file: the user who cannot is nobody.
  run setpriv --reuid=65534 --regid=65534 --clear-groups
else
  run
fi
check "an unreadable server.ini: exit 3 ('$err')" \
  test "$status" = 3 -a "$err" = "ombrivo: cannot read $work/dir/server.ini: Permission denied"
finished=1
echo "$failures failed"
[ "$failures" -eq 0 ]
