#!/usr/bin/env bash
# Makes, once, what runs 32-bit Wine on a machine that cannot execute 32-bit
# x86 code: qemu's user-mode emulator and Wine's 32-bit half unpacked into a
# folder of their own. Nothing is installed or registered system-wide: the
# packages come from the Debian mirror this machine's apt sources name,
# through an apt state of the kit's own, and are unpacked with dpkg-deb.
# The harness registers the emulator with binfmt_misc inside a private user
# and mount namespace only while a test runs (see harness.py, I386Kit).
#
#   make_kit.sh KIT_DIR
#
# KIT_DIR/ready names the kit's format and release once everything is in
# place; a kit with another stamp is made again. Layout:
#   KIT_DIR/qemu-i386     the emulator (a static binary)
#   KIT_DIR/sysroot/      the i386 root the emulator takes its libraries from
#                         (QEMU_LD_PREFIX); Wine's loader is
#                         sysroot/usr/lib/wine/wine
set -euo pipefail

KIT_FORMAT=2
kit=${1:?usage: make_kit.sh KIT_DIR}
mkdir -p "$kit"
kit=$(cd "$kit" && pwd)

# shellcheck disable=SC1091
. /etc/os-release
codename=${VERSION_CODENAME:?/etc/os-release names no release}
wanted="tryout-i386-kit $KIT_FORMAT $codename"
[ -f "$kit/ready" ] && [ "$(cat "$kit/ready")" = "$wanted" ] && exit 0

exec 9>"$kit/.lock"
flock 9
[ -f "$kit/ready" ] && [ "$(cat "$kit/ready")" = "$wanted" ] && exit 0
rm -f "$kit/ready"

say() { printf '[i386 kit] %s\n' "$*"; }
started=$(date +%s)

# The Debian mirror and suites of this machine's apt sources (one-line and
# deb822 files alike); only main is needed.
apt_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\)[[:space:]]\+\([^[:space:]]\+\).*/\2 \3/p' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() { if (types ~ /(^| )deb( |$)/ && enabled != "no") { n = split(uris, u, " "); m = split(suites, s, " ");
        for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print u[i], s[j] } types = uris = suites = ""; enabled = "" }
      /^[[:space:]]*$/ { flush(); next }
      /^[[:space:]]*#/ { next }
      tolower($1) == "types:" { $1 = ""; types = $0 }
      tolower($1) == "uris:" { $1 = ""; uris = $0 }
      tolower($1) == "suites:" { $1 = ""; suites = $0 }
      tolower($1) == "enabled:" { enabled = tolower($2) }
      END { flush() }' "$f"
  done
}

# The mirror that serves this release itself (not its security suite).
mirror=$(apt_sources | awk -v c="$codename" '$2 == c { print $1; exit }')
[ -n "$mirror" ] || { echo "make_kit.sh: no apt source names the release $codename" >&2; exit 1; }
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

work="$kit/.work"
rm -rf "$work" "$kit/sysroot" "$kit/qemu-i386"
mkdir -p "$work"

# apt with a state of its own: a sources list, empty status, own lists and
# archive cache. The machine's own apt state is neither read nor changed.
private_apt() {
  local state=$1
  shift
  apt-get -q -o Debug::NoLocking=1 \
    -o Dir::State="$state" -o Dir::State::status="$state/status" -o Dir::Cache="$state/cache" \
    -o Dir::Etc::SourceList="$state/sources.list" -o Dir::Etc::SourceParts="$state/sources.list.d" \
    -o Dir::Etc::Preferences="$state/preferences" -o Dir::Etc::PreferencesParts="$state/preferences.d" \
    -o APT::Architecture=amd64 -o 'APT::Architectures::=amd64' -o 'APT::Architectures::=i386' \
    -o APT::Install-Recommends=false -o APT::Get::AllowUnauthenticated=false "$@"
}

new_state() {
  local state=$1
  shift
  mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/sources.list.d" "$state/preferences.d"
  : >"$state/status"
  : >"$state/preferences"
  local suite
  for suite in "$@"; do
    echo "deb [arch=amd64,i386 signed-by=$keyring] $mirror $suite main"
  done >"$state/sources.list"
}

# Wine's 32-bit half and every i386 library it needs. The release's updates
# suite is included where the machine's sources have it, so that the kit's
# versions match what an install would take.
suites=("$codename")
if apt_sources | awk -v s="$codename-updates" '$2 == s { found = 1 } END { exit !found }'; then
  suites+=("$codename-updates")
fi
say "downloading wine32:i386 and its libraries from $mirror (${suites[*]})"
new_state "$work/apt-wine" "${suites[@]}"
private_apt "$work/apt-wine" update >"$work/apt-wine.log" 2>&1 || { cat "$work/apt-wine.log" >&2; exit 1; }
wine_version=$(dpkg-query -W -f='${Version}' wine 2>/dev/null || true)
wine_pkgs=(wine32:i386 libz-mingw-w64)
# The 32-bit half must match the installed 64-bit Wine (the server is shared).
[ -n "$wine_version" ] && wine_pkgs=("wine32:i386=$wine_version" "libwine:i386=$wine_version" libz-mingw-w64)
private_apt "$work/apt-wine" install --download-only -y "${wine_pkgs[@]}" >>"$work/apt-wine.log" 2>&1 ||
  { cat "$work/apt-wine.log" >&2; exit 1; }

# qemu-user: Debian 12's 7.2 is too slow for Wine (each of Wine's
# address-space probes costs about a millisecond); take it from the
# release's backports where that has a newer one.
qemu_suite=$codename
if [ "$codename" = bookworm ]; then qemu_suite=bookworm-backports; fi
say "downloading qemu-user from $qemu_suite"
new_state "$work/apt-qemu" "$qemu_suite"
private_apt "$work/apt-qemu" update >"$work/apt-qemu.log" 2>&1 || { cat "$work/apt-qemu.log" >&2; exit 1; }
(cd "$work" && private_apt "$work/apt-qemu" download "qemu-user/$qemu_suite") >>"$work/apt-qemu.log" 2>&1 ||
  { cat "$work/apt-qemu.log" >&2; exit 1; }

say "unpacking"
root="$kit/sysroot.new"
rm -rf "$root"
mkdir -p "$root"
for deb in "$work"/apt-wine/cache/archives/*.deb; do
  dpkg-deb -x "$deb" "$root"
done
mkdir -p "$work/qemu"
dpkg-deb -x "$work"/qemu-user_*.deb "$work/qemu"
cp "$work/qemu/usr/bin/qemu-i386" "$kit/qemu-i386.new"

# Absolute links inside the root would lead out of it: make them relative.
while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  case $target in
    /*)
      rel=$(realpath -m --relative-to="$(dirname "$link")" "$root$target")
      ln -sfn "$rel" "$link"
      ;;
  esac
done < <(find "$root" -type l -print0)

# What libwine's install step does: Wine's own zlib1.dll, built for Windows,
# marked as a builtin DLL in Wine's i386-windows folder.
zlib_dll=$(find "$root/usr" -path '*i686-w64-mingw32*' -name zlib1.dll | head -n 1)
wine_windir="$root/usr/lib/i386-linux-gnu/wine/i386-windows"
[ -d "$wine_windir" ] || wine_windir=$(dirname "$(find "$root/usr/lib" -path '*/wine/i386-windows/kernel32.dll' | head -n 1)")
if [ -n "$zlib_dll" ] && [ -d "$wine_windir" ] && [ ! -e "$wine_windir/zlib1.dll" ]; then
  # A builtin DLL carries Wine's mark and 16 zero bytes after the DOS header.
  {
    head -c 64 "$zlib_dll"
    printf 'Wine builtin DLL'
    head -c 16 /dev/zero
    tail -c +97 "$zlib_dll"
  } >"$wine_windir/zlib1.dll"
fi

# The root holds 32-bit code and Wine's own data (which Wine finds beside its
# loader, in usr/share/wine). Whatever the emulator finds in the root hides
# the machine's file of the same path, so other data that is the same on
# every architecture comes from the machine: the fonts and fontconfig's
# settings above all, so that text is drawn with the same fonts as by the
# 64-bit Wine. fontconfig's caches are per architecture: the 32-bit ones go
# into the root.
find "$root/usr/share" -mindepth 1 -maxdepth 1 ! -name wine -exec rm -rf {} +
rm -rf "$root/etc/fonts"
mkdir -p "$root/var/cache/fontconfig"

# The root's own library cache. Without one, the 32-bit loader reads the
# machine's /etc/ld.so.cache, which may name a 32-bit libc of the machine's
# own (libc6-i386 in /lib32) that is not the loader's build: Wine's dlopen of
# FreeType and the X extensions then fails, and text is drawn without fonts.
# ldconfig -r works in a chroot, allowed inside a user namespace of its own.
printf 'include /etc/ld.so.conf.d/*.conf\n/lib/i386-linux-gnu\n/usr/lib/i386-linux-gnu\n' >"$root/etc/ld.so.conf"
if ! unshare --user --map-root-user /sbin/ldconfig -r "$root" 2>"$work/ldconfig.log"; then
  cat "$work/ldconfig.log" >&2
  echo "make_kit.sh: the root's library cache could not be made" >&2
  exit 1
fi

[ -x "$root/usr/lib/wine/wine" ] || { echo "make_kit.sh: Wine's 32-bit loader is missing from the kit" >&2; exit 1; }
! readelf -l "$kit/qemu-i386.new" | grep -q 'Requesting program interpreter' ||
  { echo "make_kit.sh: qemu-i386 of $qemu_suite is not a static binary" >&2; exit 1; }

mv "$root" "$kit/sysroot"
mv "$kit/qemu-i386.new" "$kit/qemu-i386"
rm -rf "$work"
echo "$wanted" >"$kit/ready"
say "ready in $(($(date +%s) - started)) s: $kit"
