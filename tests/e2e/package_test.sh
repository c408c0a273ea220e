#!/usr/bin/env bash
# The Debian package as scripts/package makes it: its files against the installed layout, its
# control fields and conffile, lintian, desktop-file-validate and appstreamcli; then the package
# unpacked into a scratch folder (dpkg -x) and its program run from there as a user would run
# the installed one, with HOME, XDG_CONFIG_HOME and XDG_CONFIG_DIRS in scratch folders: the
# example server.ini found in the config dirs, options.ini written to the config home, one copy
# per config home, --check, and the shipped sound played on a PulseAudio null sink.
# usage: package_test.sh BUILD_DIR E2E_TOOL
set -u
build=$1 tool=$2
source "$(dirname "$0")/lib/all.sh"

report() { cat "$work"/*.log 2>/dev/null; }
begin_test report

out=$build/package-out
rm -rf "$out"
OMBRIVO_PACKAGE_BUILD=$build/package-build "$OMBRIVO_ROOT/scripts/package" "$out" >"$work/package.log" 2>&1 ||
  { cat "$work/package.log"; exit 1; }
deb=$(ls "$out"/ombrivo_*.deb) tarball=$(ls "$out"/ombrivo-*-Linux.tar.gz)
check "scripts/package makes the tarball and the .deb ($(basename "$tarball"), $(basename "$deb"))" \
  test -s "$deb" -a -s "$tarball"
check "the tarball holds the portable folder" sh -c "tar -tzf '$tarball' | grep -qx 'ombrivo-[0-9.]*-Linux/online.wav'"
owners=$( (tar --numeric-owner -tvzf "$tarball"; dpkg-deb --fsys-tarfile "$deb" | tar --numeric-owner -tv) |
  awk '{print $2}' | sort -u)
check "the entries of both are root's ($(tr '\n' ' ' <<<"$owners"))" test "$owners" = 0/0

echo "--- dpkg-deb -c $(basename "$deb")"
dpkg-deb -c "$deb" | tee "$work/contents"
expected="./etc/xdg/ombrivo/server.ini
./usr/bin/ombrivo
./usr/share/applications/ombrivo.desktop
./usr/share/doc/ombrivo/changelog.gz
./usr/share/doc/ombrivo/copyright"
for size in 128 16 22 24 256 32 48 64; do
  expected+=$'\n'"./usr/share/icons/hicolor/${size}x$size/apps/ombrivo.png"
done
expected+="
./usr/share/man/man1/ombrivo.1.gz
./usr/share/metainfo/ombrivo.metainfo.xml
./usr/share/ombrivo/online.wav"
files=$(awk '$1 !~ /^d/ {print $6}' "$work/contents" | LC_ALL=C sort)
check "its files are the installed layout" test "$files" = "$(LC_ALL=C sort <<<"$expected")"
[ "$files" = "$(LC_ALL=C sort <<<"$expected")" ] || diff <(echo "$files") <(LC_ALL=C sort <<<"$expected")
field() { dpkg-deb -f "$deb" "$1"; }
check "section net, priority optional ($(field Section), $(field Priority))" \
  test "$(field Section)/$(field Priority)" = net/optional
check "depends on fonts-dejavu-core and, found from the binary, Qt ($(field Depends))" \
  sh -c "dpkg-deb -f '$deb' Depends | grep -q 'fonts-dejavu-core' && dpkg-deb -f '$deb' Depends | grep -q 'libqt6widgets6 (>='"
check "has a description" test "$(field Description | wc -l)" -gt 3
check "recommends Qt's own translations ($(field Recommends))" \
  sh -c "dpkg-deb -f '$deb' Recommends | grep -q 'qt6-translations-l10n'"
conffiles=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)
check "the example server.ini is a conffile ($conffiles)" test "$conffiles" = /etc/xdg/ombrivo/server.ini

echo "--- lintian"
lintian --fail-on error --display-info "$deb" 2>&1 | grep -v 'running with root privileges' | tee "$work/lintian"
check "lintian reports no error" test "${PIPESTATUS[0]}" -eq 0

root=$work/root
dpkg -x "$deb" "$root"
check "desktop-file-validate passes" desktop-file-validate "$root/usr/share/applications/ombrivo.desktop"
check "appstreamcli validate passes" appstreamcli validate --no-net "$root/usr/share/metainfo/ombrivo.metainfo.xml"
check "the man page renders without warnings" \
  sh -c "[ -z \"\$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l '$root/usr/share/man/man1/ombrivo.1.gz' 2>&1 >/dev/null)\" ]"
icons_ok=1
for size in 16 22 24 32 48 64 128 256; do
  [ "$(identify -format '%m %wx%h' "$root/usr/share/icons/hicolor/${size}x$size/apps/ombrivo.png")" = "PNG ${size}x$size" ] || icons_ok=
done
check "each icon is a PNG of its folder's size" test -n "$icons_ok"
check "the shipped sound is the chime" cmp -s "$root/usr/share/ombrivo/online.wav" "$OMBRIVO_ROOT/resources/online.wav"

# The installed program, unpacked: its settings in scratch folders of a user.
prog=$root/usr/bin/ombrivo
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$root/etc/xdg
mkdir -p "$HOME"
cfg=$XDG_CONFIG_HOME/ombrivo
unset DISPLAY WAYLAND_DISPLAY
"$prog" --check >"$work/check.out" 2>"$work/check.err"
rc=$?
check "--check reads the example from the config dirs (exit $rc, $(tr '\n' ' ' <"$work/check.out"))" \
  test "$rc" -le 2 -a ! -s "$work/check.err" -a "$(head -c 6 "$work/check.out")" = "Login:"
check "... and leaves the config home alone" test ! -e "$cfg"
XDG_CONFIG_DIRS=$work/none "$prog" --check >/dev/null 2>"$work/check.err"
rc=$?
check "without any server.ini: exit 3 and where it looked ($rc, $(cat "$work/check.err"))" \
  test "$rc" -eq 3 -a "$(cat "$work/check.err")" = "ombrivo: no server.ini in $cfg/ or $work/none/ombrivo/"
mkdir -p "$HOME/.config/ombrivo"
printf '[Server]\nName1=Home\n' >"$HOME/.config/ombrivo/server.ini"
(unset XDG_CONFIG_HOME; "$prog" --check >"$work/check.out" 2>&1)
check "XDG_CONFIG_HOME unset: ~/.config/ombrivo ($(head -n 1 "$work/check.out"))" \
  test "$(head -c 5 "$work/check.out")" = "Home:"

start_desktop || exit 1
start_sound || { echo "FAIL!  : the sound server did not start"; exit 1; }
export SDL_AUDIODRIVER=pulseaudio
shown() { status_window --mapped >/dev/null; }
box_shown() { xdotool search --onlyvisible --name '^Error$' >/dev/null 2>&1; }
no_box() { ! box_shown; }

# Without the example, the error box comes.
(cd "$work" && XDG_CONFIG_DIRS=$work/none exec "$prog" >>"$work/ombrivo.log" 2>&1) &
app=$!
pids+=($app)
wait_until 30 box_shown
check "without any server.ini the error box comes" box_shown
kill -TERM "$app"
wait "$app"
rm -f "$cfg/options.ini"

(cd "$work" && exec "$prog" >>"$work/ombrivo.log" 2>&1) &
app=$!
pids+=($app)
wait_until 30 shown
check "the unpacked program starts and shows its status window" shown
sleep 2
check "... and no error box: the example server.ini in the config dirs was found" no_box
(cd "$work" && exec "$prog" >>"$work/second.log" 2>&1) &
second=$!
pids+=($second)
wait_until 10 sh -c "! kill -0 $second"
wait "$second"
check "a second start with the same config home exits 0 (exit $?)" test $? -eq 0
kill -TERM "$app"
wait "$app"
check "options.ini is written to the config home on SIGTERM" grep -qx 'Timeout=3000' "$cfg/options.ini"
check "... not beside the program, and no server.ini copied anywhere" \
  test ! -e "$root/usr/bin/options.ini" -a ! -e "$cfg/server.ini"

# The shipped sound: endpoint 1 refuses at first, then a server comes up there.
# Endpoint 1's port refuses until go1 exists, then accepts; endpoint 2's refuses throughout. Both
# are kept from the start.
"$tool" serve 0 /dev/null accept "$work/go1" >"$work/port1" &
pids+=($!)
refused_port "$tool" && wait_until 5 test -s "$work/port1" ||
  { echo "FAIL!  : no loopback ports"; exit 1; }
port1=$(cat "$work/port1") port2=$refused
printf '[Server]\nPort1=%s\nPort2=%s\n' "$port1" "$port2" >"$cfg/server.ini"
printf '[Options]\nTimeout=300\nRefresh=1\n' >"$cfg/options.ini"
(cd "$work" && exec "$prog" >>"$work/ombrivo.log" 2>&1) &
app=$!
pids+=($app)
wait_until 30 shown
parecord --latency-msec=10 -d "$PULSE_SINK_NAME.monitor" --file-format=wav "$work/played.wav" &
pids+=($!)
sleep 2
touch "$work/go1"
wait_until 10 sh -c "[ \"\$('$tool' peak '$work/played.wav')\" -gt 3000 ]"
peak=$("$tool" peak "$work/played.wav")
check "the shipped online.wav is played when endpoint 1 comes online (peak $peak)" test "${peak:-0}" -gt 3000
kill -TERM "$app"
wait "$app"

finished=1
echo "$failures failed"
[ "$failures" -eq 0 ]
