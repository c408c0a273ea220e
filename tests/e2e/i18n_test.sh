#!/usr/bin/env bash
# The real program in the user's language, read where the user reads it: under
# LANG=ru_RU.UTF-8 and LANG=de_DE.UTF-8 the tray menu's captions over DBusMenu and as a real
# host (xfce4-panel) draws them, read over AT-SPI, the tooltip, and the options dialog's names
# over AT-SPI; under LANG=C.UTF-8 the same in today's English. Each language leaves screenshots
# of the window, the menu and the dialog in OUTPUT_DIR (e2e-i18n-LANGUAGE-window.png, -menu.png,
# -options.png).
# usage: i18n_test.sh OMBRIVO TRAY_TOOL OUTPUT_DIR
set -u
ombrivo=$1 tool=$2 out=$3
source "$(dirname "$0")/lib/all.sh"
a11y=(/usr/bin/python3 "$OMBRIVO_ROOT/tests/e2e/a11y_tool.py")

on_test_exit() {
  [ "$failures" -eq 0 ] && [ "$1" -eq 0 ] && return
  echo "--- program output:"
  cat "$work/ombrivo.log" 2>/dev/null
}
begin_desktop_test --sni --a11y
cp "$ombrivo" "$work/ombrivo"

# Endpoint 1 refuses and endpoint 2 accepts; server.ini names neither, nor the links: the
# default names are the program's, in its language.
listen_counting "$tool" 1 "$work/never" && listen_counting "$tool" 2 || { echo "no listeners"; exit 1; }
printf '[Server]\nPort1=%s\nPort2=%s\n' "$(cat "$work/port1")" "$(cat "$work/port2")" >"$work/server.ini"
printf '[Options]\nTimeout=300\nRefresh=0\n' >"$work/options.ini"

# in_language LANG NAME: one run of the program under LANG, checked against what the arrays
# below hold for it: MENU (the program's seven captions, Show to Quit), LINKS (the two default
# link names), TOOLTIP, DIALOG (its title, the two check boxes, the two labels, OK, Cancel).
in_language() {
  local lang=$1 name=$2 focus=$work/focus-$2
  echo "--- LANG=$lang"
  start_app -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$lang" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    SDL_AUDIODRIVER=dummy
  wait_until 15 test -n "$("$tool" item)"
  await_status_window
  wait_until 10 test "$("$tool" tooltip)" = "$TOOLTIP"
  check "$name: the tooltip reads $("$tool" tooltip | tr '\n' '/')" \
    test "$("$tool" tooltip)" = "$TOOLTIP"
  [ -n "$win" ] && import -window "$win" "$out/e2e-i18n-$name-window.png" 2>/dev/null

  local want menu
  want=$(program_dbusmenu localhost "${LINKS[@]}" "${MENU[@]}")
  menu=$("$tool" menu)
  check "$name: the DBusMenu tree carries the captions" test "$menu" = "$want"
  [ "$menu" = "$want" ] || diff <(echo "$want") <(echo "$menu")

  # The menu as the host draws it: down to Links, through its two links, then out of it and
  # down to Quit (the submenu's opening, nameless or as Links again, left out).
  read_sni_host_menu "$focus" Down Down Down Down Down Right Down Left Down Down Down
  import -window root "$out/e2e-i18n-$name-menu.png" 2>/dev/null
  xdotool key Escape
  local drawn expected
  expected=$(printf '%s|\n' localhost "${MENU[@]:0:3}" "${LINKS[@]}" "${MENU[@]:4:3}")
  drawn=$(read_out "$focus" | grep -vx "${MENU[3]}|")
  check "$name: the host's menu reads $(echo "$drawn" | tr '\n' ' ')" test "$drawn" = "$expected"
  [ "$drawn" = "$expected" ] || cat "$focus"
  sleep 0.3

  "$tool" click "${MENU[4]}"
  wait_until 10 "${a11y[@]}" tree Ombrivo dialog
  "${a11y[@]}" tree Ombrivo dialog >"$work/dialog-$name"
  check "$name: the options dialog is named $(head -n 1 "$work/dialog-$name")" \
    grep -qx "dialog|${DIALOG[0]}|" "$work/dialog-$name"
  local line
  for line in "check box|${DIALOG[1]}|" "check box|${DIALOG[2]}|" \
    "text|${DIALOG[3]}||labelled by ${DIALOG[3]}" "text|${DIALOG[4]}||labelled by ${DIALOG[4]}" \
    "push button|${DIALOG[5]}|" "push button|${DIALOG[6]}|"; do
    check "$name: in the dialog: $line" grep -qx "  $line" "$work/dialog-$name"
  done
  # The dialog's window, by its title as the window manager reads it (UTF-8, _NET_WM_NAME).
  local dialog= w
  for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    xprop -id "$w" _NET_WM_NAME 2>/dev/null | grep -qF "= \"${DIALOG[0]}\"" && dialog=$w
  done
  [ -n "$dialog" ] && import -window "$dialog" "$out/e2e-i18n-$name-options.png" 2>/dev/null
  check "$name: the dialog's window title" test -n "$dialog"

  quit_app "$tool" click "${MENU[6]}"
  check "$name: Quit in its language ends the program (exit $rc)" test "$rc" -eq 0
  wait_until 5 test -z "$("$tool" item)"
}

MENU=(Показать Скрыть Обновить Ссылки Параметры "О программе" Выход)
LINKS=("Ссылка 1" "Ссылка 2")
TOOLTIP=$'Вход: Офлайн\nИгра: Онлайн'
DIALOG=(Параметры "Прозрачное окно состояния" "Звук при появлении в сети" "Тайм-аут (мс):"
  "Интервал (с):" OK Отмена)
in_language ru_RU.UTF-8 ru

MENU=(Anzeigen Ausblenden Aktualisieren Links Einstellungen Info Beenden)
LINKS=("Link Nr. 1" "Link Nr. 2")
TOOLTIP=$'Login: Offline\nSpiel: Online'
DIALOG=(Einstellungen "Transparentes Statusfenster" "Ton abspielen, wenn online"
  "Zeitlimit (ms):" "Intervall (s):" OK Abbrechen)
in_language de_DE.UTF-8 de

# Today's English, unchanged.
MENU=(Show Hide Refresh Links Options About Quit)
LINKS=("Link #1" "Link #2")
TOOLTIP=$'Login: Offline\nGame: Online'
DIALOG=(Options "Transparent Status Window" "Play Sound when Online" "Timeout (msec):"
  "Refresh (sec):" OK Cancel)
in_language C.UTF-8 en

echo "screenshots: $out/e2e-i18n-{ru,de,en}-{window,menu,options}.png"
check "no error boxes or warnings of the program" sh -c "! grep -qi -E 'error|exception' '$work/ombrivo.log'"
[ $failures -eq 0 ] && echo "Totals: all passed" || echo "Totals: $failures failed"
exit $((failures > 0))
