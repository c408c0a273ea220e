# The virtual X desktop of the tests and of scripts/run: Xvfb, openbox and trayer
# (start_desktop, stop_desktop, desktop_report), its work area, two RandR monitors, and
# colours found in a screenshot. The whole desktops (gnome.sh, plasma.sh) start their parts
# with start_xvfb and await_part from here. Needs frame.sh.

# start_desktop sets DISPLAY and DESKTOP_PIDS (and DESKTOP_LOGS, the folder of the parts'
# output); stop_desktop ends what start_desktop started. Each part is waited for until it does
# what the tests need of it, and started again (a bounded number of times) when it does not;
# on failure desktop_report prints what is needed to see why. A loaded machine, or caches that
# are built on the very first start after installation, can make any part slow.
# The stop functions also work under `set -e` (a stopped process's wait status is no error).
DESKTOP_PIDS=()
DESKTOP_LOGS=
DESKTOP_WM_PID=
DESKTOP_TRAY_PID=
DESKTOP_SHELL_PID=  # a whole desktop's shell (gnome.sh, plasma.sh), which draws the tray items
SESSION_HOMES=()  # the private HOMEs of its sessions (session.sh), removed by stop_desktop
DESKTOP_WAIT=${DESKTOP_WAIT:-30}  # seconds each part may take to come up

# The work area of the first desktop as "X Y WIDTH HEIGHT"; nothing while there is none.
work_area() {
  xprop -root _NET_WORKAREA 2>/dev/null |
    sed -n 's/^_NET_WORKAREA(CARDINAL) = \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\).*/\1 \2 \3 \4/p'
}

# The window manager is up once it has announced itself and published the work area.
wm_ready() {
  alive "$DESKTOP_WM_PID" && xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
    [ -n "$(work_area)" ]
}

# The tray host is up once its panel exists and the window manager has taken its strut off the
# work area (a full-width trayer at the bottom, 24 pixels high).
tray_ready() {
  local area
  alive "$DESKTOP_TRAY_PID" && alive "$DESKTOP_WM_PID" || return 1
  xwininfo -root -tree 2>/dev/null | grep -q '"panel"' || return 1
  area=$(work_area)
  [ "${area##* }" = 744 ]
}

# Stops one process of DESKTOP_PIDS and forgets it.
stop_desktop_part() {
  local pid=$1 i
  end_pid "$pid"
  for i in "${!DESKTOP_PIDS[@]}"; do
    [ "${DESKTOP_PIDS[i]}" = "$pid" ] && unset 'DESKTOP_PIDS[i]'
  done
  DESKTOP_PIDS=("${DESKTOP_PIDS[@]}")
}

start_xvfb() {  # start_xvfb [further Xvfb arguments]
  local fifo n= pid
  fifo="$DESKTOP_LOGS/displayfd"
  rm -f "$fifo"
  mkfifo "$fifo"
  # -noreset: the server keeps its root window's properties (work area, resources such as
  # Xft.dpi) when its last client disconnects, so a part that goes away cannot wipe them.
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp "$@" 3>"$fifo" \
    >>"$DESKTOP_LOGS/xvfb.log" 2>&1 &
  pid=$!
  DESKTOP_PIDS+=($pid)
  read -r -t "$DESKTOP_WAIT" n <"$fifo" || n=
  rm -f "$fifo"
  if [ -z "$n" ]; then
    log "Xvfb gave no display number within $DESKTOP_WAIT s"
    stop_desktop_part "$pid"
    return 1
  fi
  export DISPLAY=":$n"
  wait_until "$DESKTOP_WAIT" xdpyinfo && return 0
  log "display $DISPLAY does not answer"
  stop_desktop_part "$pid"
  return 1
}

# await_part PID NAME READY: counts the desktop part PID in, then waits until the command READY
# succeeds. Otherwise it says why (not ready in time, or ended), ends the part and fails.
await_part() {
  local pid=$1 name=$2 ready=$3
  DESKTOP_PIDS+=($pid)
  wait_until "$DESKTOP_WAIT" "$ready" && return 0
  if alive "$pid"; then log "$name not ready within $DESKTOP_WAIT s"; else
    wait "$pid" 2>/dev/null
    log "$name ended (status $?)"
  fi
  stop_desktop_part "$pid"
  return 1
}

start_wm() {
  openbox --sm-disable >>"$DESKTOP_LOGS/openbox.log" 2>&1 &
  DESKTOP_WM_PID=$!
  await_part "$DESKTOP_WM_PID" openbox wm_ready || { DESKTOP_WM_PID=; return 1; }
}

start_tray() {
  trayer --edge bottom --align right --SetPartialStrut true --SetDockType true --height 24 \
    >>"$DESKTOP_LOGS/trayer.log" 2>&1 &
  DESKTOP_TRAY_PID=$!
  await_part "$DESKTOP_TRAY_PID" trayer tray_ready || { DESKTOP_TRAY_PID=; return 1; }
}

# stop_tray: ends the trayer that start_tray started (a panel that goes away under a program).
stop_tray() {
  [ -n "$DESKTOP_TRAY_PID" ] && stop_desktop_part "$DESKTOP_TRAY_PID"
  DESKTOP_TRAY_PID=
}

# start_desktop [--no-tray]: Xvfb, openbox and (unless --no-tray) trayer. Returns non-zero,
# after printing desktop_report, when a part does not come up; stop_desktop then cleans up.
start_desktop() {
  DESKTOP_LOGS=$(mktemp -d "${TMPDIR:-/tmp}/ombrivo-desktop.XXXXXX")
  retry 3 start_xvfb || { desktop_report; return 1; }
  # A window manager that dies takes the tray host's strut with it: start both again.
  local i
  for i in 1 2 3; do
    if retry 3 start_wm; then
      [ "${1:-}" = --no-tray ] && return 0
      retry 3 start_tray && wm_ready && return 0
    fi
    log "desktop on $DISPLAY not complete: starting the window manager and tray host again"
    [ -n "$DESKTOP_TRAY_PID" ] && stop_desktop_part "$DESKTOP_TRAY_PID"
    [ -n "$DESKTOP_WM_PID" ] && stop_desktop_part "$DESKTOP_WM_PID"
    DESKTOP_TRAY_PID= DESKTOP_WM_PID=
  done
  desktop_report
  return 1
}

# desktop_report [WINDOW]: the state of the virtual desktop (and of one window), for failures.
desktop_report() {
  local name pid f
  echo "--- virtual desktop on ${DISPLAY:-(none)}"
  for name in wm tray shell; do
    case $name in
      wm) pid=$DESKTOP_WM_PID ;; tray) pid=$DESKTOP_TRAY_PID ;; shell) pid=$DESKTOP_SHELL_PID ;;
    esac
    [ $name = shell ] && [ -z "$pid" ] && continue
    if [ -z "$pid" ]; then echo "$name: not running"; elif alive "$pid"; then
      echo "$name: pid $pid running"; else echo "$name: pid $pid has ended"; fi
  done
  xprop -root _NET_SUPPORTING_WM_CHECK _NET_WORKAREA _NET_CLIENT_LIST _NET_ACTIVE_WINDOW 2>&1
  echo "--- windows"
  xwininfo -root -tree 2>&1 | grep -v '^ *$' | head -n 40
  if [ -n "${1:-}" ]; then
    echo "--- window $1"
    xwininfo -id "$1" 2>&1 | grep -E 'Absolute|Width|Height|Map State'
    xprop -id "$1" 2>&1 | grep -E '^(_NET_WM|WM_NAME|WM_CLASS|WM_STATE|WM_HINTS|WM_NORMAL)'
  fi
  for f in "${DESKTOP_LOGS:-/nonexistent}"/*.log; do
    [ -s "$f" ] || continue
    echo "--- $(basename "$f")"
    tail -n 30 "$f"
  done
}

stop_desktop() {
  local i
  end_pids "${DESKTOP_PIDS[@]}"
  DESKTOP_PIDS=()
  DESKTOP_WM_PID= DESKTOP_TRAY_PID= DESKTOP_SHELL_PID=
  if [ -n "$DESKTOP_LOGS" ]; then rm -rf "$DESKTOP_LOGS"; fi
  DESKTOP_LOGS=
  for i in "${SESSION_HOMES[@]}"; do rm -rf "$i"; done
  SESSION_HOMES=()
}

# two_monitors [PRIMARY]: the virtual desktop's screen as two RandR monitors side by side,
# "left" and "right", PRIMARY ("right" unless "left" is given) the primary one (a laptop beside
# a bigger screen); programs started afterwards see two screens. one_monitor makes it one
# again. Needs the -noreset of start_xvfb.
two_monitors() {
  local w h left=left right='*right'
  [ "${1:-right}" = left ] && left='*left' right=right
  read -r w h < <(xdpyinfo | sed -n 's/^ *dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p')
  xrandr --setmonitor "$left" "$((w / 2))/135x$h/203+0+0" none >/dev/null &&
    xrandr --setmonitor "$right" "$((w / 2))/135x$h/203+$((w / 2))+0" none >/dev/null &&
    xrandr --listmonitors | grep -q "\*${1:-right}"
}
one_monitor() {
  xrandr --delmonitor left >/dev/null 2>&1
  xrandr --delmonitor right >/dev/null 2>&1
  return 0
}

# colour_box IMAGE X Y W H COLOUR...: where in the region X Y W H of IMAGE the pixels of any of
# the colours ("#RRGGBB") are, as "X Y W H COUNT" in the image's coordinates: their bounding
# box and how many there are. Nothing when there are none.
colour_box() {
  local image=$1 x=$2 y=$3 w=$4 h=$5
  shift 5
  convert "$image" -crop "${w}x$h+$x+$y" +repage txt:- 2>/dev/null |
    awk -v x0="$x" -v y0="$y" -v colours="$*" '
      BEGIN { n = split(colours, c, " "); for (i = 1; i <= n; i++) want[toupper(c[i])] = 1 }
      NR > 1 && ($3 in want) {
        split($1, p, "[,:]"); px = p[1] + x0; py = p[2] + y0; count++
        if (count == 1 || px < l) l = px; if (count == 1 || px > r) r = px
        if (count == 1 || py < t) t = py; if (count == 1 || py > b) b = py
      }
      END { if (count) print l, t, r - l + 1, b - t + 1, count }'
}

# drawing_pixels XPM: how many opaque pixels one of our drawings (resources/images/*.xpm) has.
drawing_pixels() {
  awk -F'"' 'NR == 3 { split($2, h, " "); colours = h[3] }
    /^"/ { row++; if (row > colours + 1) { gsub(/\./, "", $2); n += length($2) } } END { print n }' "$1"
}
# drawing_colours XPM: its colours, "#RRGGBB ...", as colour_box takes them.
drawing_colours() { grep -o 'c #[0-9A-Fa-f]*' "$1" | cut -c3- | tr '\n' ' '; }
# region_colours IMAGE X Y W H: how many colours the region X Y W H of IMAGE has (a drawing
# scaled blends its colours into many more).
region_colours() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -unique-colors txt:- 2>/dev/null | grep -c '^[0-9]'
}
# drawn_as IMAGE X Y W H XPM: the region X Y W H of IMAGE shows the drawing as it is, not
# scaled: exactly as many pixels of its colours as it has opaque pixels.
drawn_as() {
  local found
  # shellcheck disable=SC2046
  found=$(colour_box "$1" "$2" "$3" "$4" "$5" $(drawing_colours "$6"))
  [ "${found##* }" = "$(drawing_pixels "$6")" ]
}
