# GNOME Shell 43 (X11) with the AppIndicator extension, headless: start_gnome_desktop, and
# the program's button in the top bar and its menu there, read through the shell's Eval
# (a test extension of ours, tests/e2e/gnome-extension/, turns Eval on).

# (GNOME's AppIndicator extension draws tray icons at opacity 240 by default; the test session
# draws them opaque, so that a test can compare their pixels.)
# start_gnome_desktop starts Xvfb, a private system bus and session (HOME, session bus) and
# gnome-shell on them, each waited for until it does what the tests need and started again
# (three tries) when it does not; on failure desktop_report says why. stop_desktop ends them
# all. DESKTOP_SHELL_PID is gnome-shell, which draws the tray items. It takes some 5 s to come
# up, more on its very first start on a machine (caches).
GNOME_TEST_EXTENSION=ombrivo-test@ombrivo.example

# gnome_eval JS: what org.gnome.Shell.Eval gives for JS (our test extension turns it on);
# fails when it answers nothing or the script fails.
gnome_eval() {
  local r
  r=$(gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Eval "$1" 2>/dev/null) || return 1
  case $r in "(true, '"*) r=${r#"(true, '"}; echo "${r%"')"}" ;; *) return 1 ;; esac
}

# The shell is up: it owns the StatusNotifierWatcher (the AppIndicator extension), answers
# Eval, has finished starting and shows no overview (which would take the clicks).
gnome_ready() {
  alive "$DESKTOP_SHELL_PID" && bus_name_owned org.kde.StatusNotifierWatcher &&
    sni_host_registered || return 1
  [ "$(gnome_eval 'Main.layoutManager._startingUp')" = false ] || return 1
  gnome_eval 'Main.overview.hide()' >/dev/null
  [ "$(gnome_eval 'Main.overview.visible')" = false ]
}

start_gnome_shell() {
  LIBGL_ALWAYS_SOFTWARE=1 gnome-shell --x11 --replace --sm-disable \
    >>"$DESKTOP_LOGS/gnome-shell.log" 2>&1 &
  DESKTOP_SHELL_PID=$!
  await_part "$DESKTOP_SHELL_PID" gnome-shell gnome_ready || { DESKTOP_SHELL_PID=; return 1; }
  DESKTOP_WM_PID=$DESKTOP_SHELL_PID
}

# gnome-shell needs a system bus (its login-manager code dies without one): an empty private
# one that allows everything.
start_system_bus() {
  local bus
  cat >"$HOME/system-bus.conf" <<XML
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$XDG_RUNTIME_DIR/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <allow user="*"/>
  </policy>
</busconfig>
XML
  bus=$(dbus-daemon --config-file="$HOME/system-bus.conf" --fork --print-address=1 \
    --print-pid=1) || { log "the system bus did not start"; return 1; }
  export DBUS_SYSTEM_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
  DESKTOP_PIDS+=("$(sed -n 2p <<<"$bus")")
}

start_gnome_desktop() {
  DESKTOP_LOGS=$(mktemp -d "${TMPDIR:-/tmp}/ombrivo-desktop.XXXXXX")
  retry 3 start_xvfb +extension GLX || { desktop_report; return 1; }
  new_session_home
  start_system_bus || { desktop_report; return 1; }
  start_session_bus || { desktop_report; return 1; }
  DESKTOP_PIDS+=("$SESSION_BUS_PID")
  export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome XDG_SESSION_TYPE=x11
  local ext="$HOME/.local/share/gnome-shell/extensions/$GNOME_TEST_EXTENSION"
  mkdir -p "$ext"
  cp "$OMBRIVO_ROOT"/tests/e2e/gnome-extension/* "$ext/"
  gsettings set org.gnome.shell enabled-extensions \
    "['ubuntu-appindicators@ubuntu.com', '$GNOME_TEST_EXTENSION']" &&
    gsettings set org.gnome.shell disable-extension-version-validation true &&
    gsettings set org.gnome.shell welcome-dialog-last-shown-version '999' &&
    gsettings set org.gnome.desktop.interface enable-animations false &&
    gsettings set org.gnome.desktop.screensaver lock-enabled false &&
    gsettings set org.gnome.desktop.session idle-delay 0 &&
    gsettings set org.gnome.desktop.notifications show-banners false &&
    gsettings set org.gnome.shell.extensions.appindicator icon-opacity 255 ||
    { log "gsettings could not set up the GNOME session"; desktop_report; return 1; }
  retry 3 start_gnome_shell && return 0
  desktop_report
  return 1
}

# gnome_tray_item_box: "X Y W H" of the program's button in GNOME's top bar (the AppIndicator
# extension's, found over Eval); nothing while there is none.
gnome_tray_item_box() {
  gnome_eval 'Object.keys(Main.panel.statusArea).filter(k => k.includes("appindicator"))
    .map(k => Main.panel.statusArea[k]).filter(a => a.visible).map(a => {
      const [x, y] = a.get_transformed_position(); const [w, h] = a.get_transformed_size();
      return [x, y, w, h].map(Math.round).join(" "); })[0] || ""' | tr -d '"'
}

# gnome_tray_menu: the captions of the menu the shell shows for the program's button, "|"
# between them, "-" for a separator, a submenu's in "[...]" after its own.
gnome_tray_menu() {
  gnome_eval 'const caption = i =>
      i instanceof imports.ui.popupMenu.PopupSeparatorMenuItem ? "-" : i.label.text;
    Object.keys(Main.panel.statusArea).filter(k => k.includes("appindicator"))
    .map(k => Main.panel.statusArea[k].menu._getMenuItems().map(i => caption(i) +
      (i.menu && i.menu._getMenuItems ? "[" + i.menu._getMenuItems().map(caption).join("|") +
       "]" : "")).join("|"))[0] || ""' | tr -d '"'
}

# gnome_tray_menu_open: whether that menu is open.
gnome_tray_menu_open() {
  [ "$(gnome_eval 'Object.keys(Main.panel.statusArea).filter(k => k.includes("appindicator"))
    .some(k => Main.panel.statusArea[k].menu.isOpen)')" = true ]
}

# gnome_tray_menu_item_box CAPTION: "X Y W H" of that menu entry while the menu is open.
gnome_tray_menu_item_box() {
  local caption=${1//\\/\\\\}
  caption=${caption//\"/\\\"}
  gnome_eval "Object.keys(Main.panel.statusArea).filter(k => k.includes(\"appindicator\"))
    .map(k => Main.panel.statusArea[k].menu._getMenuItems()
      .filter(i => i.label && i.label.text === \"$caption\").map(i => {
        const [x, y] = i.get_transformed_position(); const [w, h] = i.get_transformed_size();
        return [x, y, w, h].map(Math.round).join(\" \"); })[0]).filter(b => b)[0] || \"\"" |
    tr -d '"'
}
