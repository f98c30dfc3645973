"""The .msi under Wine, in a private Xvfb and a Wine prefix made afresh for
this script: a silent per-user install (files, Start-menu shortcut, the
Add/Remove Programs entry), the installed program's window and its start-up
copy, the same version again, a major upgrade to a newer version, a refused
downgrade, and an uninstall that leaves the user's copied data alone.

The packages are built here by package.py from the built Tryout.exe: the
project's version and a newer one (the third field one higher: Windows
Installer compares only the first three).

Wine 8 writes the Add/Remove Programs key of every install under HKLM, a
per-user one too (Windows puts a per-user install's under HKCU); the
install's own registration, under HKCU\\Software\\Microsoft\\Installer, is
what shows it per-user. The entry is looked for in both places, and must be
in exactly one."""

from __future__ import annotations

import getpass
import hashlib
import os
import re
import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import harness  # noqa: E402
import pkgtools  # noqa: E402

ARP_KEYS = (r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall",
            r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall")
OUR_KEY = r"HKCU\Software\Tryout\Installer"
BACKGROUND = (0xF0, 0xF0, 0xF0)

STARTUP_BASE = {
    "readme.txt": b"shipped beside the program\r\n",
    "settings/colours.ini": b"[colours]\nback=F0F0F0\n",
    "only-in-old.txt": b"this file is in the older package only\n",
}
STARTUP_NEWER = {
    "readme.txt": b"shipped beside the newer program\r\n",
    "settings/colours.ini": b"[colours]\nback=FFFFFF\n",
    "only-in-new.txt": b"this file is in the newer package only\n",
}


def squashed(guid: str) -> str:
    """A GUID as Windows Installer writes it in registry key names."""
    g = guid.strip("{}").replace("-", "")
    parts = [g[0:8], g[8:12], g[12:16]]
    out = "".join(p[::-1] for p in parts)
    rest = g[16:]
    return out + "".join(rest[i:i + 2][::-1] for i in range(0, len(rest), 2))


def newer(version: str) -> str:
    a, b, c, d = map(int, version.split("."))
    return f"{a}.{b}.{c + 1}.{d}"


class Prefix:
    """The Windows side of the session: msiexec, reg, the user's folders."""

    def __init__(self, s: harness.Session):
        self.s = s
        users = s.prefix / "drive_c" / "users" / getpass.getuser()
        self.local = users / "AppData" / "Local"
        self.roaming = users / "AppData" / "Roaming"
        self.install_dir = self.local / "Programs" / "Tryout"
        self.shortcut = self.roaming / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Tryout.lnk"

    def msiexec(self, *args: str) -> int:
        done = self.s.run_tool("msiexec", list(args), timeout=180)
        return done.returncode

    def reg(self, key: str) -> dict[str, tuple[str, str]] | None:
        """The values of a registry key (name -> (type, data)), or None where it is missing."""
        done = self.s.run_tool("reg", ["query", key], timeout=60)
        if done.returncode != 0:
            return None
        values = {}
        for line in done.stdout.decode(errors="replace").splitlines():
            m = re.match(r"^\s{4}(.*?)\s{4}(REG_\w+)\s{4}(.*)$", line) or re.match(r"^\s{4}(.*?)\s{4}(REG_\w+)$", line)
            if m:
                values[m.group(1)] = (m.group(2), m.group(3) if m.lastindex >= 3 else "")
        return values

    def arp_entries(self, code: str) -> dict[str, dict[str, tuple[str, str]]]:
        """Where the Add/Remove Programs entry of a product code is: hive key -> values."""
        found = {}
        for base in ARP_KEYS:
            values = self.reg(base + "\\" + code)
            if values is not None:
                found[base] = values
        return found

    def our_products(self) -> list[str]:
        """Every product code with an Add/Remove Programs entry named Tryout."""
        codes = []
        for base in ARP_KEYS:
            done = self.s.run_tool("reg", ["query", base], timeout=60)
            for line in done.stdout.decode(errors="replace").splitlines():
                m = re.search(r"\\(\{[0-9A-F-]{36}\})\s*$", line.strip(), re.I)
                if m:
                    values = self.reg(base + "\\" + m.group(1)) or {}
                    if values.get("DisplayName", ("", ""))[1] == "Tryout":
                        codes.append(m.group(1).upper())
        return sorted(codes)


def tree(folder: Path) -> dict[str, str]:
    if not folder.is_dir():
        return {}
    return {p.relative_to(folder).as_posix(): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(folder.rglob("*")) if p.is_file()}


def main(run: harness.TestRun, s: harness.Session) -> None:
    args = run.args
    version = args.version
    version2 = newer(version)
    work = Path(args.work_dir).resolve() / "packages"
    shutil.rmtree(work, ignore_errors=True)
    exe, icon, script = Path(args.program), Path(args.icon), Path(args.package_script)
    arch = s.arch
    built = {}
    for v, files in ((version, STARTUP_BASE), (version2, STARTUP_NEWER)):
        startup = pkgtools.write_tree(work / f"startup-{v}", files)
        pkgtools.build(script, exe, icon, v, arch, work / v, startup=startup)
        built[v] = pkgtools.outputs(work / v, v, arch)[0]
    codes = {}
    for v, msi in built.items():
        tables = pkgtools.Tables(msi, work / f"tables-{v}")
        codes[v] = tables.properties()["ProductCode"].upper()
    p = Prefix(s)
    win = s.windows_path

    def expect_installed(v: str, startup: dict[str, bytes]) -> None:
        run.expect_eq(tree(p.install_dir), {"Tryout.exe": hashlib.sha256(exe.read_bytes()).hexdigest(),
                                            **{f"StartUp/{k}": hashlib.sha256(c).hexdigest() for k, c in startup.items()}},
                      f"the files of {v} under %LOCALAPPDATA%\\Programs\\Tryout")
        run.check(p.shortcut.is_file(), f"{p.shortcut} exists")
        entries = p.arp_entries(codes[v])
        run.expect_eq(len(entries), 1, f"Add/Remove Programs entries of {codes[v]} (HKCU or HKLM)")
        values = next(iter(entries.values()))
        for name, wanted in (("DisplayName", "Tryout"), ("DisplayVersion", v), ("Publisher", pkgtools.MANUFACTURER)):
            run.expect_eq(values.get(name, ("", None))[1], wanted, f"{name} of the entry")
        run.check("EstimatedSize" in values and values["EstimatedSize"][0] == "REG_DWORD", f"an EstimatedSize value: {values}")
        run.check(re.fullmatch(r"(?i)msiexec(\.exe)? /x" + re.escape(codes[v]), values.get("UninstallString", ("", ""))[1]),
                  f"UninstallString names the product: {values.get('UninstallString')}")
        run.expect_eq(p.our_products(), [codes[v]], "the one product named Tryout")

    with run.case("a silent install: the files, the Start-menu shortcut, the Add/Remove Programs entry, per user"):
        shutil.rmtree(p.install_dir.parent, ignore_errors=True)
        run.expect_eq(p.our_products(), [], "no Tryout before the install")
        run.expect_eq(p.msiexec("/i", win(built[version]), "/qn"), 0, "msiexec /i exit code")
        expect_installed(version, STARTUP_BASE)
        product = p.reg(r"HKCU\Software\Microsoft\Installer\Products" + "\\" + squashed(codes[version]))
        run.check(product is not None, "the product is registered for this user (HKCU\\Software\\Microsoft\\Installer\\Products)")
        run.expect_eq(product.get("ProductName", ("", ""))[1], "Tryout", "registered product name")
        machine = p.reg(r"HKLM\Software\Classes\Installer\Products" + "\\" + squashed(codes[version]))
        run.expect_eq(machine, None, "no registration for all users")
        # The program's icon for the entry and the shortcut: the package's icon, cached by the installer.
        icon_path = product.get("ProductIcon", ("", ""))[1]
        run.check(icon_path.lower().endswith("\\tryout.ico"), f"ProductIcon is the cached Tryout.ico: {icon_path!r}")
        cached = p.roaming.parent.parent / Path(*icon_path.split("\\")[3:])
        run.expect_eq(cached.read_bytes(), icon.read_bytes(), f"bytes of {cached}")
        lnk = p.shortcut.read_bytes()
        target = "C:\\users\\%s\\AppData\\Local\\Programs\\Tryout\\Tryout.exe" % getpass.getuser()
        run.check(target.encode("ascii") in lnk or target.encode("utf-16-le") in lnk, f"the shortcut leads to {target}")
        run.check(icon_path.encode("utf-16-le") in lnk or icon_path.encode("ascii") in lnk,
                  f"the shortcut's icon is {icon_path}")
        run.check(p.reg(OUR_KEY) is not None, f"{OUR_KEY} holds the components' key values")

    copied_before = {}
    with run.case("the installed program starts, copies its StartUp folder into %APPDATA% and ends with 0"):
        installed = p.install_dir / "Tryout.exe"
        app = s.launch(installed)
        w = app.window("Form1")
        w.wait_pixel(2, 2, BACKGROUND)
        w.close()
        run.expect_eq(app.wait(timeout=30), 0, "exit code")
        for name, content in STARTUP_BASE.items():
            run.expect_eq((p.roaming / name).read_bytes(), content, f"%APPDATA%\\{name}")
        copied_before.update(tree(p.roaming / "settings"))
        copied_before["readme.txt"] = hashlib.sha256((p.roaming / "readme.txt").read_bytes()).hexdigest()

    with run.case("the same version again: exit 0, still one entry, the same files"):
        run.expect_eq(p.msiexec("/i", win(built[version]), "/qn"), 0, "msiexec /i exit code")
        expect_installed(version, STARTUP_BASE)

    with run.case("a newer version replaces the older: its entry and files only"):
        run.expect_eq(p.msiexec("/i", win(built[version2]), "/qn"), 0, "msiexec /i exit code (newer)")
        expect_installed(version2, STARTUP_NEWER)
        run.expect_eq(p.arp_entries(codes[version]), {}, "the older version's entry")

    with run.case("an older version does not install over a newer one"):
        rc = p.msiexec("/i", win(built[version]), "/qn")
        # 1603 (a launch condition failed) or 1638 (another version is
        # installed); the exit status holds them modulo 256.
        run.check(rc in (1603 % 256, 1638 % 256), f"msiexec /i of the older version refused with 1603 or 1638, got {rc}")
        print(f"  the older version was refused with exit status {rc} ({ {1603 % 256: 1603, 1638 % 256: 1638}[rc]})")
        expect_installed(version2, STARTUP_NEWER)

    with run.case("uninstall: program files, shortcut and entry gone; the data copied into %APPDATA% stays"):
        # The user's own file beside the copied ones.
        (p.roaming / "settings" / "mine.txt").write_bytes(b"the user's own\n")
        data_before = tree(p.roaming / "settings")
        readme_before = (p.roaming / "readme.txt").read_bytes()
        run.expect_eq(p.msiexec("/x", codes[version2], "/qn"), 0, "msiexec /x exit code")
        run.check(not p.install_dir.exists(), f"{p.install_dir} is gone: {tree(p.install_dir)}")
        run.check(not p.shortcut.exists(), f"{p.shortcut} is gone")
        run.expect_eq(p.arp_entries(codes[version2]), {}, "the entry")
        run.expect_eq(p.our_products(), [], "products named Tryout")
        run.expect_eq(p.reg(OUR_KEY), None, f"{OUR_KEY}")
        run.expect_eq(p.reg(r"HKCU\Software\Microsoft\Installer\Products" + "\\" + squashed(codes[version2])), None,
                      "the user's product registration")
        run.expect_eq(tree(p.roaming / "settings"), data_before, "%APPDATA%\\settings after the uninstall")
        run.expect_eq((p.roaming / "readme.txt").read_bytes(), readme_before, "%APPDATA%\\readme.txt after the uninstall")
        run.expect_eq(readme_before, STARTUP_BASE["readme.txt"], "the copy made by the first program start")


if __name__ == "__main__":
    import argparse
    pre = argparse.ArgumentParser(add_help=False)
    pre.add_argument("--work-dir")
    known, _ = pre.parse_known_args()
    if known.work_dir:
        work_dir = Path(known.work_dir).resolve()
        # A Wine prefix of its own, made afresh (an install leaves traces a
        # second run must not find), and a home folder of its own. Inside
        # the emulation kit's namespace the script runs a second time: the
        # first run has done this.
        if "--in-i386-namespace" not in sys.argv:
            for arch in ("win32", "win64"):
                shutil.rmtree(work_dir / f"wineprefix-e2e-{arch}", ignore_errors=True)
            shutil.rmtree(work_dir / "home", ignore_errors=True)
        (work_dir / "home").mkdir(parents=True, exist_ok=True)
        os.environ["HOME"] = str(work_dir / "home")
    harness.run_tests(main, __doc__, exes=["program"], options=["package-script", "icon", "version"])
