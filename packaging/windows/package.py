#!/usr/bin/env python3
"""Builds the Windows packages of Tryout from a built Tryout.exe:

    Tryout-<version>-<arch>.msi   a per-user Windows Installer package (wixl)
    Tryout-<version>-<arch>.zip   the same files for a portable run, under Tryout-<version>/

    package.py --exe Tryout.exe --icon Tryout.ico --version 1.0.0.0 --arch win32 --out DIR
               [--startup DIR] [--sign-cert CERT.pem --sign-key KEY.pem]

Both are reproducible: the same inputs and SOURCE_DATE_EPOCH give the same
bytes. Every time stamp in them is SOURCE_DATE_EPOCH (default: 1980-01-01);
the product code follows from the version and architecture, the package
code from the package's contents, the component codes are fixed.

With a certificate and key, Tryout.exe is signed before it goes into the
packages, and the .msi after it is built (osslsigncode, no time-stamp
server: the signing time is SOURCE_DATE_EPOCH).

Python 3 standard library only; the outside tools are wixl (Debian package
wixl) and osslsigncode.
"""

from __future__ import annotations

import argparse
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import uuid
import zipfile
from pathlib import Path
from xml.sax.saxutils import quoteattr

sys.path.insert(0, str(Path(__file__).resolve().parent))
import msi_summary  # noqa: E402

HERE = Path(__file__).resolve().parent
WXS = HERE / "Tryout.wxs"

MANUFACTURER = "The Tryout developers"
# The product and package codes are name-based UUIDs in this namespace.
CODE_NAMESPACE = uuid.UUID("d5e5e7c2-7925-4658-861c-6874b7e88501")
# The earliest time a zip entry can hold.
ZIP_EPOCH_MIN = 315532800  # 1980-01-01 00:00:00 UTC

ARCHES = {
    # arch: (PE machine, wixl's -a, Win64 for components)
    "win32": (0x14C, "x86", "no"),
    "win64": (0x8664, "x64", "yes"),
}


class PackageError(Exception):
    pass


def pe_machine(path: Path) -> int:
    head = path.read_bytes()[:4096]
    if head[:2] != b"MZ" or len(head) < 0x40:
        raise PackageError(f"{path} is not a Windows executable")
    (pe,) = struct.unpack_from("<I", head, 0x3C)
    if head[pe:pe + 4] != b"PE\0\0":
        raise PackageError(f"{path} has no PE header")
    return struct.unpack_from("<H", head, pe + 4)[0]


def check_version(version: str) -> None:
    """Windows Installer versions: major.minor.build[.revision] with major and
    minor at most 255 and build at most 65535. Only the first three take part
    in upgrades: two versions that differ in the fourth field alone are the
    same version to the installer."""
    m = re.fullmatch(r"(\d+)\.(\d+)\.(\d+)\.(\d+)", version)
    if not m:
        raise PackageError(f"version {version!r} is not of the form a.b.c.d")
    major, minor, build, revision = map(int, m.groups())
    if major > 255 or minor > 255 or build > 65535 or revision > 65535:
        raise PackageError(f"version {version!r} is outside what Windows Installer can hold (255.255.65535.65535)")


def product_code(version: str, arch: str) -> str:
    return "{%s}" % str(uuid.uuid5(CODE_NAMESPACE, f"product {version} {arch}")).upper()


def source_date_epoch() -> int:
    value = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not value:
        return ZIP_EPOCH_MIN
    if not value.isdigit():
        raise PackageError(f"SOURCE_DATE_EPOCH={value!r} is not a number of seconds")
    return max(int(value), ZIP_EPOCH_MIN)


def walk_files(folder: Path) -> list[Path]:
    """Every file below `folder`, relative to it, in a fixed order."""
    found = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            found.append((Path(root) / name).relative_to(folder))
    return sorted(found, key=lambda p: p.as_posix())


def run(cmd: list[str], what: str, cwd: Path | None = None) -> None:
    done = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True, cwd=cwd)
    if done.returncode != 0:
        raise PackageError(f"{what} failed (exit {done.returncode}): {' '.join(cmd)}\n{done.stdout}{done.stderr}".rstrip())


# ---------------------------------------------------------------------------
# Signing


def sign(path: Path, cert: Path, key: Path, epoch: int, description: str) -> None:
    """Signs `path` in place with Authenticode (SHA-256), without a time stamp."""
    signed = path.with_name(path.name + ".signed")
    run(["osslsigncode", "sign", "-certs", str(cert), "-key", str(key), "-h", "sha256", "-n", description,
         "-time", str(epoch), "-in", str(path), "-out", str(signed)], f"signing {path.name}")
    os.replace(signed, path)


# ---------------------------------------------------------------------------
# The StartUp folder's components


def startup_fragment(stage: Path) -> str:
    """The generated source with the StartUp folder's directories and one
    component per folder (files of one folder share a component), each keyed
    by an HKCU value. Component codes follow from the folder's path."""
    startup = stage / "StartUp"
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">', "  <Fragment>"]
    components: list[str] = []
    if startup.is_dir():
        files = walk_files(startup)
        folders = sorted({p.parent.as_posix() for p in files} | {"."})
        by_folder: dict[str, list[Path]] = {f: [] for f in folders}
        for p in files:
            by_folder[p.parent.as_posix()].append(p)

        def ident(kind: str, rel: str) -> str:
            return f"{kind}_{hashlib.sha256(rel.encode()).hexdigest()[:16]}"

        # Nested Directory elements under INSTALLDIR\StartUp.
        tree: dict[str, list[str]] = {}
        every = set()
        for f in folders:
            parts = [] if f == "." else f.split("/")
            for i in range(len(parts) + 1):
                every.add("/".join(parts[:i]) or ".")
        for f in sorted(every):
            if f != ".":
                parent = f.rsplit("/", 1)[0] if "/" in f else "."
                tree.setdefault(parent, []).append(f)

        def emit_dir(rel: str, depth: int) -> None:
            pad = "  " * depth
            name = "StartUp" if rel == "." else rel.rsplit("/", 1)[-1]
            lines.append(f'{pad}<Directory Id="{ident("Dir", rel)}" Name={quoteattr(name)}>')
            for child in sorted(tree.get(rel, [])):
                emit_dir(child, depth + 1)
            lines.append(f"{pad}</Directory>")

        lines.append('    <DirectoryRef Id="INSTALLDIR">')
        emit_dir(".", 3)
        lines.append("    </DirectoryRef>")
        for f in folders:
            cid = ident("StartUp", f)
            guid = uuid.uuid5(CODE_NAMESPACE, f"startup component {f}")
            lines.append(f'    <DirectoryRef Id="{ident("Dir", f)}">')
            lines.append(f'      <Component Id="{cid}" Guid="{guid}" Win64="$(var.Win64)">')
            for p in by_folder[f]:
                source = (Path("stage/StartUp") / p).as_posix()
                lines.append(f'        <File Id="{ident("File", p.as_posix())}" Name={quoteattr(p.name)} Source={quoteattr(source)} />')
            lines.append(f'        <RegistryValue Root="HKCU" Key="Software\\Tryout\\Installer" Name={quoteattr("StartUp" if f == "." else "StartUp/" + f)} '
                         'Type="integer" Value="1" KeyPath="yes" />')
            lines.append(f'        <RemoveFolder Id="{ident("Remove", f)}" On="uninstall" />')
            lines.append("      </Component>")
            lines.append("    </DirectoryRef>")
            components.append(cid)
    lines.append('    <ComponentGroup Id="StartUpFiles">')
    lines += [f'      <ComponentRef Id="{c}" />' for c in components]
    lines += ["    </ComponentGroup>", "  </Fragment>", "</Wix>", ""]
    return "\n".join(lines)


# ---------------------------------------------------------------------------
# The zip


def write_zip(stage: Path, top: str, out: Path, epoch: int) -> None:
    """Sorted entries, one fixed time stamp, fixed permissions, no extra fields."""
    stamp = time.gmtime(epoch)[:6]
    entries: list[tuple[str, Path | None]] = []
    for p in walk_files(stage):
        entries.append((f"{top}/{p.as_posix()}", stage / p))
    folders = {f"{top}/"}
    for name, _ in entries:
        parts = name.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            folders.add("/".join(parts[:i]) + "/")
    items = sorted([(f, None) for f in folders] + entries, key=lambda e: e[0])
    tmp = out.with_name(out.name + ".tmp")
    with zipfile.ZipFile(tmp, "w") as z:
        for name, source in items:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3  # Unix, so that the permissions below count
            if source is None:
                info.external_attr = (0o40755 << 16) | 0x10
                z.writestr(info, b"")
            else:
                info.external_attr = (0o100644 << 16) if not name.endswith(".exe") else (0o100755 << 16)
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, source.read_bytes(), compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    os.replace(tmp, out)


# ---------------------------------------------------------------------------
# The .msi


def build_msi(stage: Path, icon: Path, version: str, arch: str, out: Path, epoch: int, work: Path, wixl: str) -> None:
    _, wixl_arch, win64 = ARCHES[arch]
    fragment = startup_fragment(stage)
    (work / "startup.wxs").write_text(fragment)
    # The package code names this exact package: what goes into it decides it.
    h = hashlib.sha256()
    for part in (WXS.read_bytes(), fragment.encode(), icon.read_bytes(), version.encode(), arch.encode(), str(epoch).encode()):
        h.update(hashlib.sha256(part).digest())
    for p in walk_files(stage):
        h.update(p.as_posix().encode() + b"\0" + hashlib.sha256((stage / p).read_bytes()).digest())
    package_code = "{%s}" % str(uuid.uuid5(CODE_NAMESPACE, "package " + h.hexdigest())).upper()
    defines = {
        "Version": version,
        "ProductCode": product_code(version, arch),
        "PackageCode": package_code,
        "Win64": win64,
        "Manufacturer": MANUFACTURER,
    }
    # wixl takes the sources' paths relative to the folder it runs in.
    shutil.copyfile(icon, work / "Tryout.ico")
    tmp = out.with_name(out.name + ".tmp").resolve()
    cmd = [wixl, "-a", wixl_arch, "-o", str(tmp)]
    for k, v in defines.items():
        cmd += ["-D", f"{k}={v}"]
    run(cmd + [str(WXS), "startup.wxs"], "wixl", cwd=work)
    # wixl dates the summary information by the clock and gives it a random
    # revision number (the package code): both are set here.
    msi_summary.set_summary(tmp, epoch, package_code)
    os.replace(tmp, out)


def package(exe: Path, icon: Path, version: str, arch: str, out_dir: Path, startup: Path | None,
            cert: Path | None, key: Path | None, wixl: str = "wixl") -> tuple[Path, Path]:
    check_version(version)
    machine, _, _ = ARCHES[arch]
    if pe_machine(exe) != machine:
        raise PackageError(f"{exe} is not a {arch} program (PE machine 0x{pe_machine(exe):x})")
    if startup is not None and not startup.is_dir():
        raise PackageError(f"--startup {startup} is not a folder")
    if (cert is None) != (key is None):
        raise PackageError("--sign-cert and --sign-key go together")
    epoch = source_date_epoch()
    out_dir.mkdir(parents=True, exist_ok=True)
    base = f"Tryout-{version}-{arch}"
    msi, zipped = out_dir / f"{base}.msi", out_dir / f"{base}.zip"
    with tempfile.TemporaryDirectory(prefix=".package-", dir=out_dir) as tmp:
        work = Path(tmp)
        # The staged files sit at the same path in every run: the path goes
        # into nothing, but the same input for wixl is easier to reason on.
        stage = work / "stage"
        stage.mkdir()
        shutil.copyfile(exe, stage / "Tryout.exe")
        if cert is not None:
            sign(stage / "Tryout.exe", cert, key, epoch, "Tryout")
        if startup is not None:
            for p in walk_files(startup):
                (stage / "StartUp" / p).parent.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(startup / p, stage / "StartUp" / p)
        # The cabinet inside the .msi takes each file's modification time.
        for root, dirs, files in os.walk(stage):
            for name in files + dirs:
                os.utime(Path(root) / name, (epoch, epoch))
        build_msi(stage, icon, version, arch, msi, epoch, work, wixl)
        if cert is not None:
            sign(msi, cert, key, epoch, "Tryout")
        write_zip(stage, f"Tryout-{version}", zipped, epoch)
    if cert is None:
        print("package: no signing certificate given: Tryout.exe and the .msi are left unsigned")
    return msi, zipped


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--exe", required=True, type=Path, help="the built Tryout.exe")
    parser.add_argument("--icon", required=True, type=Path, help="the program's icon (.ico)")
    parser.add_argument("--version", required=True, help="the version, a.b.c.d")
    parser.add_argument("--arch", required=True, choices=sorted(ARCHES))
    parser.add_argument("--out", required=True, type=Path, help="output folder")
    parser.add_argument("--startup", type=Path, help="a folder shipped as StartUp beside the program")
    parser.add_argument("--sign-cert", type=Path, help="certificate (PEM) to sign the exe and the .msi with")
    parser.add_argument("--sign-key", type=Path, help="its private key (PEM)")
    parser.add_argument("--wixl", default="wixl", help="the wixl program")
    args = parser.parse_args(argv)
    try:
        for p in package(args.exe, args.icon, args.version, args.arch, args.out, args.startup,
                         args.sign_cert, args.sign_key, args.wixl):
            print(f"package: {p} ({p.stat().st_size} bytes)")
    except PackageError as e:
        print(f"package: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
