#!/usr/bin/env bash
# Runs bench_startup on a virtual desktop (Xvfb, openbox, trayer) with a PulseAudio null sink,
# both started and stopped here.
# usage: bench/desktop_bench.sh [build dir=build] [rounds=15] [idle seconds=60] [sound rounds=5]
set -u
source "$(dirname "$0")/../scripts/lib/common.sh"
source "$OMBRIVO_ROOT/tests/e2e/lib/frame.sh"
source "$OMBRIVO_ROOT/tests/e2e/lib/xdesktop.sh"
source "$OMBRIVO_ROOT/tests/e2e/lib/sound.sh"
build=${1:-$OMBRIVO_ROOT/build}
shift || true
cleanup() { stop_sound; stop_desktop; }
trap cleanup EXIT
cmake --build "$build" --target ombrivo bare_tray bench_startup >/dev/null || exit 1
start_desktop || exit 1
start_sound || exit 1
SDL_AUDIODRIVER=pulseaudio "$build/bench/bench_startup" "$build/ombrivo" "$build/bench/bare_tray" "$@"
