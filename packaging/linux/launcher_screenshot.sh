#!/usr/bin/env bash
# Draws docs/install-launcher.png: the desktop's launcher (rofi's application
# list, which reads desktop entries and the icon theme as desktops do) finding
# Tryout from what the .deb in dist/ installs, in a private Xvfb.
#   packaging/linux/launcher_screenshot.sh [PACKAGE.deb] [OUT.png]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
deb=${1:-$(ls "$here"/dist/tryout_*.deb | head -n 1)}
out=${2:-$here/docs/install-launcher.png}
for tool in rofi Xvfb import; do
  command -v "$tool" >/dev/null || { echo "needs $tool (Debian packages rofi, xvfb, imagemagick)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'kill "${rofi:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
mkdir -p "$work/config/rofi"
cat >"$work/config/rofi/config.rasi" <<'RASI'
configuration { show-icons: true; drun-display-format: "{name}  <i>{generic}</i>"; }
* { font: "DejaVu Sans 13"; }
window { width: 420px; }
listview { lines: 3; }
element-icon { size: 32px; }
RASI
Xvfb :93 -screen 0 640x240x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
env -i PATH=/usr/bin:/bin HOME="$work" DISPLAY=:93 XDG_DATA_DIRS="$work/root/usr/share:/usr/share" \
  XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" rofi -show drun -filter Tryout >/dev/null 2>&1 &
rofi=$!
sleep 2
DISPLAY=:93 import -window root "$work/screen.png"
convert "$work/screen.png" -fuzz 2% -trim +repage -bordercolor black -border 8 "$out"
echo "$out"
