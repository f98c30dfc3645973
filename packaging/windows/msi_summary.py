"""Sets the fields of an .msi's summary information that wixl fills from the
clock and a random generator: the creation and last-saved times and the
revision number (the package code). The values are written in place, at
the same length, so nothing else in the file moves.

An .msi is an OLE compound file; the summary information is the stream
"\\x05SummaryInformation", a property set. This module reads the compound
file's allocation tables only as far as needed to find that stream's bytes.
"""

from __future__ import annotations

import struct
from pathlib import Path

SIGNATURE = bytes.fromhex("D0CF11E0A1B11AE1")
END_OF_CHAIN = 0xFFFFFFFE
SUMMARY_STREAM = "\x05SummaryInformation"
PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64
# Seconds from 1601-01-01 (FILETIME's origin) to 1970-01-01.
FILETIME_UNIX_OFFSET = 11644473600


class FormatError(Exception):
    pass


class CompoundFile:
    """The parts of an OLE compound file (version 3 or 4) needed to locate a stream."""

    def __init__(self, data: bytes):
        if data[:8] != SIGNATURE:
            raise FormatError("not an OLE compound file")
        self.data = data
        self.sector_size = 1 << struct.unpack_from("<H", data, 0x1E)[0]
        self.mini_size = 1 << struct.unpack_from("<H", data, 0x20)[0]
        (self.dir_start,) = struct.unpack_from("<I", data, 0x30)
        (self.cutoff,) = struct.unpack_from("<I", data, 0x38)
        minifat_start, = struct.unpack_from("<I", data, 0x3C)
        difat_start, difat_count = struct.unpack_from("<II", data, 0x44)
        fat_sectors = [s for s in struct.unpack_from("<109I", data, 0x4C) if s < END_OF_CHAIN]
        per_sector = self.sector_size // 4
        s = difat_start
        for _ in range(difat_count):
            entries = struct.unpack_from(f"<{per_sector}I", data, self.offset(s))
            fat_sectors += [e for e in entries[:-1] if e < END_OF_CHAIN]
            s = entries[-1]
        self.fat: list[int] = []
        for sector in fat_sectors:
            self.fat += struct.unpack_from(f"<{per_sector}I", data, self.offset(sector))
        self.minifat: list[int] = []
        for sector in self.chain(minifat_start):
            self.minifat += struct.unpack_from(f"<{per_sector}I", data, self.offset(sector))
        self.entries = self._directory()
        root = self.entries[0]
        # Where each mini sector of the mini stream lies in the file.
        self.mini_stream = [self.offset(s) + i for s in self.chain(root[1]) for i in range(0, self.sector_size, self.mini_size)]

    def offset(self, sector: int) -> int:
        return (sector + 1) * self.sector_size

    def chain(self, start: int, table: list[int] | None = None) -> list[int]:
        table = self.fat if table is None else table
        found, s = [], start
        while s < END_OF_CHAIN:
            if s >= len(table) or len(found) > len(table):
                raise FormatError("a broken sector chain")
            found.append(s)
            s = table[s]
        return found

    def _directory(self) -> list[tuple[str, int, int]]:
        entries = []
        for sector in self.chain(self.dir_start):
            base = self.offset(sector)
            for i in range(0, self.sector_size, 128):
                raw = self.data[base + i: base + i + 128]
                (name_len,) = struct.unpack_from("<H", raw, 64)
                name = raw[: max(0, name_len - 2)].decode("utf-16-le", errors="replace")
                start, size = struct.unpack_from("<IQ", raw, 116)
                if self.sector_size == 512:
                    size &= 0xFFFFFFFF  # version 3 files keep only the low half
                entries.append((name, start, size))
        return entries

    def stream_offsets(self, name: str) -> list[int]:
        """The file offset of every byte of stream `name`, in order."""
        for entry_name, start, size in self.entries[1:]:
            if entry_name == name:
                break
        else:
            raise FormatError(f"no stream {name!r}")
        if size < self.cutoff:
            pieces = [(self.mini_stream[s], self.mini_size) for s in self.chain(start, self.minifat)]
        else:
            pieces = [(self.offset(s), self.sector_size) for s in self.chain(start)]
        offsets = [o + i for o, n in pieces for i in range(n)]
        if len(offsets) < size:
            raise FormatError(f"stream {name!r} is shorter than its size")
        return offsets[:size]


def filetime(unix_seconds: int) -> bytes:
    return struct.pack("<Q", (unix_seconds + FILETIME_UNIX_OFFSET) * 10_000_000)


def property_values(stream: bytes) -> dict[int, tuple[int, int]]:
    """The summary property set's values: property id -> (type, offset of the value in the stream)."""
    if stream[:2] != b"\xfe\xff":
        raise FormatError("the summary information is not a property set")
    (section,) = struct.unpack_from("<I", stream, 28 + 16)
    _, count = struct.unpack_from("<II", stream, section)
    result = {}
    for i in range(count):
        pid, offset = struct.unpack_from("<II", stream, section + 8 + 8 * i)
        (vt,) = struct.unpack_from("<I", stream, section + offset)
        result[pid] = (vt, section + offset + 4)
    return result


def set_summary(path: Path, unix_seconds: int, revision: str) -> None:
    """Writes both time stamps as `unix_seconds` and the revision number as
    `revision` (a package code, "{...}", as long as the one there)."""
    data = bytearray(Path(path).read_bytes())
    cf = CompoundFile(bytes(data))
    offsets = cf.stream_offsets(SUMMARY_STREAM)
    stream = bytes(data[o] for o in offsets)
    values = property_values(stream)
    patches: list[tuple[int, bytes]] = []
    for pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM):
        if pid in values:
            vt, at = values[pid]
            if vt != VT_FILETIME:
                raise FormatError(f"summary property {pid} is of type {vt}, not a FILETIME")
            patches.append((at, filetime(unix_seconds)))
    if PID_REVNUMBER not in values:
        raise FormatError("the summary information has no revision number")
    vt, at = values[PID_REVNUMBER]
    (length,) = struct.unpack_from("<I", stream, at)
    wanted = revision.encode("ascii") + b"\0"
    if vt != VT_LPSTR or length != len(wanted):
        raise FormatError(f"the revision number is of type {vt} and {length} bytes long; {revision!r} does not fit")
    patches.append((at + 4, wanted))
    for at, value in patches:
        for i, b in enumerate(value):
            data[offsets[at + i]] = b
    Path(path).write_bytes(bytes(data))


def read_summary(path: Path) -> dict[int, object]:
    """The time stamps (as Unix seconds) and the revision number, for checks."""
    data = Path(path).read_bytes()
    cf = CompoundFile(data)
    stream = bytes(data[o] for o in cf.stream_offsets(SUMMARY_STREAM))
    result: dict[int, object] = {}
    for pid, (vt, at) in property_values(stream).items():
        if vt == VT_FILETIME:
            (ticks,) = struct.unpack_from("<Q", stream, at)
            result[pid] = ticks // 10_000_000 - FILETIME_UNIX_OFFSET
        elif vt == VT_LPSTR:
            (length,) = struct.unpack_from("<I", stream, at)
            result[pid] = stream[at + 4: at + 4 + length].rstrip(b"\0").decode("latin-1")
    return result
