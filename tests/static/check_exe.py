"""Checks the built Windows executable from outside: machine type, linker
hardening flags, the DLLs it imports, and the stored form it carries."""

import argparse
import re
import subprocess
import sys

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "ole32.dll", "oleaut32.dll", "advapi32.dll",
    "msvcrt.dll", "comdlg32.dll", "winspool.drv", "uuid.dll", "shcore.dll", "comctl32.dll", "oleacc.dll",
}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--objdump", required=True)
    p.add_argument("--exe", required=True)
    p.add_argument("--machine", required=True, help="i386 or x86-64")
    p.add_argument("--form", required=True, help="the compiled TFORM1 stream")
    args = p.parse_args()
    headers = subprocess.run([args.objdump, "-p", args.exe], capture_output=True, text=True, check=True).stdout
    failures = []

    def check(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    fmt = subprocess.run([args.objdump, "-f", args.exe], capture_output=True, text=True, check=True).stdout
    check(("pei-" + args.machine) in fmt, f"file format is pei-{args.machine}")
    check(re.search(r"^Subsystem\s+00000002", headers, re.M) is not None, "a GUI subsystem program")
    flags = re.search(r"^DllCharacteristics\s+([0-9a-fA-F]+)", headers, re.M)
    value = int(flags.group(1), 16) if flags else 0
    check(value & 0x40 != 0, "DYNAMIC_BASE (address space layout randomisation)")
    check(value & 0x100 != 0, "NX_COMPAT (data execution prevention)")
    dlls = {d.lower() for d in re.findall(r"DLL Name: (\S+)", headers)}
    check(bool(dlls) and dlls <= SYSTEM_DLLS, f"imports system DLLs only: {sorted(dlls)}")
    # The RCDATA resource TFORM1 holds exactly the compiled stream.
    form = open(args.form, "rb").read()
    exe = open(args.exe, "rb").read()
    check(form[:4] == b"UIF0" and form in exe, "the stored form TFORM1 is in the executable")
    passed = 6 - len(failures)
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
