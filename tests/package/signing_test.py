"""Signing: with a certificate and key, Tryout.exe (inside both packages) and
the .msi carry Authenticode signatures that osslsigncode accepts against
that certificate, and against no other; without them, one line says both
are left unsigned. The certificates are throwaway ones made here."""

from __future__ import annotations

import argparse
import shutil
import struct
import sys
import unittest
import zipfile
from pathlib import Path

import pkgtools

ARGS: argparse.Namespace


def make_cert(folder: Path, name: str) -> tuple[Path, Path]:
    folder.mkdir(parents=True, exist_ok=True)
    cert, key = folder / f"{name}-cert.pem", folder / f"{name}-key.pem"
    pkgtools.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                  "-subj", f"/CN=Tryout throwaway signer {name}", "-days", "2",
                  "-addext", "extendedKeyUsage=codeSigning", "-addext", "keyUsage=digitalSignature"])
    return cert, key


def verify(path: Path, ca: Path) -> tuple[bool, str]:
    done = pkgtools.run(["osslsigncode", "verify", "-CAfile", ca, "-in", path], check=False)
    return done.returncode == 0, done.stdout + done.stderr


def without_checksum(image: bytes) -> bytes:
    """A PE image with its CheckSum field (optional header + 64) zeroed."""
    (pe,) = struct.unpack_from("<I", image, 0x3C)
    at = pe + 24 + 64
    return image[:at] + bytes(4) + image[at + 4:]


def build(name: str, sign: tuple[Path, Path] | None):
    out = Path(ARGS.work) / name
    done = pkgtools.build(Path(ARGS.package_script), Path(ARGS.exe), Path(ARGS.icon), ARGS.version, ARGS.arch, out, sign=sign)
    msi, zipped = pkgtools.outputs(out, ARGS.version, ARGS.arch)
    inside_msi = pkgtools.extract(msi, out / "from-msi")["Programs/Tryout/Tryout.exe"]
    with zipfile.ZipFile(zipped) as z:
        inside_zip = z.read(f"Tryout-{ARGS.version}/Tryout.exe")
    exe_msi, exe_zip = out / "msi-Tryout.exe", out / "zip-Tryout.exe"
    exe_msi.write_bytes(inside_msi)
    exe_zip.write_bytes(inside_zip)
    return done, msi, exe_msi, exe_zip


def setUpModule():
    global OURS, OTHER, SIGNED, UNSIGNED
    shutil.rmtree(ARGS.work, ignore_errors=True)
    OURS = make_cert(Path(ARGS.work) / "certs", "ours")
    OTHER = make_cert(Path(ARGS.work) / "certs", "other")
    SIGNED = build("signed", OURS)
    UNSIGNED = build("unsigned", None)


class Signed(unittest.TestCase):
    def test_signatures_verify_against_the_signer_only(self):
        _, msi, exe_msi, exe_zip = SIGNED
        for what, path in (("the .msi", msi), ("Tryout.exe in the .msi", exe_msi), ("Tryout.exe in the zip", exe_zip)):
            with self.subTest(what):
                ok, said = verify(path, OURS[0])
                self.assertTrue(ok, said)
                ok, said = verify(path, OTHER[0])
                self.assertFalse(ok, f"accepted against another certificate: {said}")

    def test_the_signed_exe_is_the_built_one_plus_a_signature(self):
        _, _, exe_msi, exe_zip = SIGNED
        self.assertEqual(exe_msi.read_bytes(), exe_zip.read_bytes())
        self.assertNotEqual(exe_msi.read_bytes(), Path(ARGS.exe).read_bytes())
        # osslsigncode takes the signature off again: what is left is the
        # built program, but for the image's checksum (which signing sets)
        # and the padding of the file to a multiple of 8 bytes.
        bare = Path(ARGS.work) / "signed" / "removed.exe"
        pkgtools.run(["osslsigncode", "remove-signature", "-in", exe_msi, "-out", bare])
        built = Path(ARGS.exe).read_bytes()
        removed = bare.read_bytes()
        self.assertEqual(len(removed), (len(built) + 7) // 8 * 8)
        self.assertEqual(without_checksum(removed[:len(built)]), without_checksum(built))
        self.assertEqual(removed[len(built):], bytes(len(removed) - len(built)))

    def test_no_unsigned_line(self):
        done = SIGNED[0]
        self.assertNotIn(pkgtools.UNSIGNED_LINE, done.stdout)

    def test_signed_builds_are_reproducible(self):
        again = build("signed-again", OURS)
        self.assertEqual(again[1].read_bytes(), SIGNED[1].read_bytes())

    def test_certificate_without_key_is_refused(self):
        out = Path(ARGS.work) / "half"
        cmd = [sys.executable, "-B", ARGS.package_script, "--exe", ARGS.exe, "--icon", ARGS.icon, "--version", ARGS.version,
               "--arch", ARGS.arch, "--out", out, "--sign-cert", OURS[0]]
        done = pkgtools.run(cmd, check=False)
        self.assertEqual(done.returncode, 1)
        self.assertIn("go together", done.stderr)


class Unsigned(unittest.TestCase):
    def test_one_line_says_so(self):
        done, msi, exe_msi, exe_zip = UNSIGNED
        self.assertEqual([line for line in done.stdout.splitlines() if "left unsigned" in line], [pkgtools.UNSIGNED_LINE])
        self.assertEqual(exe_msi.read_bytes(), Path(ARGS.exe).read_bytes())
        for path in (msi, exe_msi):
            with self.subTest(path.name):
                ok, said = verify(path, OURS[0])
                self.assertFalse(ok, said)


def main() -> None:
    global ARGS
    ARGS, rest = pkgtools.suite_args(__doc__)
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
