"""The Debian package of the native program, as a user gets it: made twice
from one build to the same bytes; lintian, desktop-file-validate and
appstreamcli find nothing to fault; it holds the program, the desktop entry,
every icon size, the metainfo and the manual page, and nothing that points
back into the build tree; its Depends are met by this machine's packages;
installed with dpkg into a throwaway root, the installed `tryout` shows Form1
in a private Xvfb, copies the package's StartUp folder into the user's data
folder and ends with exit code 0; removed, it leaves nothing behind but the
user's data.

    deb_package_test.py --work-dir DIR --program build/host/app/tryout --build build/host
"""

from __future__ import annotations

import re
import shutil
import struct
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from x11_session import NativeSession, run_native  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
MAKE_DEB = ROOT / "packaging" / "linux" / "make_deb.py"
APP_ID = "example.tryout.Tryout"
ICON_SIZES = (16, 24, 32, 48, 64, 256)
PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
ARCH = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True, check=True).stdout.strip()
STARTUP = {"welcome.txt": b"copied from the package's StartUp folder\n", "presets/one.ini": b"[one]\nvalue=1\n"}


def run_tool(argv: list[str], cwd: Path | None = None, env_extra: dict | None = None) -> subprocess.CompletedProcess:
    return subprocess.run(argv, cwd=str(cwd) if cwd else None, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=300, env={"PATH": PATH, "LC_ALL": "C.UTF-8", **(env_extra or {})})


def make_deb(build: Path, out: Path, work: Path, startup: Path | None = None) -> Path:
    argv = [sys.executable, "-B", str(MAKE_DEB), "--build", str(build), "--out", str(out), "--work", str(work)]
    if startup is not None:
        argv += ["--startup", str(startup)]
    done = run_tool(argv, env_extra={"SOURCE_DATE_EPOCH": "1798761600"})
    if done.returncode != 0:
        raise harness.CheckFailed(f"make_deb.py failed ({done.returncode}): {done.stderr.strip()}")
    return Path(done.stdout.strip().splitlines()[-1])


def png_size(data: bytes) -> tuple[int, int]:
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return (0, 0)
    return struct.unpack(">II", data[16:24])


def control_field(deb: Path, name: str) -> str:
    return run_tool(["dpkg-deb", "--field", str(deb), name]).stdout.strip()


def unmet_depends(depends: str) -> list[str]:
    """The alternatives of Depends that this machine's installed packages do not meet."""
    unmet = []
    for clause in (c.strip() for c in depends.split(",") if c.strip()):
        met = False
        for alternative in (a.strip() for a in clause.split("|")):
            m = re.fullmatch(r"([a-z0-9][a-z0-9.+-]*)(?::any)?(?:\s*\((<<|<=|=|>=|>>)\s*([^)]+)\))?", alternative)
            if not m:
                continue
            name, op, version = m.groups()
            # A library of several architectures is asked for by this one's name.
            installed = run_tool(["dpkg-query", "-W", "-f=${Status}\t${Version}\n", f"{name}:{ARCH}"])
            if installed.returncode != 0:
                installed = run_tool(["dpkg-query", "-W", "-f=${Status}\t${Version}\n", name])
            status, _, have = installed.stdout.splitlines()[0].partition("\t") if installed.stdout else ("", "", "")
            if installed.returncode != 0 or "install ok installed" not in status:
                continue
            if op is None or run_tool(["dpkg", "--compare-versions", have, {"<<": "lt", "<=": "le", "=": "eq",
                                                                            ">=": "ge", ">>": "gt"}[op], version]).returncode == 0:
                met = True
                break
        if not met:
            unmet.append(clause)
    return unmet


def files_under(folder: Path) -> set[str]:
    return {str(p.relative_to(folder)) for p in folder.rglob("*") if not p.is_dir()}


def main(run: harness.TestRun, s: NativeSession, args) -> None:
    build = Path(args.build).resolve()
    base = run.out_dir / "deb"
    shutil.rmtree(base, ignore_errors=True)
    startup = base / "StartUp"
    for name, content in STARTUP.items():
        (startup / name).parent.mkdir(parents=True, exist_ok=True)
        (startup / name).write_bytes(content)

    with run.case("made twice from one build: the same bytes"):
        first = make_deb(build, base / "first", base / "work-first", startup)
        second = make_deb(build, base / "second", base / "work-second", startup)
        run.expect_eq(first.name, f"tryout_{control_field(first, 'Version')}_{control_field(first, 'Architecture')}.deb",
                      "file name")
        run.check(first.read_bytes() == second.read_bytes(), f"{first} and {second} differ")
        print(f"{first.name}: {first.stat().st_size} bytes")
    deb = first
    plain = make_deb(build, base / "plain", base / "work-plain")  # as shipped: no StartUp folder
    print(f"without a StartUp folder: {plain.stat().st_size} bytes")

    with run.case("lintian: no errors and no warnings"):
        done = run_tool(["lintian", "--no-cfg", "--display-info", "--pedantic", str(plain)])
        tags = [line for line in done.stdout.splitlines() if re.match(r"^[EWIPNX]: ", line)]
        for line in tags:
            print(f"  lintian: {line}")
        run.expect_eq([t for t in tags if t[0] in "EW"], [], "lintian's errors and warnings")
        run.check(done.returncode == 0, f"lintian exit code {done.returncode}: {done.stderr.strip()}")

    contents = base / "contents"
    run_tool(["dpkg-deb", "-x", str(plain), str(contents)])
    with run.case("the desktop entry and the metainfo validate"):
        desktop = contents / "usr" / "share" / "applications" / f"{APP_ID}.desktop"
        done = run_tool(["desktop-file-validate", str(desktop)])
        run.expect_eq((done.returncode, done.stdout.strip()), (0, ""), "desktop-file-validate")
        metainfo = contents / "usr" / "share" / "metainfo" / f"{APP_ID}.metainfo.xml"
        done = run_tool(["appstreamcli", "validate", "--no-net", "--no-color", str(metainfo)])
        print("  appstreamcli: " + " | ".join(done.stdout.strip().splitlines()))
        run.check(done.returncode == 0, f"appstreamcli validate exit code {done.returncode}")
        run.check(not re.search(r"^[EW]: ", done.stdout, re.M), "appstreamcli gives no error or warning")
        text = metainfo.read_text()
        run.check(f"<launchable type=\"desktop-id\">{APP_ID}.desktop</launchable>" in text, "launchable names the entry")
        run.check(f'version="{control_field(plain, "Version")}"' in text, "the release is the package's version")

    with run.case("the files: program, icons at every size, manual page, nothing from the build tree"):
        icons = contents / "usr" / "share" / "icons" / "hicolor"
        for size in ICON_SIZES:
            png = icons / f"{size}x{size}" / "apps" / f"{APP_ID}.png"
            run.expect_eq(png_size(png.read_bytes()) if png.is_file() else None, (size, size), f"{png.name} at {size}")
        run.check((contents / "usr" / "share" / "man" / "man1" / "tryout.1.gz").is_file(), "the manual page")
        program = contents / "usr" / "bin" / "tryout"
        dynamic = run_tool(["readelf", "-d", str(program)]).stdout
        run.check("RPATH" not in dynamic and "RUNPATH" not in dynamic, "no RPATH or RUNPATH")
        blob = program.read_bytes()
        for folder in {str(build), str(ROOT)}:
            run.check(folder.encode() not in blob, f"the program names {folder}")
        run.check(not (contents / "usr" / "share" / "tryout").exists(), "no StartUp folder unless one is given")

    with run.case("Depends from the program's libraries, met by this machine's packages"):
        depends = control_field(plain, "Depends")
        for library in ("libc6", "libxcb1", "libxcb-xkb1", "libxcb-shm0", "libfreetype6", "libharfbuzz0b",
                        "libwayland-client0", "libwayland-cursor0", "libdecor-0-0", "libfontconfig1", "libxkbcommon0",
                        "libxkbcommon-x11-0"):
            run.check(re.search(rf"(^|, ){re.escape(library)}( |,|$)", depends) is not None, f"Depends names {library}")
        run.expect_eq(unmet_depends(depends), [], "dependencies this machine does not meet")
        # libsystemd is loaded when the accessibility bridge opens: recommended, not needed to start.
        # fontconfig, FreeType, HarfBuzz, xkbcommon, xcb's keyboard and shared-memory extensions and the
        # Wayland libraries are loaded at their first use: depended on, not needed to start.
        dynamic = run_tool(["readelf", "-d", str(contents / "usr" / "bin" / "tryout")]).stdout
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", dynamic)
        for late in ("libsystemd", "libfontconfig", "libfreetype", "libharfbuzz", "libxkbcommon", "libxcb-xkb",
                     "libxcb-shm", "libwayland", "libdecor"):
            run.check(bool(needed) and not any(n.startswith(late) for n in needed),
                      f"the program needs no {late} to start ({', '.join(needed)})")
        recommends = [r.strip() for r in control_field(plain, "Recommends").split(",")]
        run.check("libsystemd0" in recommends and not re.search(r"(^|, )libsystemd0( |,|$)", depends),
                  "libsystemd0 recommended, not depended on")

    root = base / "root"
    for folder in ("var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers", "var/log"):
        (root / folder).mkdir(parents=True)
    for name in ("status", "available"):
        (root / "var" / "lib" / "dpkg" / name).touch()
    before = files_under(root)

    def dpkg(*argv: str) -> subprocess.CompletedProcess:
        # The throwaway root's database has none of the libraries; this machine has them (checked above).
        return run_tool(["dpkg", f"--root={root}", "--force-depends", "--force-not-root", *argv])

    data = base / "user-data"
    with run.case("installed into a throwaway root: tryout shows Form1, copies its StartUp folder, exit code 0"):
        done = dpkg("-i", str(deb))
        run.expect_eq(done.returncode, 0, f"dpkg -i exit code ({done.stderr.strip()})")
        listed = run_tool(["dpkg", f"--root={root}", "-L", "tryout"]).stdout.split()
        run.check("/usr/bin/tryout" in listed, "dpkg -L lists /usr/bin/tryout")
        app = s.launch_native(root / "usr" / "bin" / "tryout",
                              env_extra={"XDG_DATA_HOME": str(data), "HOME": str(base / "home")})
        w = app.window("Form1")
        w.wait_pixel(2, 2, (0xF0, 0xF0, 0xF0))
        run.expect_eq(w.geometry().size, (640, 480), "client size at 96 dpi")
        w.close()
        run.expect_eq(app.wait(timeout=30), 0, "exit code")
        copied = {str(p.relative_to(data)): p.read_bytes() for p in data.rglob("*") if p.is_file()}
        run.expect_eq(copied, STARTUP, "the user's data folder after the start")

    with run.case("removed: nothing left in the root but dpkg's own records; the user's data untouched"):
        done = dpkg("-r", "tryout")
        run.expect_eq(done.returncode, 0, f"dpkg -r exit code ({done.stderr.strip()})")
        left = sorted(f for f in files_under(root) - before if not f.startswith("var/lib/dpkg/"))
        run.expect_eq(left, [], "files left behind")
        run.expect_eq(sorted(str(p.relative_to(root)) for p in (root / "usr").rglob("*")) if (root / "usr").exists()
                      else [], [], "what is left under usr")
        copied = {str(p.relative_to(data)): p.read_bytes() for p in data.rglob("*") if p.is_file()}
        run.expect_eq(copied, STARTUP, "the user's data folder after the removal")


if __name__ == "__main__":
    run_native(__doc__, [(main, {})], extra_args=lambda p: p.add_argument("--build", required=True))
