#!/usr/bin/env bash
# Runs the README's commands from a clean clone inside a fresh, minimal Debian
# root of another release, as on a freshly installed machine:
#
#   tests/release/test_release.sh [--only STEP] RELEASE [WORK_DIR]    (./dev.sh test-release RELEASE)
#
# RELEASE is a Debian code name (bookworm, trixie). The root is made with
# debootstrap --variant=minbase from the Debian mirror of this machine's apt
# sources, once, in WORK_DIR/root (default build/release-RELEASE); each run
# takes a copy of it, so every run starts from the fresh root. The clone is of
# this repository's HEAD. In the root:
#   1. ./dev.sh run native   builds and starts tryout under a private Xvfb;
#                            Form1 must show, and closing it must end it with 0
#   2. ./dev.sh run          the same with Tryout.exe under Wine
#   3. install_deb           the .deb in this checkout's dist/ (./dev.sh package)
#                            installed with apt from the release's archive,
#                            run from /usr/bin, removed: nothing left behind
#   4. ./dev.sh test         everything, as CI runs it
# The log of each step is in WORK_DIR/logs; a summary with the times closes.
#
# The root is entered with pivot_root in a mount namespace of its own rather
# than chroot: the kernel refuses new user namespaces to a chrooted process,
# and the 32-bit end-to-end tests make one (tests/e2e/i386/make_kit.sh). Needs
# root and the debootstrap package.
set -euo pipefail

steps="prepare run_native run_wine install_deb test"
if [ "${1:-}" = --only ]; then
  steps="prepare ${2:?usage: test_release.sh [--only STEP] RELEASE [WORK_DIR]}"
  shift 2
fi
release=${1:?usage: test_release.sh [--only STEP] RELEASE [WORK_DIR]}
here=$(cd "$(dirname "$0")/../.." && pwd)
work=${2:-$here/build/release-$release}
mkdir -p "$work/logs"
work=$(cd "$work" && pwd)
logs=$work/logs

say() { printf '\n== [%s] %s\n' "$release" "$*"; }
[ "$(id -u)" -eq 0 ] || { echo "test_release.sh: needs root (debootstrap, mounts)" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "test_release.sh: needs debootstrap (apt-get install debootstrap)" >&2; exit 2; }

# The Debian mirror this machine's apt sources name.
mirror=$({ grep -rhoE 'https?://[^ ]+/debian/?( |$)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null || true; } |
  head -n 1 | tr -d ' ')
mirror=${mirror:-http://deb.debian.org/debian}

pristine=$work/pristine
if [ ! -f "$pristine/.tryout-root-ready" ]; then
  say "debootstrap --variant=minbase $release from $mirror"
  rm -rf "$pristine"
  debootstrap --variant=minbase "$release" "$pristine" "$mirror" >"$logs/debootstrap.log" 2>&1 ||
    { tail -n 30 "$logs/debootstrap.log" >&2; exit 1; }
  # The suites a normal install lists: the release, its updates, its security fixes.
  cat >"$pristine/etc/apt/sources.list" <<SOURCES
deb $mirror $release main
deb $mirror $release-updates main
deb ${mirror%/debian*}/debian-security $release-security main
SOURCES
  cp /etc/resolv.conf "$pristine/etc/resolv.conf"
  touch "$pristine/.tryout-root-ready"
fi

root=$work/root
say "a fresh copy of the root"
rm -rf "$root"
cp -a "$pristine" "$root"
# A clean clone of HEAD, as a user would have it (git comes from the release).
git clone --quiet --no-hardlinks "$here" "$root/root/tryout"
# Run as root, the Wayland suites run their programs as an unprivileged user
# of their own, who must reach the checkout: /root is private by default.
chmod 755 "$root/root"
git -C "$root/root/tryout" remote remove origin

# Runs a command as root inside the release's root, with /proc, /sys, /dev and
# a tmpfs /tmp of its own.
in_root() {
  unshare --mount --fork -- /bin/bash -c '
    set -e
    r=$1; shift
    mount --make-rprivate /
    mount --bind "$r" "$r"
    for d in proc sys dev dev/pts dev/shm; do mkdir -p "$r/$d"; mount --rbind "/$d" "$r/$d"; done
    mount -t tmpfs tmpfs "$r/tmp"
    mkdir -p "$r/.old"
    cd "$r"
    pivot_root . .old
    umount -l /.old
    rmdir /.old
    exec /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
  ' in_root "$root" "$@"
}

declare -A took status
step() {
  local name=$1 log=$logs/$1.log started
  shift
  case " $steps " in *" $name "*) ;; *) return 0 ;; esac
  say "$name (log: $log)"
  started=$(date +%s)
  set +e
  in_root /bin/bash -c "$*" >"$log" 2>&1
  status[$name]=$?
  set -e
  took[$name]=$(($(date +%s) - started))
  echo "exit ${status[$name]} after ${took[$name]} s"
  [ "${status[$name]}" -eq 0 ] || tail -n 40 "$log"
}

step prepare 'apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends git ca-certificates'

# A program started by the README's run command must show Form1; closing the
# window must end it with exit code 0. The X server and the check are the
# test's own: a desktop has its own display, so `run native` installs no X
# server, and they are installed before the command starts (the time the
# command took is printed on its own).
run_check='
  cd /root/tryout
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends xvfb xdotool libx11-dev \
    >/tmp/check-tools.log 2>&1 || { tail -n 20 /tmp/check-tools.log; exit 1; }
  Xvfb :77 -screen 0 1920x1080x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
  xvfb=$!
  SECONDS=0
  ./dev.sh RUNARGS </dev/null >/tmp/run.log 2>&1 &
  runner=$!
  # dev.sh installs and builds first; then the program shows its window.
  for i in $(seq 1 3600); do
    if [ -n "${xvfb:-}" ] && command -v xdotool >/dev/null &&
      wid=$(DISPLAY=:77 xdotool search --onlyvisible --name "^Form1\$" 2>/dev/null | head -n 1) && [ -n "$wid" ]; then
      break
    fi
    kill -0 "$runner" 2>/dev/null || { cat /tmp/run.log; echo "the program ended before Form1 showed"; exit 1; }
    sleep 1
  done
  [ -n "${wid:-}" ] || { cat /tmp/run.log; echo "no Form1 within an hour"; exit 1; }
  echo "Form1 shown: window $wid $SECONDS s after the command started"
  sleep 2
  # Closed as a window manager closes it (WM_DELETE_WINDOW).
  cc -O2 -o /tmp/wm_delete tests/e2e/tools/wm_delete.c -lX11
  DISPLAY=:77 /tmp/wm_delete "$wid"
  code=0
  wait "$runner" || code=$?
  cat /tmp/run.log | tail -n 20
  kill "$xvfb" 2>/dev/null || true
  echo "exit code $code"
  [ "$code" -eq 0 ]
'
# The program must reach this display: the run commands start it on $DISPLAY.
step run_native "export DISPLAY=:77; ${run_check//RUNARGS/run native}"
step run_wine "export DISPLAY=:77; ${run_check//RUNARGS/run}"
# The package as a user installs it: apt brings what Depends names from the
# release's archive; the installed program shows Form1 and ends with 0;
# removing it leaves none of its files.
deb=$(ls "$here"/dist/tryout_*.deb 2>/dev/null | head -n 1 || true)
case " $steps " in
  *" install_deb "*)
    [ -n "$deb" ] || { echo "install_deb: no dist/tryout_*.deb: run ./dev.sh package first" >&2; exit 2; }
    cp "$deb" "$root/root/" ;;
esac
step install_deb "/root/tryout/tests/release/install_deb_check.sh /root/$(basename "${deb:-none}")"
step test 'cd /root/tryout && ./dev.sh test </dev/null'

say "summary"
for name in $steps; do
  printf '%-11s exit %-3s %5s s\n' "$name" "${status[$name]:-?}" "${took[$name]:-?}"
done | tee "$logs/summary.txt"
[ ! -f "$logs/test.log" ] ||
  grep -hE '^[0-9]+ passed, [0-9]+ failed|tests passed|tests failed|^FAILED' "$logs/test.log" | tee -a "$logs/summary.txt" || true
for name in $steps; do
  [ "${status[$name]:-1}" -eq 0 ] || exit 1
done
