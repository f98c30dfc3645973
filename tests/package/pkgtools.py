"""Helpers of the package tests: building packages with packaging/windows/package.py
and reading .msi files with msitools (msidump, msiextract, msiinfo).
Python 3 standard library only."""

from __future__ import annotations

import argparse
import os
import struct
import subprocess
import sys
from pathlib import Path
from typing import Mapping, Optional

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "packaging" / "windows"))
import msi_summary  # noqa: E402,F401  (re-exported for the tests)

UPGRADE_CODE = "{037F085E-3A30-450C-A88E-80ED963174C8}"
MANUFACTURER = "The Tryout developers"
UNSIGNED_LINE = "package: no signing certificate given: Tryout.exe and the .msi are left unsigned"


def run(cmd: list[str], env: Optional[Mapping[str, str]] = None, timeout: float = 120, check: bool = True,
        cwd: Optional[Path] = None) -> subprocess.CompletedProcess:
    done = subprocess.run([str(c) for c in cmd], env=None if env is None else {**os.environ, **env}, cwd=cwd,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout)
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, cmd))} exit {done.returncode}:\n{done.stdout}{done.stderr}")
    return done


def build(script: Path, exe: Path, icon: Path, version: str, arch: str, out: Path, epoch: int = 1700000000,
          startup: Optional[Path] = None, sign: Optional[tuple[Path, Path]] = None, check: bool = True) -> subprocess.CompletedProcess:
    """Runs package.py; the result's stdout holds what it printed."""
    cmd = [sys.executable, "-B", script, "--exe", exe, "--icon", icon, "--version", version, "--arch", arch, "--out", out]
    if startup is not None:
        cmd += ["--startup", startup]
    if sign is not None:
        cmd += ["--sign-cert", sign[0], "--sign-key", sign[1]]
    return run(cmd, env={"SOURCE_DATE_EPOCH": str(epoch)}, check=check)


def outputs(out: Path, version: str, arch: str) -> tuple[Path, Path]:
    return out / f"Tryout-{version}-{arch}.msi", out / f"Tryout-{version}-{arch}.zip"


def write_tree(folder: Path, files: Mapping[str, bytes]) -> Path:
    for name, content in files.items():
        p = folder / name
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_bytes(content)
    return folder


def fake_pe(machine: int) -> bytes:
    """The smallest file that names itself a PE image for `machine` (for
    checks of the package's architecture only; it runs nowhere)."""
    head = bytearray(512)
    head[:2] = b"MZ"
    struct.pack_into("<I", head, 0x3C, 0x40)
    head[0x40:0x44] = b"PE\0\0"
    struct.pack_into("<H", head, 0x44, machine)
    return bytes(head)


class Tables:
    """The tables of an .msi as msidump writes them: name -> list of rows (column -> value)."""

    def __init__(self, msi: Path, work: Path):
        work.mkdir(parents=True, exist_ok=True)
        run(["msidump", "-d", work, "-t", msi])
        self.tables: dict[str, list[dict[str, str]]] = {}
        for idt in sorted(work.glob("*.idt")):
            lines = idt.read_bytes().decode("cp1252").split("\r\n")
            columns = lines[0].split("\t")
            rows = []
            for line in lines[3:]:
                if line:
                    values = line.split("\t")
                    rows.append(dict(zip(columns, values + [""] * (len(columns) - len(values)))))
            self.tables[idt.stem] = rows

    def rows(self, table: str) -> list[dict[str, str]]:
        return self.tables.get(table, [])

    def by_key(self, table: str, column: str) -> dict[str, dict[str, str]]:
        return {r[column]: r for r in self.rows(table)}

    def properties(self) -> dict[str, str]:
        return {r["Property"]: r["Value"] for r in self.rows("Property")}

    def directory_path(self, directory: str) -> str:
        """A directory as the chain of its names from TARGETDIR, e.g.
        LocalAppDataFolder/Programs/Tryout (a standard folder by its id)."""
        dirs = self.by_key("Directory", "Directory")
        parts = []
        d = directory
        while d and d != "TARGETDIR":
            row = dirs[d]
            name = row["DefaultDir"].split(":")[-1].split("|")[-1]
            parts.append(d if name == "." else name)
            parent = row["Directory_Parent"]
            if parent == "TARGETDIR" and name != ".":
                parts.append("?")  # a folder right under the root: not expected here
            d = parent
        return "/".join(reversed(parts))


def summary(msi: Path) -> dict[str, str]:
    """msiinfo suminfo as field -> text."""
    result = {}
    for line in run(["msiinfo", "suminfo", msi]).stdout.splitlines():
        if ": " in line:
            k, v = line.split(": ", 1)
            result[k.strip()] = v.strip()
    return result


def extract(msi: Path, folder: Path) -> dict[str, bytes]:
    """The files inside an .msi, by path relative to `folder` (msiextract's layout)."""
    folder.mkdir(parents=True, exist_ok=True)
    run(["msiextract", "-C", folder, msi])
    return {p.relative_to(folder).as_posix(): p.read_bytes() for p in sorted(folder.rglob("*")) if p.is_file()}


def suite_args(description: str) -> tuple[argparse.Namespace, list[str]]:
    """The options every package suite takes (the package script, the built
    program and icon, the version, the architecture, a work folder), and
    what is left for unittest."""
    parser = argparse.ArgumentParser(description=description)
    for name in ("package-script", "exe", "icon", "version", "work"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--arch", required=True, choices=("win32", "win64"))
    return parser.parse_known_args()
