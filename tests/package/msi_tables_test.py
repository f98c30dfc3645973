"""The .msi from outside (msitools, no Wine): its folders, shortcut, Add/Remove
Programs properties, per-user scope, major upgrade, architecture and the
program inside it.

The package of this build's architecture is made from the built Tryout.exe;
the other architecture's from a stand-in with that PE machine field, for the
checks that depend on the architecture alone."""

from __future__ import annotations

import argparse
import shutil
import sys
import unittest
from pathlib import Path

import pkgtools

ARGS: argparse.Namespace
STARTUP = {"readme.txt": b"first level\r\n", "settings/deep/colours.ini": b"[colours]\n"}
# msidbComponentAttributes
REGISTRY_KEY_PATH, COMPONENT_64BIT = 0x4, 0x100
# msidbUpgradeAttributes
ONLY_DETECT, VERSION_MIN_INCLUSIVE, VERSION_MAX_INCLUSIVE = 0x2, 0x100, 0x200
HKCU = "1"
OTHER = {"win32": ("win64", 0x8664), "win64": ("win32", 0x14C)}
TEMPLATE = {"win32": "Intel;1033", "win64": "x64;1033"}


class Built:
    """One package and its tables, made once for all cases."""

    def __init__(self, arch: str, exe: Path, startup: Path | None):
        self.arch, self.exe = arch, exe
        out = Path(ARGS.work) / arch
        pkgtools.build(Path(ARGS.package_script), exe, Path(ARGS.icon), ARGS.version, arch, out, startup=startup)
        self.msi, self.zip = pkgtools.outputs(out, ARGS.version, arch)
        self.tables = pkgtools.Tables(self.msi, out / "tables")
        self.props = self.tables.properties()
        self.summary = pkgtools.summary(self.msi)


def setUpModule():
    global OWN, FOREIGN
    work = Path(ARGS.work)
    shutil.rmtree(work, ignore_errors=True)
    startup = pkgtools.write_tree(work / "startup", STARTUP)
    OWN = Built(ARGS.arch, Path(ARGS.exe), startup)
    other, machine = OTHER[ARGS.arch]
    stand_in = work / "stand-in" / "Tryout.exe"
    stand_in.parent.mkdir(parents=True)
    stand_in.write_bytes(pkgtools.fake_pe(machine))
    FOREIGN = Built(other, stand_in, None)


class Layout(unittest.TestCase):
    def test_folders(self):
        t = OWN.tables
        files = t.by_key("File", "File")
        components = t.by_key("Component", "Component")
        where = {f["FileName"].split("|")[-1]: t.directory_path(components[f["Component_"]]["Directory_"]) for f in files.values()}
        self.assertEqual(where, {
            "Tryout.exe": "LocalAppDataFolder/Programs/Tryout",
            "readme.txt": "LocalAppDataFolder/Programs/Tryout/StartUp",
            "colours.ini": "LocalAppDataFolder/Programs/Tryout/StartUp/settings/deep",
        })

    def test_program_inside_is_the_built_exe(self):
        inside = pkgtools.extract(OWN.msi, Path(ARGS.work) / "extracted")
        self.assertEqual(sorted(inside), ["Programs/Tryout/StartUp/readme.txt", "Programs/Tryout/StartUp/settings/deep/colours.ini",
                                          "Programs/Tryout/Tryout.exe"])
        self.assertEqual(inside["Programs/Tryout/Tryout.exe"], Path(ARGS.exe).read_bytes())
        for name, content in STARTUP.items():
            self.assertEqual(inside[f"Programs/Tryout/StartUp/{name}"], content, name)

    def test_shortcut_with_icon(self):
        t = OWN.tables
        shortcuts = t.rows("Shortcut")
        self.assertEqual(len(shortcuts), 1)
        sc = shortcuts[0]
        self.assertEqual((sc["Directory_"], sc["Name"], sc["Target"], sc["WkDir"], sc["Icon_"]),
                         ("ProgramMenuFolder", "Tryout", "[INSTALLDIR]Tryout.exe", "INSTALLDIR", "Tryout.ico"))
        self.assertIn("Tryout.ico", t.by_key("Icon", "Name"))
        # msiinfo writes the stream to standard output.
        out = Path(ARGS.work) / "icon-from-msi.ico"
        with open(out, "wb") as f:
            pkgtools.subprocess.run(["msiinfo", "extract", str(OWN.msi), "Icon.Tryout.ico"], stdout=f, check=True)
        self.assertEqual(out.read_bytes(), Path(ARGS.icon).read_bytes())


class Properties(unittest.TestCase):
    def test_add_remove_programs(self):
        for built in (OWN, FOREIGN):
            with self.subTest(arch=built.arch):
                p = built.props
                self.assertEqual({k: p.get(k) for k in ("ProductName", "ProductVersion", "Manufacturer", "ARPPRODUCTICON",
                                                        "UpgradeCode")},
                                 {"ProductName": "Tryout", "ProductVersion": ARGS.version, "Manufacturer": pkgtools.MANUFACTURER,
                                  "ARPPRODUCTICON": "Tryout.ico", "UpgradeCode": pkgtools.UPGRADE_CODE})

    def test_per_user_without_elevation(self):
        for built in (OWN, FOREIGN):
            with self.subTest(arch=built.arch):
                # No ALLUSERS (or an empty one) and no MSIINSTALLPERUSER=0: a per-user install.
                self.assertEqual(built.props.get("ALLUSERS", ""), "")
                self.assertNotEqual(built.props.get("MSIINSTALLPERUSER"), "0")
                # Word count (msiinfo's "Source"): 2 compressed, 8 no elevation needed.
                word_count = int(built.summary["Source"].split()[0])
                self.assertEqual(word_count & 0xA, 0xA, built.summary["Source"])

    def test_every_component_keyed_by_hkcu(self):
        for built in (OWN, FOREIGN):
            registry = built.tables.by_key("Registry", "Registry")
            for c in built.tables.rows("Component"):
                with self.subTest(arch=built.arch, component=c["Component"]):
                    attributes = int(c["Attributes"])
                    self.assertTrue(attributes & REGISTRY_KEY_PATH, c)
                    self.assertEqual(registry[c["KeyPath"]]["Root"], HKCU)
                    self.assertEqual(bool(attributes & COMPONENT_64BIT), built.arch == "win64", c)

    def test_template_names_the_architecture(self):
        for built in (OWN, FOREIGN):
            with self.subTest(arch=built.arch):
                self.assertEqual(built.summary["Template"], TEMPLATE[built.arch])


class MajorUpgrade(unittest.TestCase):
    def test_upgrade_rows(self):
        rows = OWN.tables.rows("Upgrade")
        self.assertEqual(len(rows), 2, rows)
        older = [r for r in rows if r["VersionMax"] == ARGS.version]
        newer = [r for r in rows if r["VersionMin"] == ARGS.version]
        self.assertEqual(len(older), 1, rows)
        self.assertEqual(len(newer), 1, rows)
        older, newer = older[0], newer[0]
        for r in rows:
            self.assertEqual(r["UpgradeCode"], pkgtools.UPGRADE_CODE)
        # Every older version (not this one: a reinstall is no upgrade) is found and removed.
        self.assertEqual(older["VersionMin"], "")
        self.assertFalse(int(older["Attributes"]) & (ONLY_DETECT | VERSION_MAX_INCLUSIVE), older)
        # A newer one is detected only, and the launch condition then refuses.
        self.assertEqual(newer["VersionMax"], "")
        self.assertTrue(int(newer["Attributes"]) & ONLY_DETECT, newer)
        self.assertFalse(int(newer["Attributes"]) & VERSION_MIN_INCLUSIVE, newer)
        conditions = [r["Condition"] for r in OWN.tables.rows("LaunchCondition")]
        self.assertIn(f"NOT {newer['ActionProperty']}", conditions)
        secure = OWN.props.get("SecureCustomProperties", "").split(";")
        for r in rows:
            self.assertIn(r["ActionProperty"], secure)

    def test_sequence(self):
        seq = {r["Action"]: int(r["Sequence"]) for r in OWN.tables.rows("InstallExecuteSequence")}
        for action in ("FindRelatedProducts", "LaunchConditions", "RemoveExistingProducts", "InstallValidate", "InstallInitialize"):
            self.assertIn(action, seq)
        self.assertLess(seq["FindRelatedProducts"], seq["LaunchConditions"])
        # The old version is removed whole before the new one is installed.
        self.assertLess(seq["InstallValidate"], seq["RemoveExistingProducts"])
        self.assertLess(seq["RemoveExistingProducts"], seq["InstallInitialize"])

    def test_product_codes(self):
        self.assertEqual(OWN.props["ProductCode"], OWN.props["ProductCode"].upper())
        self.assertNotEqual(OWN.props["ProductCode"], FOREIGN.props["ProductCode"])
        self.assertEqual(OWN.summary["Revision number (UUID)"], OWN.summary["Revision number (UUID)"].upper())


class Refusals(unittest.TestCase):
    def test_bad_inputs(self):
        work = Path(ARGS.work) / "refused"
        exe, arch = Path(ARGS.exe), ARGS.arch
        other, _ = OTHER[arch]
        cases = [
            ("the other architecture's exe", exe, ARGS.version, other, "is not a"),
            ("two fields", exe, "1.0", arch, "not of the form"),
            ("five fields", exe, "1.0.0.0.0", arch, "not of the form"),
            ("major above 255", exe, "256.0.0.0", arch, "outside"),
            ("build above 65535", exe, "1.0.65536.0", arch, "outside"),
            ("not an exe", Path(ARGS.icon), ARGS.version, arch, "not a Windows executable"),
        ]
        for name, program, version, target, message in cases:
            with self.subTest(name):
                done = pkgtools.build(Path(ARGS.package_script), program, Path(ARGS.icon), version, target, work, check=False)
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertIn(message, done.stderr)
                self.assertEqual(list(work.glob("*.msi")) + list(work.glob("*.zip")), [])


def main() -> None:
    global ARGS
    ARGS, rest = pkgtools.suite_args(__doc__)
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
