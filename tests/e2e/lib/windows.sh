# The program's windows and menus on an X desktop, seen with xprop and xwininfo and used with
# xdotool: the status window and the task bar's view of it, the icon in trayer, the tray menu
# opened on the icon or, with no tray, on the window, and windows by their titles (boxes).

# status_window [--all] [--mapped] [--pid PID]: the id of the program's status window (named
# "Ombrivo", 120x46: not Qt's 1x1 client leader of the same name), or with --all the ids of
# every such window, one a line; fails when there is none. With --mapped only windows that are
# mapped count, with --pid only those of that process.
status_window() {
  local w all= search=()
  while [ $# -gt 0 ]; do
    case $1 in
      --all) all=1 ;;
      --mapped) search+=(--onlyvisible) ;;
      --pid) search+=(--pid "$2"); shift ;;
    esac
    shift
  done
  local found=
  for w in $(xdotool search "${search[@]}" --name '^Ombrivo$' 2>/dev/null); do
    xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 120x46' || continue
    echo "$w"
    found=1
    [ -n "$all" ] || return 0
  done
  [ -n "$found" ]
}

# The task bar's view of a window W: in_taskbar (managed, in _NET_CLIENT_LIST, and without
# _NET_WM_STATE_SKIP_TASKBAR), iconic (WM_STATE Iconic, still managed), withdrawn (unmapped and
# not managed), normal (WM_STATE Normal and viewable), on_top (_NET_WM_STATE_ABOVE).
managed() { xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -qi "$(printf '0x%x' "$1")\b"; }
in_taskbar() {
  managed "$1" && ! xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q SKIP_TASKBAR
}
skips_taskbar() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q SKIP_TASKBAR; }
on_top() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE; }
iconic() { managed "$1" && xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }
normal() {
  xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Normal' &&
    xwininfo -id "$1" 2>/dev/null | grep -q IsViewable
}
withdrawn() { ! managed "$1" && xwininfo -id "$1" 2>/dev/null | grep -q IsUnMapped; }

# xembed_icon: the id of the program's icon window in trayer's panel, or nothing.
xembed_icon() {
  local panel
  panel=$(xwininfo -root -tree 2>/dev/null | awk '/"panel"/ {print $1; exit}')
  [ -n "$panel" ] && xwininfo -tree -id "$panel" 2>/dev/null | awk '/"ombrivo"/ {print $1; exit}'
}

# program_menu_shown: the program's menu is open (a viewable window of the program that the
# window manager does not manage, at least 100 pixels high: not a tooltip).
program_menu_shown() {
  local w info
  for w in $(xwininfo -root -children | awk '/"ombrivo"/ {print $1}'); do
    info=$(xwininfo -id "$w" 2>/dev/null)
    grep -q 'Override Redirect State: yes' <<<"$info" && grep -q 'Map State: IsViewable' <<<"$info" &&
      [ "$(sed -n 's/^ *Height: *//p' <<<"$info")" -ge 100 ] && return 0
  done
  return 1
}

# click_until BUTTON READY: clicks BUTTON where the mouse is until the command READY succeeds
# (within 2 s of a click), three clicks at most. Now and then a click on a tray icon opens
# nothing, the more often the sooner it follows the last menu's close; a user clicks again,
# and so does this.
click_until() {
  local i
  for i in 1 2 3; do
    xdotool click "$1"
    wait_until 2 "$2" && return 0
  done
  return 1
}

# open_tray_menu ICON: opens the tray menu with a right click on the icon's window ICON.
program_menu_closed() { ! program_menu_shown; }
open_tray_menu() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  open_menu_at $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) "tray menu"
}
# open_menu_at X Y WHAT: a right click there until a menu of the program is open.
open_menu_at() {
  wait_until 5 program_menu_closed
  xdotool mousemove "$1" "$2"
  click_until 3 program_menu_shown && return 0
  echo "$3 did not open"
  return 1
}

# choose_from_tray_menu ICON N: opens the tray menu and chooses its Nth command (separators do
# not count: 1 is the server's title, 4 Refresh, 6 Options, 8 Quit) with the arrow keys.
choose_from_tray_menu() { choose_from_program_menu open_tray_menu "$@"; }
# choose_from_program_menu OPEN WINDOW N: the same with the menu that the function OPEN opens
# on WINDOW.
choose_from_program_menu() {
  local i
  "$1" "$2" || return 1
  for ((i = 0; i < $3; i++)); do xdotool key Down; done
  xdotool key Return
}

# --- the program's status window with no tray: its own menu, the task bar ---------------------
# on_window WIN: the mouse on the window's picture, clear of a panel along the bottom that it
# may overlap. open_window_menu WIN opens the tray menu with a right click there;
# choose_from_window_menu WIN N chooses its Nth command (as choose_from_tray_menu counts).
window_point() {  # "X Y" of that place
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo $((X + 60)) $((Y + 18))
}
on_window() { xdotool mousemove $(window_point "$1"); }
open_window_menu() { open_menu_at $(window_point "$1") "the menu on the window"; }
choose_from_window_menu() { choose_from_program_menu open_window_menu "$@"; }
# restore_window WIN: opens an iconified window as a task bar does (_NET_ACTIVE_WINDOW).
restore_window() { xdotool windowactivate "$1" 2>/dev/null; wait_until 5 normal "$1"; }

# --- windows by their titles ---------------------------------------------------------------------
# title_of WIN: the X11 title of a window, its _NET_WM_NAME. window_of PID TITLE: the first
# window of process PID whose title is exactly TITLE; dialog_of PID TITLE: the same among its
# dialog windows (a box, the options dialog), since the status window has a title too.
title_of() { xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
window_of() {
  local w
  for w in $(xdotool search --pid "$1" --name "^$2\$" 2>/dev/null); do
    [ "$(title_of "$w")" = "$2" ] && { echo "$w"; return 0; }
  done
  return 1
}
dialog_of() {
  local w
  for w in $(xdotool search --pid "$1" --name "^$2\$" 2>/dev/null); do
    [ "$(title_of "$w")" = "$2" ] &&
      xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG &&
      { echo "$w"; return 0; }
  done
  return 1
}
