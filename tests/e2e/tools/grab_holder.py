"""Another client that holds the keyboard grab, for the drop-down's tests.

    grab_holder.py DISPLAY until-map|hold

Grabs the keyboard on the root window of DISPLAY and prints "grabbed". With
"until-map" it lets go as soon as any window is mapped on the root (the
drop-down, which is asking for the keyboard at that moment) and prints
"released"; with "hold" it keeps the grab until it is ended.
"""

import ctypes
import ctypes.util
import sys

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
GRAB_MODE_ASYNC = 1
GRAB_SUCCESS = 0


def main() -> int:
    display, mode = sys.argv[1], sys.argv[2]
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_ulong]
    x11.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        print(f"cannot open {display}", file=sys.stderr)
        return 2
    root = x11.XDefaultRootWindow(dpy)
    x11.XSelectInput(dpy, root, SUBSTRUCTURE_NOTIFY_MASK)
    status = x11.XGrabKeyboard(dpy, root, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, 0)
    if status != GRAB_SUCCESS:
        print(f"the keyboard grab failed: {status}", file=sys.stderr)
        return 1
    x11.XSync(dpy, 0)
    print("grabbed", flush=True)
    event = ctypes.create_string_buffer(256)  # an XEvent: its type first
    while True:
        x11.XNextEvent(dpy, event)
        if mode == "until-map" and ctypes.c_int.from_buffer(event).value == MAP_NOTIFY:
            x11.XUngrabKeyboard(dpy, 0)
            x11.XSync(dpy, 0)
            print("released", flush=True)
            return 0


if __name__ == "__main__":
    sys.exit(main())
