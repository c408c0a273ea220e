#!/usr/bin/env bash
# The real program where the sound cannot be played for want of a sound system: no sound server
# to reach (PulseAudio named, nobody there), or no SDL (its library made unreadable in a private
# mount namespace). With Sound=1 one box at start-up, read over AT-SPI: the sound system's
# description and how to stop the message; the sound due at later changes of endpoint 1 to
# online shows nothing. With Sound=0 no box at all, until the options dialog turns the sound on
# (real mouse clicks): then one box, and nothing at the changes to online after it.
# usage: sound_device_test.sh OMBRIVO E2E_TOOL
set -u
ombrivo=$1 tool=$2
source "$(dirname "$0")/lib/all.sh"
a11y=(/usr/bin/python3 "$OMBRIVO_ROOT/tests/e2e/a11y_tool.py")

on_test_exit() {
  [ "$failures" -eq 0 ] && [ "$1" -eq 0 ] && return
  for f in "$work"/*/ombrivo.log; do echo "--- $f"; cat "$f"; done
}
begin_desktop_test
new_session_home
start_session_bus || exit 1
DESKTOP_PIDS+=("$SESSION_BUS_PID")
start_a11y_bus || exit 1

# Endpoint 2 accepts and counts the polls; endpoint 1's port is kept, refusing or accepting as
# login_server says.
"$tool" listen 0 600 >"$work/accepts2" &
pids+=($!)
refused_port "$tool" || { echo "FAIL!  : no refusing port"; exit 1; }
port1=$refused port1_server=${pids[-1]}
wait_until 5 test -s "$work/accepts2"
port2=$(head -n 1 "$work/accepts2")
polls() { echo $(($(wc -l <"$work/accepts2") - 1)); }
login_server() {  # login_server accept|refuse
  end_pid "$port1_server"
  rm -f "$work/port1.ready"
  "$tool" serve "$port1" "$work/login.log" "$1" >"$work/port1.ready" &
  port1_server=$!
  pids+=($!)
  wait_until 5 test -s "$work/port1.ready"
}
# after_polls N: waits until N more polls have reached endpoint 2.
after_polls() {
  local until=$(($(polls) + $1))
  wait_until $((5 + 3 * $1)) sh -c "test \$((\$(wc -l <'$work/accepts2') - 1)) -ge $until"
}
# comes_online_twice: endpoint 1 comes online, goes offline (past its refusal grace) and comes
# online again; says how many of these polls found it online.
comes_online_twice() {
  local before
  before=$(cat "$work/login.log" 2>/dev/null | wc -l)
  login_server accept
  after_polls 2
  login_server refuse
  after_polls 4
  login_server accept
  after_polls 2
  login_server refuse
  online_polls=$(($(cat "$work/login.log" 2>/dev/null | wc -l) - before))
}

prepare() {  # prepare NAME SOUND: a folder with the program, the chime and the options
  mkdir "$work/$1"
  cp "$ombrivo" "$OMBRIVO_ROOT/resources/online.wav" "$work/$1/"
  printf '[Server]\nIP1=127.0.0.1\nIP2=127.0.0.1\nPort1=%s\nPort2=%s\n' "$port1" "$port2" \
    >"$work/$1/server.ini"
  printf '[Options]\nTimeout=300\nRefresh=1\nSound=%s\n' "$2" >"$work/$1/options.ini"
}
box() { dialog_of "$app" Ombrivo; }
no_box() { ! box >/dev/null; }
close_box() {
  local b
  b=$(box) || return 0
  xdotool windowactivate --sync "$b" 2>/dev/null
  xdotool key --clearmodifiers Return
  wait_until 5 no_box
}
hint='To stop this message, untick "Play Sound when Online" in Options.'
# check_box WHAT DESCRIPTION: one box is open, saying DESCRIPTION and how to stop it.
check_box() {
  wait_until 20 box
  local b
  b=$(box)
  check "$1: a box, titled \"Ombrivo\"" test -n "$b"
  [ -n "$b" ] || return
  wait_until 10 sh -c "'${a11y[0]}' '${a11y[1]}' tree Ombrivo | grep -qF '$2'"
  "${a11y[@]}" tree Ombrivo >"$work/tree" 2>&1
  check "$1: it says \"$2\"" grep -qF "$2" "$work/tree"
  check "$1: and on a line of its own: $hint" grep -qxF "$hint|" "$work/tree"
  close_box
}
no_server=(SDL_AUDIODRIVER=pulseaudio "PULSE_SERVER=unix:$work/no-sound-server"
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)

# --- Sound=1, no sound server: one box at start-up, nothing at the changes to online
prepare on 1
APP_DIR=$work/on start_app "${no_server[@]}"
check_box "Sound=1, no sound server" "Could not setup connection to PulseAudio."
comes_online_twice
check "Sound=1: no box at the changes to online after it ($online_polls polls saw it online)" \
  eval 'test "$online_polls" -ge 2 && no_box'
end_pid "$app"
wait_until 5 test -z "$(xembed_icon)"  # the next program's icon is the only one

# --- Sound=0, no sound server: no box, until the options dialog turns the sound on
prepare off 0
APP_DIR=$work/off start_app "${no_server[@]}"
wait_until 15 test -n "$(xembed_icon)"
icon=$(xembed_icon)
after_polls 2
comes_online_twice
check "Sound=0: no box at start-up nor at the changes to online ($online_polls polls saw it online)" \
  eval 'test "$online_polls" -ge 2 && no_box'
choose_from_tray_menu "$icon" 6  # Options
wait_until 10 window_of "$app" Options
options=$(window_of "$app" Options)
check "the options dialog opens" test -n "$options"
click_in() {  # click_in WIN X Y: a click at X, Y inside WIN's client area
  local x y
  x=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print $NF}')
  y=$(xwininfo -id "$1" | awk '/Absolute upper-left Y/ {print $NF}')
  xdotool mousemove $((x + $2)) $((y + $3)) click 1
}
if [ -n "$options" ]; then
  click_in "$options" 16 40  # "Play Sound when Online"
  click_in "$options" 48 164  # OK
fi
check_box "Sound=0, turned on in the options dialog" "Could not setup connection to PulseAudio."
comes_online_twice
check "turned on: no box at the changes to online after it ($online_polls polls saw it online)" \
  eval 'test "$online_polls" -ge 2 && no_box'
end_pid "$app"
check "options.ini keeps the sound on" grep -qx 'Sound=1' "$work/off/options.ini"

# --- no SDL: its library is /dev/null in a mount namespace of the program's own
sdl=$(readlink -f "$(ldconfig -p | awk '$1 == "libSDL2-2.0.so.0" {print $NF; exit}')")
if [ "$(id -u)" -ne 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
  skip "no mount namespace of root's can be made here: the program without SDL is not tried"
elif [ ! -f "$sdl" ]; then
  skip "SDL is not installed here: nothing to hide"
else
  prepare nosdl 1
  app_cmd=(unshare -m --propagation private sh -c 'mount --bind /dev/null "$0" && exec "$@"' "$sdl")
  APP_DIR=$work/nosdl start_app QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  app_cmd=()
  # The program is a child of unshare's sh, which it replaced: the same PID.
  check_box "no SDL" "No sound: SDL 2 (libSDL2-2.0.so.0) cannot be loaded; install the package libsdl2-2.0-0."
  end_pid "$app"
fi

checks_status
