#!/usr/bin/env bash
# Runs bench_desktop_soak on a virtual desktop (Xvfb, openbox, trayer) with a PulseAudio null
# sink, both started and stopped here, with the program's own online.wav. The program's
# standard error (with a sanitizer build, its leak report at the end) is kept in the file given.
# usage: bench/desktop_soak.sh [program=build/ombrivo] [polls=2000] [stderr file=/dev/null]
set -u
source "$(dirname "$0")/../scripts/lib/common.sh"
source "$OMBRIVO_ROOT/tests/e2e/lib/frame.sh"
source "$OMBRIVO_ROOT/tests/e2e/lib/xdesktop.sh"
source "$OMBRIVO_ROOT/tests/e2e/lib/sound.sh"
program=${1:-$OMBRIVO_ROOT/build/ombrivo}
shift || true
build=$OMBRIVO_ROOT/build
cleanup() { stop_sound; stop_desktop; }
trap cleanup EXIT
cmake --build "$build" --target ombrivo bench_desktop_soak >/dev/null || exit 1
start_desktop || exit 1
start_sound || exit 1
SDL_AUDIODRIVER=pulseaudio "$build/bench/bench_desktop_soak" "$program" \
  "$OMBRIVO_ROOT/resources/online.wav" "$@"
