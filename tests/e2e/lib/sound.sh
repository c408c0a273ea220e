# A PulseAudio server with a null sink, for the desktop tests and scripts/run: the program
# plays into it, and a test records what was played from the sink's monitor. Needs
# frame.sh.

# start_sound sets HOME and XDG_RUNTIME_DIR (a private folder, SOUND_HOME), PULSE_SINK_NAME and
# SOUND_PID; restart_sound ends the server and starts it again in the same folder, where the
# programs that used it find it again; stop_sound ends the server and removes that folder.
SOUND_PID=
SOUND_HOME=
start_sound() {
  local home
  home=$(mktemp -d)
  SOUND_HOME=$home
  chmod 700 "$home"
  mkdir -m 700 "$home/run"
  export HOME="$home" XDG_RUNTIME_DIR="$home/run" PULSE_SINK_NAME=ombrivo_sink
  run_sound_server
}
run_sound_server() {
  pulseaudio -D --exit-idle-time=-1 -n --system=false \
    --load="module-null-sink sink_name=$PULSE_SINK_NAME" \
    --load=module-native-protocol-unix >/dev/null 2>&1 || { log "pulseaudio did not start"; return 1; }
  wait_until 10 test -s "$XDG_RUNTIME_DIR/pulse/pid" || return 1
  SOUND_PID=$(cat "$XDG_RUNTIME_DIR/pulse/pid")
  wait_until 10 pactl info
}
end_sound_server() {
  if [ -n "$SOUND_PID" ]; then
    kill "$SOUND_PID" 2>/dev/null || true
    local i
    for i in $(seq 50); do kill -0 "$SOUND_PID" 2>/dev/null || break; sleep 0.1; done
  fi
  SOUND_PID=
}
restart_sound() {
  end_sound_server
  rm -f "$XDG_RUNTIME_DIR/pulse/pid"
  run_sound_server
}

stop_sound() {
  end_sound_server
  if [ -n "$SOUND_HOME" ]; then rm -rf "$SOUND_HOME"; fi
  SOUND_HOME=
}
