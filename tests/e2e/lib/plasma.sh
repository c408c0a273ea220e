# KDE Plasma 5.27 (X11), headless: start_plasma_desktop (KWin, kded5, plasmashell), and the
# program's item in the panel's System Tray, found in a screenshot.

# start_plasma_desktop starts Xvfb, a private session (HOME, session bus) and KWin, kded5 and
# plasmashell on it, each waited for until it does what the tests need and started again
# (three tries) when it does not; on failure desktop_report says why. stop_desktop ends them
# all. DESKTOP_SHELL_PID is plasmashell, which draws the tray items. It takes some 5 s to come
# up, more on its very first start on a machine (caches).

# plasmashell is up once its System Tray has registered as the StatusNotifierHost with the
# watcher (kded5's) and it shows its panel.
plasma_ready() {
  alive "$DESKTOP_SHELL_PID" && bus_name_owned org.kde.StatusNotifierWatcher &&
    sni_host_registered &&
    xdotool search --classname plasmashell >/dev/null 2>&1
}

# kded5 is up once it is on the bus; its StatusNotifierWatcher module is loaded when the
# shell's System Tray asks for it.
KDED_PID=
kded_ready() { alive "$KDED_PID" && bus_name_owned org.kde.kded5; }

# KWin is up once the window it announces itself with exists (KWin publishes no work area
# before a panel asks for a strut).
kwin_ready() {
  local w
  alive "$DESKTOP_WM_PID" || return 1
  w=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
  [ -n "$w" ] && xprop -id "$w" _NET_WM_NAME 2>/dev/null | grep -q KWin
}

start_plasma_parts() {
  KWIN_COMPOSE=N kwin_x11 --replace >>"$DESKTOP_LOGS/kwin.log" 2>&1 &
  DESKTOP_WM_PID=$!
  await_part "$DESKTOP_WM_PID" kwin_x11 kwin_ready || { DESKTOP_WM_PID=; return 1; }
  kded5 >>"$DESKTOP_LOGS/kded5.log" 2>&1 &
  KDED_PID=$!
  await_part "$KDED_PID" kded5 kded_ready || return 1
  start_plasma_shell
}

# start_plasma_shell: plasmashell (the panel and its System Tray, the StatusNotifierHost) on the
# running KWin and kded5; also again after stop_desktop_shell (a shell that crashed).
start_plasma_shell() {
  env ${PLASMA_A11Y:+QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1} plasmashell --no-respawn \
    >>"$DESKTOP_LOGS/plasmashell.log" 2>&1 &
  DESKTOP_SHELL_PID=$!
  await_part "$DESKTOP_SHELL_PID" plasmashell plasma_ready || { DESKTOP_SHELL_PID=; return 1; }
}
stop_desktop_shell() {
  [ -n "$DESKTOP_SHELL_PID" ] && stop_desktop_part "$DESKTOP_SHELL_PID"
  DESKTOP_SHELL_PID=
}

# start_plasma_desktop [--a11y]: with --a11y the accessibility bus is started first and
# plasmashell puts its objects on it (the menus it draws for tray items among them).
PLASMA_A11Y=
start_plasma_desktop() {
  PLASMA_A11Y=
  DESKTOP_LOGS=$(mktemp -d "${TMPDIR:-/tmp}/ombrivo-desktop.XXXXXX")
  retry 3 start_xvfb || { desktop_report; return 1; }
  new_session_home
  start_session_bus || { desktop_report; return 1; }
  DESKTOP_PIDS+=("$SESSION_BUS_PID")
  if [ "${1:-}" = --a11y ]; then
    PLASMA_A11Y=1
    start_a11y_bus || { desktop_report; return 1; }
  fi
  export KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 XDG_CURRENT_DESKTOP=KDE \
    XDG_SESSION_DESKTOP=KDE XDG_SESSION_TYPE=x11
  printf '[Daemon]\nAutolock=false\nLockOnResume=false\n' >"$HOME/.config/kscreenlockerrc"
  printf '[KSplash]\nEngine=none\nTheme=None\n' >"$HOME/.config/ksplashrc"
  local i pid
  for i in 1 2 3; do
    start_plasma_parts && return 0
    [ $i -lt 3 ] && log "Plasma on $DISPLAY not complete: starting its parts again ($((i + 1)) of 3)"
    # Everything after the session bus goes.
    for ((pid = ${#DESKTOP_PIDS[@]} - 1; pid >= 2; pid--)); do
      stop_desktop_part "${DESKTOP_PIDS[pid]}"
    done
    DESKTOP_WM_PID= DESKTOP_SHELL_PID=
  done
  desktop_report
  return 1
}

# plasma_tray_item_box COLOUR...: "X Y W H COUNT" of the pixels of those colours in Plasma's
# bottom panel (its last 44 rows), from a screenshot; nothing when none is there.
plasma_tray_item_box() {
  local shot
  shot=$(mktemp --suffix=.png)
  import -window root "$shot" 2>/dev/null
  colour_box "$shot" 0 724 1024 44 "$@"
  rm -f "$shot"
}
