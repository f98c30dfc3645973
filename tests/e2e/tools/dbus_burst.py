"""A flood of accessibility calls: a plain D-Bus client on a socket of its own
that sends many calls without reading the replies, and reads them later.

    burst = Burst(address)                  # unix:path=... or unix:abstract=...
    burst.send(destination, path, "org.a11y.atspi.Accessible", "GetRole", count)
    replies, errors = burst.collect(count)  # reads them all

Only what a method call without arguments needs is spoken: the EXTERNAL
authentication, Hello, little-endian method calls, and the type of the
messages that come back (method return, error, signal).
"""

from __future__ import annotations

import os
import socket
import struct
import time


def _pad(data: bytearray, boundary: int) -> None:
    data.extend(b"\0" * (-len(data) % boundary))


def _string(data: bytearray, code: int, signature: bytes, value: str) -> None:
    """A header field (code, variant of type s or o) at an 8-byte boundary."""
    _pad(data, 8)
    raw = value.encode()
    data.extend(struct.pack("<B", code) + struct.pack("<B", 1) + signature + b"\0")
    _pad(data, 4)
    data.extend(struct.pack("<I", len(raw)) + raw + b"\0")


def method_call(serial: int, destination: str, path: str, interface: str, member: str) -> bytes:
    fields = bytearray()
    _string(fields, 1, b"o", path)
    _string(fields, 2, b"s", interface)
    _string(fields, 3, b"s", member)
    _string(fields, 6, b"s", destination)
    message = bytearray(struct.pack("<cBBBII", b"l", 1, 0, 1, 0, serial))
    message.extend(struct.pack("<I", len(fields)) + fields)
    _pad(message, 8)
    return bytes(message)


class Burst:
    def __init__(self, address: str):
        where = dict(part.split("=", 1) for part in address.split(":", 1)[1].split(",") if "=" in part)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        if "abstract" in where:
            self.sock.connect("\0" + where["abstract"])
        else:
            self.sock.connect(where["path"])
        self.sock.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode() + b"\r\n")
        if not self._line().startswith(b"OK"):
            raise RuntimeError("the bus refused the authentication")
        self.sock.sendall(b"BEGIN\r\n")
        self.buffer = b""
        self.serial = 1
        self.sock.sendall(method_call(self.serial, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "Hello"))
        while self._message()[0] != 2:  # its method return
            pass

    def _line(self) -> bytes:
        line = b""
        while not line.endswith(b"\r\n"):
            line += self.sock.recv(1)
        return line

    def _read(self, n: int) -> bytes:
        while len(self.buffer) < n:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise RuntimeError("the bus closed the connection")
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def _message(self) -> tuple[int, int]:
        """Reads one message: (its type, the serial it replies to or 0)."""
        fixed = self._read(16)
        kind = fixed[1]
        body, fields_length = struct.unpack("<I", fixed[4:8])[0], struct.unpack("<I", fixed[12:16])[0]
        fields = self._read(fields_length + (-fields_length % 8))
        self._read(body)
        reply_to = 0
        i = 0
        while i + 4 <= fields_length:
            code, sig_len = fields[i], fields[i + 1]
            sig = fields[i + 2:i + 2 + sig_len]
            j = i + 3 + sig_len
            if sig in (b"u",):
                j += -j % 4
                if code == 5:
                    reply_to = struct.unpack("<I", fields[j:j + 4])[0]
                j += 4
            elif sig in (b"s", b"o"):
                j += -j % 4
                j += 4 + struct.unpack("<I", fields[j:j + 4])[0] + 1
            elif sig == b"g":
                j += 1 + fields[j] + 1
            else:
                break
            i = j + (-j % 8)
        return kind, reply_to

    def send(self, destination: str, path: str, interface: str, member: str, count: int) -> None:
        """Sends `count` calls at once; nothing is read."""
        calls = bytearray()
        for _ in range(count):
            self.serial += 1
            calls.extend(method_call(self.serial, destination, path, interface, member))
        self.sock.sendall(calls)

    def collect(self, count: int, timeout: float = 120.0) -> tuple[int, int]:
        """Reads until `count` replies came: (method returns, errors)."""
        self.sock.settimeout(timeout)
        returns = errors = 0
        end = time.monotonic() + timeout
        while returns + errors < count and time.monotonic() < end:
            kind, reply_to = self._message()
            if kind == 2 and reply_to:
                returns += 1
            elif kind == 3:
                errors += 1
        return returns, errors

    def close(self) -> None:
        self.sock.close()
