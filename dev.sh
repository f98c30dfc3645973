#!/usr/bin/env bash
# Tryout developer entry point. On a fresh Debian 12 or 13 machine:
#   ./dev.sh run    install what is missing, build, start Tryout.exe (under Wine on Linux)
#   ./dev.sh run native   install what is missing, build and start the native program tryout (Wayland or X11, as the session has)
#   ./dev.sh test   install what is missing, build every preset, run every test
#   ./dev.sh package [--sign-cert CERT.pem --sign-key KEY.pem]   build every package a user installs into dist/
#   ./dev.sh test-release RELEASE   the commands above from a clean clone in a fresh root of that Debian release
#   ./dev.sh screenshots   build, run Tryout.exe under Wine and write its pictures into docs/
#   ./dev.sh figures [--runs N]   Tryout.exe, a bare window and a native-controls peer side by side under Wine
#   ./dev.sh figures native [--runs N]   the native program, a bare xcb window and a GTK 4 peer side by side on X11
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD

log() { printf '\n== %s\n' "$*"; }

# Can this machine execute 32-bit x86 code? Some virtual machines cannot; there
# the tests run the 64-bit build of the same sources under a 64-bit Wine.
can_run_i386() {
  [ -x /lib/ld-linux.so.2 ] && /lib/ld-linux.so.2 --version >/dev/null 2>&1
}

need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    log "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
      dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
    fi
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# What the native program alone needs to build and run: the compiler, CMake,
# and the development files of the libraries it links, and its fonts.
NATIVE_PACKAGES=(cmake ninja-build g++ pkgconf libstb-dev zlib1g-dev
  libfreetype-dev libharfbuzz-dev libfontconfig-dev fonts-inconsolata fonts-liberation2 fonts-dejavu-core
  libxcb1-dev libxcb-xkb-dev libxcb-shm0-dev libxcb-randr0-dev libxkbcommon-dev libxkbcommon-x11-dev
  libsystemd-dev libwayland-dev wayland-protocols libdecor-0-dev libdecor-0-plugin-1-cairo)

install_native_deps() { need_packages "${NATIVE_PACKAGES[@]}"; }

install_deps() {
  # Package names that both Debian 12 and 13 have: libclang-rt-dev is the
  # compiler runtime of the release's default clang (14 on 12, 19 on 13).
  local pkgs=("${NATIVE_PACKAGES[@]}" clang libclang-rt-dev googletest clang-format clang-tidy valgrind
    g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 libbenchmark-dev
    wine xvfb xauth xdotool x11-utils imagemagick icoutils libimage-exiftool-perl
    libx11-dev libxdamage-dev libxtst-dev fonts-dejavu-extra
    sway grim weston kwin-wayland xwayland x11-xkb-utils python3-dbus
    openbox x11-xserver-utils python3 python3-matplotlib
    dbus dbus-x11 at-spi2-core python3-pyatspi orca systemd util-linux file
    msitools wixl osslsigncode openssl dpkg-dev lintian desktop-file-utils appstream man-db)
  # wine32 needs i386 multiarch; it is only of use where 32-bit code can run.
  if can_run_i386 || ! [ -e /lib/ld-linux.so.2 ]; then pkgs+=(wine32:i386); fi
  need_packages "${pkgs[@]}"
  if ! can_run_i386; then
    # The 64-bit twin, and what the 32-bit exe's emulation kit is made with
    # (tests/e2e/i386/make_kit.sh): apt, dpkg-deb and the archive's keyring.
    need_packages wine64 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64 debian-archive-keyring
  fi
}

# Where this machine cannot run 32-bit code, the Wine end-to-end tests run the
# 32-bit exe with 32-bit Wine under qemu's user-mode emulator: a kit unpacked
# into build/i386-kit, registered only inside each test's own namespace.
I386_KIT="$ROOT/build/i386-kit"
make_i386_kit() { "$ROOT/tests/e2e/i386/make_kit.sh" "$I386_KIT"; }

# The preset whose executables this machine can run under Wine.
run_preset() { if can_run_i386; then echo win32; else echo win64; fi; }

announce_preset() {
  if [ "$1" = win32 ]; then
    log "this machine runs 32-bit code: the Wine tests run the 32-bit build"
  else
    log "this machine cannot execute 32-bit code: the end-to-end tests run the 32-bit Tryout.exe under emulation;" \
      "the Windows unit tests and a form1 smoke test run the 64-bit build of the same sources"
  fi
}

build() {
  local p
  for p in "$@"; do
    log "build $p"
    cmake --preset "$p" >/dev/null
    cmake --build --preset "$p"
  done
}

# Only the named targets of one preset.
build_targets() {
  local p=$1
  shift
  log "build $p: $*"
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" --target "$@"
}

# The Wine loader for a preset's executables.
wine_for() { if [ "$1" = win32 ]; then echo wine; else echo /usr/lib/wine/wine64; fi; }

# A Wine prefix is made on its first use; Wine's set-up chatter goes to a
# log beside it instead of the user's terminal.
prepare_wine_prefix() {
  local wine=$1
  [ -e "$WINEPREFIX/system.reg" ] && return 0
  mkdir -p "$WINEPREFIX"
  log "setting up Wine for the first start (log: $WINEPREFIX.setup.log)"
  if ! "$wine" wineboot --init >"$WINEPREFIX.setup.log" 2>&1 || ! wineserver -w >>"$WINEPREFIX.setup.log" 2>&1; then
    echo "Wine could not be set up; see $WINEPREFIX.setup.log" >&2
    return 1
  fi
}

# The Debian package of the native program (packaging/linux/make_deb.py).
package_linux() {
  build_targets linux tryout
  log "the Debian package"
  python3 -B "$ROOT/packaging/linux/make_deb.py" --build "$ROOT/build/linux" --out "$ROOT/dist"
}

# The Windows packages of the shipped 32-bit build: Tryout-<version>-win32.msi
# and .zip (packaging/windows), copied into dist/. Arguments: --sign-cert
# CERT.pem --sign-key KEY.pem to sign the exe and the .msi.
package_windows() {
  local cert="" key=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --sign-cert) cert=$(realpath "$2"); shift 2 ;;
      --sign-key) key=$(realpath "$2"); shift 2 ;;
      *) echo "package: unknown argument $1" >&2; return 2 ;;
    esac
  done
  if { [ -n "$cert" ] && [ -z "$key" ]; } || { [ -z "$cert" ] && [ -n "$key" ]; }; then
    echo "package: --sign-cert and --sign-key go together" >&2
    return 2
  fi
  build_targets host formc icongen skingen
  cmake --preset win32 >/dev/null
  log "packages (win32)"
  TRYOUT_SIGN_CERT="$cert" TRYOUT_SIGN_KEY="$key" cmake --build --preset win32 --target packages
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$ROOT/build/win32/CMakeCache.txt")
  mkdir -p "$ROOT/dist"
  cp "$ROOT/build/win32/packaging/Tryout-$version-win32.msi" "$ROOT/build/win32/packaging/Tryout-$version-win32.zip" "$ROOT/dist/"
  log "dist/: Tryout-$version-win32.msi, Tryout-$version-win32.zip"
}

case "${1:-}" in
  run)
    if [ "${2:-}" = native ]; then
      # The native program on the current display: only what it needs is
      # installed, and it is built without the tests.
      install_native_deps
      build_targets linux tryout
      exec "$ROOT/build/linux/app/tryout"
    fi
    install_deps
    preset=$(run_preset)
    # The build-time tools natively, then the program alone: no tests, no
    # benchmarks, no other preset.
    build_targets host formc icongen skingen
    build_targets "$preset" Tryout
    exe="$ROOT/build/$preset/app/Tryout.exe"
    if [ "$(uname -s)" = Linux ]; then
      [ "$preset" = win32 ] || echo "note: this machine cannot run 32-bit code; starting the 64-bit build of the same sources"
      wine=$(wine_for "$preset")
      export WINEPREFIX="${WINEPREFIX:-$ROOT/build/$preset/wineprefix-run}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
      prepare_wine_prefix "$wine"
      exec "$wine" "$exe"
    fi
    exec "$exe"
    ;;
  test)
    install_deps
    preset=$(run_preset)
    announce_preset "$preset"
    jobs=$(nproc)
    # The programs the Wine tests run are built first; those tests then run in
    # the background while the other presets build and the native tests run
    # beside them. The Wine tests wait on windows, pixels and processes more
    # than they compute, so the compilers and native tests run at a lower
    # priority and leave them the processor whenever they need it.
    if [ "$preset" = win32 ]; then
      build host win32
    else
      # The emulation kit downloads while the compilers run.
      mkdir -p "$ROOT/build"
      make_i386_kit >"$ROOT/build/i386-kit.log" 2>&1 &
      kit_pid=$!
      build host win32 win64
      kit_status=0
      wait "$kit_pid" || kit_status=$?
      cat "$ROOT/build/i386-kit.log"
      [ "$kit_status" -eq 0 ] || { echo "FAILED: the 32-bit emulation kit could not be made" >&2; exit 1; }
    fi
    wine_tests() {
      local status=0
      if [ "$preset" = win32 ]; then
        ctest --preset win32 -LE 'static|smoke' -j "$jobs" || status=1
        return "$status"
      fi
      # The Windows unit tests are CPU-bound: they run the 64-bit twin, and so
      # does the quick form1 smoke test. Every end-to-end suite runs the
      # shipped 32-bit exe, emulated, beside them.
      ctest --preset win32 -L e2e -LE smoke >"$ROOT/build/win32/wine-tests.log" 2>&1 &
      local e2e32=$!
      { ctest --preset win64 -LE 'static|e2e' -j "$jobs" && ctest --preset win64 -L smoke; } \
        >"$ROOT/build/win64/wine-tests.log" 2>&1 || status=1
      wait "$e2e32" || status=1
      # The emulator was registered inside the tests' own namespaces only.
      if can_run_i386; then
        echo "FAILED: after the emulated tests this machine runs 32-bit code: a binfmt registration leaked out" >&2
        status=1
      fi
      return "$status"
    }
    wine_log="$ROOT/build/wine-tests.log"
    log "tests under Wine start in the background (log: $wine_log)"
    started_wine=$(date +%s)
    wine_tests >"$wine_log" 2>&1 &
    wine_pid=$!
    # Whatever ends this script, the Wine tests do not outlive it.
    trap 'pkill -P "$wine_pid" 2>/dev/null; kill "$wine_pid" 2>/dev/null || true' EXIT
    native_status=0
    native() {
      local others=(host-asan)
      nice -n 15 "$ROOT/dev.sh" build-presets "${others[@]}" || return 1
      log "formatting (clang-format)"
      git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror || return 1
      log "unit tests (native)"
      nice -n 15 ctest --preset host -j "$jobs" || return 1
      # The native program's end-to-end runs (a few minutes of real windows
      # and timing) run once, in the host build above; the sanitizers check
      # every unit test, the fuzz smoke runs and the static checks, and the
      # Wayland client end to end (a minute: its surfaces come and go with
      # every drop-down and scale change).
      log "unit tests (native, AddressSanitizer + UndefinedBehaviorSanitizer, fuzz smoke run)"
      nice -n 15 ctest --preset host-asan -LE e2e -j "$jobs" || return 1
      nice -n 15 ctest --preset host-asan -R e2e_wayland_form1 || return 1
      log "checks on the 32-bit build"
      nice -n 15 ctest --preset win32 -L static -j "$jobs" || return 1
    }
    native || native_status=$?
    wine_status=0
    wait "$wine_pid" || wine_status=$?
    trap - EXIT
    if [ "$preset" = win32 ]; then
      log "tests under Wine (32-bit build), $(($(date +%s) - started_wine)) s"
      cat "$wine_log"
    else
      log "Windows unit tests and the form1 smoke test under Wine (64-bit twin)"
      cat "$ROOT/build/win64/wine-tests.log"
      log "end-to-end tests of the 32-bit Tryout.exe under Wine, emulated"
      cat "$ROOT/build/win32/wine-tests.log"
      log "tests under Wine took $(($(date +%s) - started_wine)) s"
    fi
    if [ "$native_status" -ne 0 ] || [ "$wine_status" -ne 0 ]; then
      echo "FAILED: native part exit $native_status, Wine tests exit $wine_status" >&2
      exit 1
    fi
    ;;
  package)
    # Every artifact a user installs, into dist/: made from this checkout,
    # with the time of its last commit as SOURCE_DATE_EPOCH, so that two runs
    # give the same bytes. --sign-cert CERT.pem --sign-key KEY.pem sign the
    # exe and the .msi.
    install_deps
    shift
    mkdir -p "$ROOT/dist"
    # One time for every package of the run.
    [ -n "${SOURCE_DATE_EPOCH:-}" ] || SOURCE_DATE_EPOCH=$(git -C "$ROOT" log -1 --format=%ct)
    export SOURCE_DATE_EPOCH
    package_windows "$@"
    package_linux
    log "dist/: $(cd "$ROOT/dist" && ls | tr '\n' ' ')"
    ;;
  test-release)
    # The README's commands from a clean clone of HEAD inside a fresh, minimal
    # root of another Debian release (e.g. trixie): see tests/release/.
    [ -n "${2:-}" ] || { echo "usage: $0 test-release [--only STEP] RELEASE (e.g. trixie, bookworm)" >&2; exit 2; }
    need_packages debootstrap debian-archive-keyring git
    exec "$ROOT/tests/release/test_release.sh" "${@:2}"
    ;;
  build-presets)
    # Used by "test" to build presets at a lower priority.
    shift
    build "$@"
    ;;
  screenshots)
    install_deps
    preset=$(run_preset)
    build host
    build "$preset"
    python3 -B tests/e2e/screenshots.py --work-dir "$ROOT/build/$preset/e2e" --arch "$preset" \
      --dpi-sender "$ROOT/build/$preset/tests/e2e/dpi_sender.exe" --program "$ROOT/build/$preset/app/Tryout.exe" \
      --out "$ROOT/docs"
    # Forced colours (a high-contrast theme), drawn by the platform itself
    # in a private prefix and X server: the tool sets and restores the
    # system colours it shows.
    log "forced colours at 100 % and 200 %"
    (
      export WINEPREFIX="$ROOT/build/$preset/wineprefix-forced" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
      wine=$(wine_for "$preset")
      prepare_wine_prefix "$wine"
      xvfb-run -a -s "-screen 0 2560x1440x24 -nolisten tcp" "$wine" "$ROOT/build/$preset/tests/e2e/forced_shot.exe" \
        "Z:$ROOT/docs/screenshot-forced-100.png" "Z:$ROOT/docs/screenshot-forced-200.png" \
        "Z:$ROOT/docs/screenshot-forced-100-dropdown.png"
    )
    # The installed program in the Start menu, from the .msi of this preset.
    log "the Start menu after an install of the .msi"
    cmake --build --preset "$preset" --target packages
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$ROOT/build/$preset/CMakeCache.txt")
    python3 -B tests/package/start_menu_shot.py --work-dir "$ROOT/build/$preset/start-menu-shot" --arch "$preset" \
      --msi "$ROOT/build/$preset/packaging/Tryout-$version-$preset.msi" --out "$ROOT/docs/install-start-menu.png"
    ;;
  figures)
    if [ "${2:-}" = native ]; then
      # The native program beside a bare xcb window and the same form in GTK 4
      # on X11 (docs/performance.md, "Native Linux side by side"). GTK's
      # development files are needed for these figures only.
      install_deps
      need_packages pkg-config libxcb1-dev libgtk-4-dev x11-xserver-utils
      log "build the references and the native program"
      cmake --preset host >/dev/null
      cmake --build --preset host --target bare_xcb gtk_form1 tryout
      shift 2
      exec /usr/bin/python3 -B bench/native_side_by_side.py "$@"
    fi
    # Tryout.exe, the bare window and the native-controls peer side by side
    # under Wine (docs/performance.md); extra arguments go to the script.
    install_deps
    preset=$(run_preset)
    log "build host tools"
    cmake --preset host >/dev/null
    cmake --build --preset host --target formc icongen skingen
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target Tryout Bare Peer
    shift
    /usr/bin/python3 -B bench/side_by_side.py --preset "$preset" "$@"
    ;;
  *)
    echo "usage: $0 run [native] | test | package [--sign-cert C --sign-key K] | test-release RELEASE | screenshots | figures [native] [--runs N]" >&2
    exit 2
    ;;
esac
