"""Checks the built Windows executable from outside, with tools that are not
ours: machine type, linker hardening flags, sections, the DLLs and functions
it imports, stripping and time stamp (objdump, exiftool), the stored form, the
manifest and the version record (wrestool, exiftool) and the main icon
(wrestool, icotool, identify)."""

import argparse
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# DLLs that every Windows from 7 on has. Newer ones (shcore.dll) are only
# ever looked up at run time.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "ole32.dll", "oleaut32.dll", "advapi32.dll",
    "msvcrt.dll", "comdlg32.dll", "winspool.drv", "uuid.dll", "comctl32.dll", "oleacc.dll",
}

# Functions that came with Windows 8, 8.1 or 10. The import table must name
# none of them: the program would not start on Windows 7.
NEWER_THAN_WINDOWS_7 = {
    # user32: per-monitor and per-window DPI (8.1, 10)
    "GetDpiForWindow", "GetDpiForSystem", "GetSystemMetricsForDpi", "AdjustWindowRectExForDpi",
    "SystemParametersInfoForDpi", "GetWindowDpiAwarenessContext", "GetThreadDpiAwarenessContext",
    "SetThreadDpiAwarenessContext", "AreDpiAwarenessContextsEqual", "GetAwarenessFromDpiAwarenessContext",
    "GetDpiFromDpiAwarenessContext", "IsValidDpiAwarenessContext", "SetProcessDpiAwarenessContext",
    "GetProcessDpiAwarenessContext", "EnableNonClientDpiScaling", "GetSystemDpiForProcess", "GetDpiForMonitor",
    "SetProcessDpiAwareness", "GetProcessDpiAwareness", "LogicalToPhysicalPointForPerMonitorDPI",
    "PhysicalToLogicalPointForPerMonitorDPI", "SetThreadDpiHostingBehavior", "GetWindowDpiHostingBehavior",
    "GetDialogDpiChangeBehavior", "SetDialogDpiChangeBehavior", "GetDialogControlDpiChangeBehavior",
    "SetDialogControlDpiChangeBehavior", "OpenThemeDataForDpi", "GetDpiAwarenessContextForProcess",
    # user32: pointer input (8)
    "EnableMouseInPointer", "GetPointerInfo", "GetPointerType", "GetPointerFrameInfo", "GetPointerDevices",
    "RegisterPointerInputTarget",
    # kernel32 (8, 10)
    "GetSystemTimePreciseAsFileTime", "CreateFile2", "GetOverlappedResultEx", "SetThreadDescription",
    "GetThreadDescription", "WaitOnAddress", "WakeByAddressSingle", "WakeByAddressAll", "GetCurrentThreadStackLimits",
    "SetFileInformationByHandle2", "CopyFile2", "CreateFileMappingFromApp", "MapViewOfFileFromApp",
    "VirtualAllocFromApp", "PrefetchVirtualMemory", "GetFirmwareType", "GetPackageFamilyName", "GetCurrentPackageId",
    "GetProcessMitigationPolicy", "SetProcessMitigationPolicy", "GetSystemFirmwareTable2", "DiscardVirtualMemory",
    "OfferVirtualMemory", "ReclaimVirtualMemory",
}

COMMON_CONTROLS = {
    "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
    "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*",
}
# Windows Vista, 7, 8, 8.1 and 10, in this order.
SUPPORTED_OS = [
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
]
ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
WS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
WS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
# Every element the manifest may hold (local names); anything else could
# change how Windows treats the process.
MANIFEST_ELEMENTS = {
    "assembly", "dependency", "dependentAssembly", "assemblyIdentity", "trustInfo", "security",
    "requestedPrivileges", "requestedExecutionLevel", "compatibility", "application", "supportedOS",
    "windowsSettings", "dpiAware", "dpiAwareness",
}

# The icon: (size, bits per pixel) in order; only the 256 one is PNG.
ICON_IMAGES = [(64, 8), (48, 8), (32, 8), (24, 8), (16, 8), (256, 32), (64, 32), (48, 32), (32, 32), (24, 32),
               (16, 32)]

# The version record: exactly these strings, these numbers (exiftool -n).
VERSION_STRINGS = {"FileDescription": "Tryout", "FileVersion": "1.0.0.0", "ProductName": "Tryout",
                   "ProductVersion": "1.0.0.0"}
VERSION_NUMBERS = {"FileVersionNumber": "1.0.0.0", "ProductVersionNumber": "1.0.0.0", "FileFlagsMask": 0x3F,
                   "FileFlags": 0, "FileOS": 4, "ObjectFileType": 1, "FileSubtype": 0, "LanguageCode": "0409",
                   "CharacterSet": "04E4"}
# What exiftool reads from the PE headers (not from the string table).
EXIFTOOL_HEADER_TAGS = {
    "SourceFile", "MachineType", "TimeStamp", "ImageFileCharacteristics", "PEType", "LinkerVersion", "CodeSize",
    "InitializedDataSize", "UninitializedDataSize", "EntryPoint", "OSVersion", "ImageVersion", "SubsystemVersion",
    "Subsystem",
}


def run(*cmd, text=True):
    return subprocess.run(list(cmd), capture_output=True, text=text, check=True).stdout


def local(tag):
    return tag.rsplit("}", 1)[-1]


def imports(headers):
    """{dll: [function, ...]} from objdump -p."""
    table = {}
    dll = None
    for line in headers.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).lower()
            table[dll] = []
            continue
        # binutils up to 2.43: "\t<vma>\t  <hint>  <name>"; from 2.44 an
        # ordinal column comes first: "\t<vma>  <none>  <hint>  <name>".
        m = re.match(r"\t[0-9a-f]+\s+(?:(?:<none>|\d+)\s+)?[0-9a-f]+\s+(\S+)$", line.rstrip())
        if m and dll:
            table[dll].append(m.group(1))
        elif not line.strip():
            pass
    return table


def translation(raw):
    """The language and code page of the version record's VarFileInfo."""
    key = "Translation".encode("utf-16-le") + b"\0\0"
    at = raw.find(key)
    if at < 0:
        return None
    at += len(key)
    at = (at + 3) & ~3  # the value is 4-byte aligned
    return int.from_bytes(raw[at:at + 2], "little"), int.from_bytes(raw[at + 2:at + 4], "little")


def fixed_part(raw):
    at = raw.find(b"\xbd\x04\xef\xfe")
    if at < 0:
        return None
    words = [int.from_bytes(raw[at + 4 * i:at + 4 * i + 4], "little") for i in range(13)]
    keys = ["signature", "struc", "fileMS", "fileLS", "productMS", "productLS", "flagsMask", "flags", "os", "type",
            "subtype", "dateMS", "dateLS"]
    return dict(zip(keys, words))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--objdump", required=True)
    p.add_argument("--exe", required=True)
    p.add_argument("--machine", required=True, help="i386 or x86-64")
    p.add_argument("--form", required=True, help="the compiled TFORM1 stream")
    p.add_argument("--debug-copy", help="the unstripped copy beside the executable")
    p.add_argument("--resource", action="append", default=[], metavar="ID=FILE",
                   help="an RCDATA resource the executable must carry under ID with FILE's bytes")
    args = p.parse_args()
    failures = []
    checks = 0

    def check(ok, what):
        nonlocal checks
        checks += 1
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    # --- the PE file ---------------------------------------------------------
    headers = run(args.objdump, "-p", args.exe)
    fmt = run(args.objdump, "-f", args.exe)
    check(("pei-" + args.machine) in fmt, f"file format is pei-{args.machine}")
    check(re.search(r"^Subsystem\s+00000002", headers, re.M) is not None, "a GUI subsystem program")
    flags = re.search(r"^DllCharacteristics\s+([0-9a-fA-F]+)", headers, re.M)
    value = int(flags.group(1), 16) if flags else 0
    check(value & 0x40 != 0, "DYNAMIC_BASE (address space layout randomisation)")
    check(value & 0x100 != 0, "NX_COMPAT (data execution prevention)")
    sections = run(args.objdump, "-h", args.exe)
    wx = []
    names = []
    for m in re.finditer(r"^\s*\d+\s+(\S+)\s.*\n\s+([A-Z, ]+)$", sections, re.M):
        names.append(m.group(1))
        attrs = {a.strip() for a in m.group(2).split(",")}
        if "CODE" in attrs and "READONLY" not in attrs:
            wx.append(m.group(1))
    check(bool(names) and not wx, f"no section is both writable and executable (sections {names}, offending {wx})")
    check(".reloc" in names, "relocations kept, so the image can move")
    check("HAS_SYMS" not in fmt and not any(n.startswith((".debug", ".zdebug")) for n in names),
          "stripped: no symbols, no debug information")
    if args.debug_copy:
        debug_sections = run(args.objdump, "-h", args.debug_copy)
        check(".debug_info" in debug_sections and "HAS_SYMS" in run(args.objdump, "-f", args.debug_copy),
              f"the unstripped copy {os.path.basename(args.debug_copy)} keeps symbols and debug information")

    table = imports(headers)
    dlls = set(table)
    check(bool(dlls) and dlls <= SYSTEM_DLLS, f"imports only DLLs that Windows 7 has: {sorted(dlls)}")
    # The shell, COM and accessibility DLLs (and all they import) are loaded
    # when first needed, not by every start.
    on_first_use = sorted(dlls & {"shell32.dll", "ole32.dll", "oleaut32.dll", "oleacc.dll", "comctl32.dll"})
    check(not on_first_use, f"no start loads the DLLs that only some need: {on_first_use}")
    newer = sorted(f"{d}!{f}" for d, fs in table.items() for f in fs if f in NEWER_THAN_WINDOWS_7)
    count = sum(len(fs) for fs in table.values())
    check(count > 0 and not newer, f"imports no function newer than Windows 7 ({count} imported; offending {newer})")

    exif = json.loads(run("exiftool", "-j", "-n", "-EXE:all", args.exe))[0]
    check(exif.get("TimeStamp") in ("0000:00:00 00:00:00", "1970:01:01 00:00:00+00:00", "1970:01:01 00:00:00"),
          f"no time stamp in the header (exiftool: {exif.get('TimeStamp')})")

    # --- resources -------------------------------------------------------------
    listing = run("wrestool", "-l", args.exe)
    check(re.search(r"--type=24 --name=1 ", listing) is not None, "a manifest: type 24, identifier 1")
    check(re.search(r"--type=16 --name=1 ", listing) is not None, "a version record: type 16, identifier 1")
    check(re.search(r"--type=14 --name='MAINICON' ", listing) is not None, "an icon group MAINICON")
    form = open(args.form, "rb").read()
    raw_form = run("wrestool", "-x", "-t10", "-nTFORM1", "--raw", args.exe, text=False)
    check(form[:4] == b"UIF0" and raw_form == form, "the RCDATA resource TFORM1 is the compiled form stream")

    # Manifest.
    manifest = run("wrestool", "-x", "-t24", "-n1", "--raw", args.exe, text=False)
    try:
        root = ET.fromstring(manifest)
    except ET.ParseError as e:
        root = None
        check(False, f"the manifest parses as XML: {e}")
    if root is not None:
        check(root.tag == f"{{{ASM_V1}}}assembly" and root.get("manifestVersion") == "1.0",
              "manifest: an assembly, manifestVersion 1.0")
        elements = [local(e.tag) for e in root.iter()]
        unknown = sorted(set(elements) - MANIFEST_ELEMENTS)
        check(not unknown, f"manifest: no element beyond the known ones (extra: {unknown})")
        ids = [e.attrib for e in root.iter(f"{{{ASM_V1}}}assemblyIdentity")]
        deps = [e for e in root.iter() if local(e.tag) == "dependentAssembly"]
        dep_ids = [i.attrib for d in deps for i in d if local(i.tag) == "assemblyIdentity"]
        check(len(deps) == 1 and dep_ids == [COMMON_CONTROLS],
              f"manifest: the one dependency is Common Controls 6 with the published key: {dep_ids}")
        check(len(ids) == len(dep_ids), "manifest: no other assembly identity")
        levels = [e.attrib for e in root.iter() if local(e.tag) == "requestedExecutionLevel"]
        check(levels == [{"level": "asInvoker", "uiAccess": "false"}], f"manifest: runs as invoker, no UI access: {levels}")
        oses = [e.get("Id", "").lower() for e in root.iter() if local(e.tag) == "supportedOS"]
        check(oses == SUPPORTED_OS, f"manifest: supports Vista, 7, 8, 8.1, 10 in that order: {oses}")
        aware = [(e.tag, (e.text or "").strip()) for e in root.iter() if local(e.tag) == "dpiAware"]
        check(aware == [(f"{{{WS_2005}}}dpiAware", "true/pm")], f"manifest: dpiAware true/pm (2005 settings): {aware}")
        awareness = [(e.tag, (e.text or "").strip()) for e in root.iter() if local(e.tag) == "dpiAwareness"]
        check(awareness == [(f"{{{WS_2016}}}dpiAwareness", "PerMonitorV2")],
              f"manifest: dpiAwareness PerMonitorV2 (2016 settings): {awareness}")

    # Version record, as the shell reads it and as stored.
    strings = {k: v for k, v in exif.items() if k not in EXIFTOOL_HEADER_TAGS and k not in VERSION_NUMBERS}
    program_id = strings.pop("ProgramID", "")
    check(strings == VERSION_STRINGS, f"version strings: {strings}")
    check(re.fullmatch(r"[a-z][a-z0-9-]*(\.[a-z0-9][a-z0-9-]*)+\.Tryout", program_id) is not None,
          f"ProgramID is a reverse-domain identifier ending in Tryout: {program_id!r}")
    numbers = {k: exif.get(k) for k in VERSION_NUMBERS}
    check(numbers == VERSION_NUMBERS, f"version numbers, language and code page: {numbers}")
    raw_version = run("wrestool", "-x", "-t16", "-n1", "--raw", args.exe, text=False)
    fixed = fixed_part(raw_version) or {}
    check(fixed.get("fileMS") == 0x10000 and fixed.get("fileLS") == 0 and fixed.get("productMS") == 0x10000
          and fixed.get("productLS") == 0 and fixed.get("flagsMask") == 0x3F and fixed.get("flags") == 0
          and fixed.get("os") == 4 and fixed.get("type") == 1,
          "fixed part: 1.0.0.0 / 1.0.0.0, flags none of $3F, OS $4, an application")
    check("040904E4".encode("utf-16-le") in raw_version, "string table 040904E4")
    check(translation(raw_version) == (0x0409, 0x04E4), f"translation $0409 / $04E4: {translation(raw_version)}")

    # Icon.
    with tempfile.TemporaryDirectory() as tmp:
        ico = os.path.join(tmp, "main.ico")
        subprocess.run(["wrestool", "-x", "-t14", "-nMAINICON", "-o", ico, args.exe], check=True)
        entries = []
        for line in run("icotool", "-l", ico).splitlines():
            w = re.search(r"--width=(\d+)", line)
            h = re.search(r"--height=(\d+)", line)
            b = re.search(r"--bit-depth=(\d+)", line)
            if w and h and b and w.group(1) == h.group(1):
                entries.append((int(w.group(1)), int(b.group(1))))
            else:
                entries.append(line)
        check(entries == ICON_IMAGES, f"MAINICON: 11 square images in order with their bit depths: {entries}")
        formats = run("identify", "-format", "%m %w\n", ico).split("\n")
        png = [f.split()[1] for f in formats if f.startswith("PNG")]
        check(len([f for f in formats if f]) == 11 and png == ["256"], f"MAINICON: only the 256 image is PNG: {png}")

    exe = open(args.exe, "rb").read()
    # Named resources: the id (in the resource directory a 16-bit length, then
    # UTF-16) and the file's bytes.
    for entry in args.resource:
        rid, path = entry.split("=", 1)
        data = open(path, "rb").read()
        stored_id = struct.pack("<H", len(rid)) + rid.encode("utf-16-le")
        check(stored_id in exe and len(data) > 0 and data in exe, f"the resource {rid} is in the executable")

    print(f"{checks - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
