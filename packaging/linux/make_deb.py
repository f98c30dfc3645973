#!/usr/bin/env python3
"""Makes the Debian package of the native program from a CMake build of it:
`cmake --install` into a staging root under /usr, the manual page and the
changelog compressed, the copyright file, `Depends` from dpkg-shlibdeps, the
md5sums, every time stamp set to SOURCE_DATE_EPOCH and every owner to root.
Two runs from the same build give the same bytes.

    make_deb.py --build build/linux --out dist [--work DIR] [--startup DIR] [--version V]

--startup ships DIR as the program's StartUp folder
(/usr/share/tryout/StartUp). --version builds the package under another
version than the build's (for tests of upgrades); the program is the same.
Prints the path of the package made.
"""

from __future__ import annotations

import argparse
import gzip
import hashlib
import os
import re
import shutil
import stat
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
PACKAGE = "tryout"
MAINTAINER = "The Tryout developers <tryout@tryout.example>"
PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
# Libraries the program needs but loads at their first use (linker names).
LOADED_LATE = ["fontconfig", "freetype", "harfbuzz", "xkbcommon", "xkbcommon-x11", "xcb-xkb", "xcb-shm",
               "wayland-client", "wayland-cursor", "decor-0"]


def fail(message: str) -> None:
    print(f"make_deb: {message}", file=sys.stderr)
    sys.exit(1)


def run(argv: list[str], **kw) -> str:
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          env={"PATH": PATH, "LC_ALL": "C.UTF-8", **kw.pop("env", {})}, **kw)
    if done.returncode != 0:
        fail(f"{' '.join(argv)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


def cache_value(build: Path, name: str) -> str:
    text = (build / "CMakeCache.txt").read_text()
    match = re.search(rf"^{name}:[A-Z]+=(.*)$", text, re.M)
    if not match:
        fail(f"{name} is not in {build / 'CMakeCache.txt'}")
    return match.group(1)


def source_date_epoch(source: Path) -> int:
    """SOURCE_DATE_EPOCH if set, else the time of the checkout's last commit."""
    if os.environ.get("SOURCE_DATE_EPOCH", "").isdigit():
        return int(os.environ["SOURCE_DATE_EPOCH"])
    done = subprocess.run(["git", "-C", str(source), "log", "-1", "--format=%ct"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True, env={"PATH": PATH})
    if done.returncode != 0 or not done.stdout.strip().isdigit():
        fail("SOURCE_DATE_EPOCH is not set and the checkout's last commit time is unknown")
    return int(done.stdout.strip())


def gzip_file(path: Path) -> Path:
    """Compresses in place, with no name and no time in the header (gzip -9n)."""
    target = path.with_name(path.name + ".gz")
    with open(target, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as out:
        out.write(path.read_bytes())
    path.unlink()
    return target


def changelog(version: str, epoch: int) -> str:
    when = run(["date", "-u", "-R", "-d", f"@{epoch}"]).strip()
    return (f"{PACKAGE} ({version}) unstable; urgency=medium\n\n"
            f"  * Release {version}.\n\n"
            f" -- {MAINTAINER}  {when}\n")


def normalise(root: Path, epoch: int) -> None:
    """Modes 0755 for folders and programs, 0644 for the rest; every time the same."""
    for path in sorted(root.rglob("*"), reverse=True):
        mode = path.lstat().st_mode
        if stat.S_ISDIR(mode) or mode & 0o111:
            path.chmod(0o755)
        else:
            path.chmod(0o644)
        os.utime(path, (epoch, epoch), follow_symlinks=False)
    root.chmod(0o755)
    os.utime(root, (epoch, epoch))


def installed_size_kib(root: Path) -> int:
    """As dpkg-gencontrol counts it: each file's size in KiB rounded up, one per folder."""
    total = 0
    for path in root.rglob("*"):
        if path.is_relative_to(root / "DEBIAN"):
            continue
        total += 1 if path.is_dir() else (path.lstat().st_size + 1023) // 1024
    return total


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, type=Path, help="a CMake build folder with tryout built")
    parser.add_argument("--out", required=True, type=Path, help="where the package goes")
    parser.add_argument("--work", type=Path, help="staging folder (default: <build>/deb)")
    parser.add_argument("--startup", type=Path, help="a folder to ship as the program's StartUp folder")
    parser.add_argument("--version", help="the package's version (default: the build's)")
    args = parser.parse_args()

    build = args.build.resolve()
    source = Path(cache_value(build, "CMAKE_HOME_DIRECTORY"))
    version = args.version or cache_value(build, "CMAKE_PROJECT_VERSION")
    if not re.fullmatch(r"[0-9][A-Za-z0-9.+~]*", version):
        fail(f"{version!r} is not a version a native Debian package can have")
    epoch = source_date_epoch(source)
    arch = run(["dpkg", "--print-architecture"]).strip()
    work = (args.work or build / "deb").resolve()
    shutil.rmtree(work, ignore_errors=True)
    root = work / "root"
    root.mkdir(parents=True)

    run(["cmake", "--install", str(build), "--prefix", "/usr", "--strip"], env={"DESTDIR": str(root)})
    program = root / "usr" / "bin" / PACKAGE
    if not program.is_file():
        fail(f"cmake --install put no {program.relative_to(root)} in place: is tryout built in {build}?")
    if args.startup:
        shutil.copytree(args.startup, root / "usr" / "share" / PACKAGE / "StartUp", symlinks=False)
    for page in (root / "usr" / "share" / "man").rglob("*.[1-9]"):
        gzip_file(page)
    doc = root / "usr" / "share" / "doc" / PACKAGE
    doc.mkdir(parents=True)
    shutil.copyfile(HERE / "copyright", doc / "copyright")
    (doc / "changelog").write_text(changelog(version, epoch))
    gzip_file(doc / "changelog")

    # dpkg-shlibdeps reads the source package's name from debian/control.
    (work / "debian").mkdir()
    (work / "debian" / "control").write_text(f"Source: {PACKAGE}\n\nPackage: {PACKAGE}\nArchitecture: any\n")
    # The libraries the program loads at their first use rather than at
    # start are needed all the same: a stand-in that links them (and nothing
    # else, never packaged) brings them into the same Depends.
    late = work / "late-loaded.so"
    run([cache_value(build, "CMAKE_CXX_COMPILER"), "-shared", "-nostdlib", "-x", "c", "/dev/null", "-o", str(late),
         "-Wl,--no-as-needed", *[f"-l{name}" for name in LOADED_LATE]])
    out = run(["dpkg-shlibdeps", "-O", "-e", str(program), "-e", str(late)], cwd=str(work))
    match = re.search(r"^shlibs:Depends=(.*)$", out, re.M)
    if not match:
        fail(f"dpkg-shlibdeps gave no Depends: {out.strip()}")
    depends = match.group(1)

    control = root / "DEBIAN"
    control.mkdir()
    sums = []
    for path in sorted(p for p in root.rglob("*") if p.is_file() and not p.is_relative_to(control)):
        sums.append(f"{hashlib.md5(path.read_bytes()).hexdigest()}  {path.relative_to(root)}\n")
    (control / "md5sums").write_text("".join(sums))
    (control / "control").write_text(
        f"Package: {PACKAGE}\n"
        f"Version: {version}\n"
        f"Architecture: {arch}\n"
        f"Maintainer: {MAINTAINER}\n"
        f"Installed-Size: {installed_size_kib(root)}\n"
        f"Depends: {depends}\n"
        # libsystemd0: loaded at run time, for screen readers (not in Depends).
        "Recommends: fonts-inconsolata, fonts-dejavu-core, fonts-liberation2, libsystemd0\n"
        "Section: utils\n"
        "Priority: optional\n"
        "Homepage: https://tryout.example/\n"
        "Description: window with a combo box, a push button and a list box\n"
        " Tryout opens one window, Form1, with a combo box of seven entries, a push\n"
        " button that sets the height of the drop-down list's rows, and a list box\n"
        " with one item, every control drawn from a style cut from one skin bitmap.\n"
        " It runs as a Wayland or an X11 client and speaks to screen readers.\n")
    normalise(root, epoch)

    args.out.mkdir(parents=True, exist_ok=True)
    deb = args.out.resolve() / f"{PACKAGE}_{version}_{arch}.deb"
    run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", str(root), str(deb)],
        env={"SOURCE_DATE_EPOCH": str(epoch)})
    print(deb)


if __name__ == "__main__":
    main()
