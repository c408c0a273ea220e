#!/usr/bin/env bash
# Runs a test program on a virtual desktop (Xvfb, openbox, trayer) with Qt's xcb platform.
# usage: in_desktop.sh PROGRAM [ARGS...]
set -u
source "$(dirname "$0")/lib/all.sh"
begin_desktop_test
# Bounded, so that a program that hangs (at its exit, say) is reported here and not only by
# CTest's time-out, which would leave nothing to go on.
timeout -k 5 "${IN_DESKTOP_LIMIT:-100}" env QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy "$@"
rc=$?
log "$(basename "$1") ended with status $rc after $SECONDS s"
[ $rc -eq 124 ] && log "it did not end within ${IN_DESKTOP_LIMIT:-100} s"
[ $rc -eq 0 ] || desktop_report
exit $rc
