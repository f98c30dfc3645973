"""The packages are reproducible: the same inputs and SOURCE_DATE_EPOCH give
the same bytes, from two output folders; every time stamp in them is
SOURCE_DATE_EPOCH; product and package codes follow from version,
architecture and contents. The zip's layout: one top folder
Tryout-<version>, sorted entries, fixed permissions."""

from __future__ import annotations

import argparse
import shutil
import sys
import time
import unittest
import zipfile
from pathlib import Path

import pkgtools

ARGS: argparse.Namespace
EPOCH = 1700000000
STARTUP = {"b.txt": b"second\n", "a/z.txt": b"deep\n", "a.txt": b"first\n"}
PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13


def build(name: str, version: str | None = None, epoch: int = EPOCH, startup: bool = True) -> tuple[Path, Path]:
    out = Path(ARGS.work) / name
    version = version or ARGS.version
    pkgtools.build(Path(ARGS.package_script), Path(ARGS.exe), Path(ARGS.icon), version, ARGS.arch, out,
                   epoch=epoch, startup=STARTUP_DIR if startup else None)
    return pkgtools.outputs(out, version, ARGS.arch)


def setUpModule():
    global STARTUP_DIR
    shutil.rmtree(ARGS.work, ignore_errors=True)
    STARTUP_DIR = pkgtools.write_tree(Path(ARGS.work) / "startup", STARTUP)


class SameBytes(unittest.TestCase):
    def test_two_builds_are_identical(self):
        first = build("first")
        # A second later: whatever took the clock would differ now.
        time.sleep(1.1)
        second = build("second")
        for a, b in zip(first, second):
            with self.subTest(a.suffix):
                self.assertEqual(a.read_bytes(), b.read_bytes(), f"{a} and {b} differ")

    def test_what_changes_the_bytes_and_the_codes(self):
        base_msi, base_zip = build("base")
        base = pkgtools.summary(base_msi)["Revision number (UUID)"]
        base_product = pkgtools.Tables(base_msi, Path(ARGS.work) / "base-tables").properties()["ProductCode"]
        a, b, c, d = map(int, ARGS.version.split("."))
        cases = [
            # name, build, product code changes
            ("another time stamp", lambda: build("later", epoch=EPOCH + 86400), False),
            ("another version", lambda: build("newer", version=f"{a}.{b}.{c + 1}.{d}"), True),
            ("without the StartUp folder", lambda: build("bare", startup=False), False),
        ]
        for name, make, product_changes in cases:
            with self.subTest(name):
                msi, zipped = make()
                self.assertNotEqual(msi.read_bytes(), base_msi.read_bytes())
                self.assertNotEqual(zipped.read_bytes(), base_zip.read_bytes())
                self.assertNotEqual(pkgtools.summary(msi)["Revision number (UUID)"], base, "package code")
                product = pkgtools.Tables(msi, Path(ARGS.work) / f"tables-{name}").properties()["ProductCode"]
                self.assertEqual(product != base_product, product_changes, "product code")


class TimeStamps(unittest.TestCase):
    def test_summary_information(self):
        for epoch in (EPOCH, EPOCH + 12345):
            with self.subTest(epoch=epoch):
                msi, _ = build(f"summary-{epoch}", epoch=epoch)
                values = pkgtools.msi_summary.read_summary(msi)
                self.assertEqual(values[PID_CREATE_DTM], epoch)
                self.assertEqual(values[PID_LASTSAVE_DTM], epoch)
                # The revision number is the package code: a GUID in braces, upper case.
                self.assertRegex(values[PID_REVNUMBER], r"^\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}$")

    def test_zip_layout(self):
        _, zipped = build("zip")
        top = f"Tryout-{ARGS.version}/"
        with zipfile.ZipFile(zipped) as z:
            infos = z.infolist()
            names = [i.filename for i in infos]
            self.assertEqual(names, sorted(names))
            # Plain byte order: "a.txt" before "a/".
            self.assertEqual(names, [top, top + "StartUp/", top + "StartUp/a.txt", top + "StartUp/a/", top + "StartUp/a/z.txt",
                                     top + "StartUp/b.txt", top + "Tryout.exe"])
            self.assertEqual(z.read(top + "Tryout.exe"), Path(ARGS.exe).read_bytes())
            for name, content in STARTUP.items():
                self.assertEqual(z.read(top + "StartUp/" + name), content, name)
            for i in infos:
                with self.subTest(i.filename):
                    self.assertEqual(i.date_time, time.gmtime(EPOCH)[:6])
                    self.assertEqual(i.create_system, 3)
                    mode = i.external_attr >> 16
                    wanted = 0o40755 if i.is_dir() else (0o100755 if i.filename.endswith(".exe") else 0o100644)
                    self.assertEqual(mode, wanted, oct(mode))
                    self.assertEqual(i.extra, b"")


def main() -> None:
    global ARGS
    ARGS, rest = pkgtools.suite_args(__doc__)
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
