# Shared by scripts/run, scripts/test, scripts/package, scripts/screenshots and scripts/fuzz,
# and by the tests through tests/e2e/lib/all.sh: OMBRIVO_ROOT, log, the package lists and
# their installation, the build. The desktop tests' own functions, which scripts/run and
# scripts/screenshots use too, are in tests/e2e/lib/. Source it; it defines variables and
# functions only.

OMBRIVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

BUILD_PACKAGES=(qt6-base-dev cmake ninja-build g++ pkg-config libxcb1-dev libxcb-sync-dev libsdl2-dev)
DESKTOP_PACKAGES=(xvfb openbox trayer xdotool x11-utils fonts-dejavu-core
  imagemagick dbus-daemon dbus-bin xfce4-panel xfconf)
SOUND_PACKAGES=(pulseaudio pulseaudio-utils)

log() { printf '== %s\n' "$*" >&2; }

# The program's font is needed wherever it runs; xrdb sets a desktop's scaling in the tests;
# the Wayland test runs Weston with XWayland.
BUILD_PACKAGES+=(fonts-dejavu-core)
DESKTOP_PACKAGES+=(x11-xserver-utils)
WAYLAND_PACKAGES=(weston xwayland qt6-wayland)
# The sound plays through libpulse, loaded at run time: its headers.
BUILD_PACKAGES+=(libpulse-dev)
# The release test checks the desktop entries; the options dialog's test checks the autostart
# entries the program writes and starts them with GLib's launcher.
RELEASE_PACKAGES=(desktop-file-utils libglib2.0-bin)
# scripts/package: dpkg-shlibdeps finds the package's dependencies (CPack runs `file` on each
# file to find the programs and libraries among them), dpkg-buildflags its hardening flags. Its
# test checks the package with lintian and appstreamcli.
PACKAGE_PACKAGES=(dpkg-dev file)
RELEASE_PACKAGES+=("${PACKAGE_PACKAGES[@]}" lintian appstream man-db)
# The translations: Qt's Linguist tools (lupdate, lrelease, the CMake package) build them; Qt's
# own translations give its standard buttons in the same language (the tests check them).
BUILD_PACKAGES+=(qt6-tools-dev qt6-l10n-tools qt6-translations-l10n)
# xfce4-panel as a StatusNotifierItem host, on a private session bus.
SNI_PACKAGES=(xfce4-panel xfconf dbus-daemon dbus-bin libglib2.0-bin)
# The whole desktops: GNOME Shell 43 with the AppIndicator extension, KDE Plasma 5.27.
GNOME_PACKAGES=(gnome-shell gnome-shell-extension-appindicator gnome-shell-extension-prefs
  dbus-daemon dbus-bin libglib2.0-bin dconf-service dconf-gsettings-backend)
PLASMA_PACKAGES=(plasma-workspace plasma-desktop kwin-x11 dbus-daemon dbus-bin libglib2.0-bin)
# Screen readers: the accessibility bus and the Python client that reads it.
A11Y_PACKAGES=(at-spi2-core python3-pyatspi dbus-daemon dbus-bin)
# Desktop notifications: Xfce's notification service, and the Python client that records the
# notification traffic (tests/e2e/notify_tool.py).
NOTIFY_PACKAGES=(xfce4-notifyd python3-gi dbus-daemon dbus-bin libglib2.0-bin)

# Installs whichever of the named Debian packages are missing. A package counts as installed
# only when dpkg says so in full: one that was removed leaves an entry ("deinstall ok
# config-files") that `dpkg -s` still answers for.
package_installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    package_installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  # Another installation under way (a second checkout's test run) is waited for.
  local lock=(-o DPkg::Lock::Timeout=600)
  "${sudo[@]}" apt-get "${lock[@]}" update -qq </dev/null
  "${sudo[@]}" apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
  local dir=$1
  shift
  cmake -S "$OMBRIVO_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}
