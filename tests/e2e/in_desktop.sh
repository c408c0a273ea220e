#!/usr/bin/env bash
# Runs a test program on a virtual desktop (Xvfb, openbox, trayer) with Qt's xcb platform.
# usage: in_desktop.sh PROGRAM [ARGS...]
set -u
source "$(dirname "$0")/../../scripts/lib/common.sh"
trap stop_desktop EXIT
# A signal or a closed output still runs the clean-up: nothing started here is left behind.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
trap '' PIPE
start_desktop || exit 1
QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy "$@"
rc=$?
[ $rc -eq 0 ] || desktop_report
exit $rc
