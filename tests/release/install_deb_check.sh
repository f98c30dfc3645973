#!/usr/bin/env bash
# Inside a fresh root (test_release.sh's install_deb step): the package
# installed with apt, which brings what its Depends name from the release's
# archive; /usr/bin/tryout shows Form1 in an X server of the check's own and
# ends with exit code 0 when its window is closed; removed with apt, none of
# its files is left.
#   install_deb_check.sh PACKAGE.deb
set -euo pipefail
deb=${1:?usage: install_deb_check.sh PACKAGE.deb}
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q --no-install-recommends xvfb xdotool openbox >/tmp/check-tools.log 2>&1 ||
  { tail -n 20 /tmp/check-tools.log; exit 1; }
apt-get install -y -q "$deb"
dpkg -L tryout >/tmp/files.txt
Xvfb :78 -screen 0 1280x800x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
xvfb=$!
sleep 1
DISPLAY=:78 openbox --sm-disable >/tmp/openbox.log 2>&1 &
wm=$!
trap 'kill "$wm" "$xvfb" 2>/dev/null || true' EXIT
sleep 1
DISPLAY=:78 XDG_DATA_HOME=/tmp/data tryout >/tmp/tryout.log 2>&1 &
app=$!
wid=
for _ in $(seq 1 60); do
  wid=$(DISPLAY=:78 xdotool search --onlyvisible --name '^Form1$' 2>/dev/null | head -n 1) && [ -n "$wid" ] && break
  sleep 0.5
done
[ -n "$wid" ] || { cat /tmp/tryout.log; echo "no Form1 from the installed tryout"; exit 1; }
echo "Form1 shown by /usr/bin/tryout: window $wid"
# Closed as a user closes it: Alt+F4, which the window manager turns into
# WM_DELETE_WINDOW.
DISPLAY=:78 xdotool windowactivate --sync "$wid" key alt+F4
code=0
wait "$app" || code=$?
echo "tryout ended with exit code $code"
[ "$code" -eq 0 ] || { cat /tmp/tryout.log; exit 1; }
apt-get remove -y -q tryout
left=0
while read -r f; do
  if [ -f "$f" ]; then echo "left behind: $f"; left=1; fi
done </tmp/files.txt
[ "$left" -eq 0 ] && echo "removed: none of its files is left"
exit "$left"
