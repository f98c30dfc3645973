#!/usr/bin/env python3
"""Checks the include structure of the platform and the program.

Rules:
  layers      a layer of ui/ includes only itself and the layers below it:
              core < styles, graphics < controls < win32, x11; startupcopy stands alone
              (the standard library only); freetype (the Unix text engine)
              sits on core and graphics, below the Unix backends; unix (what
              every Unix backend shares) and atspi (the accessibility bus)
              sit on controls, below the Unix backends; neither includes
              ui/x11. No backend includes another; ui/linux (the Linux
              program's platform, which registers the Unix backends) sits on
              top of them all.
  os          only ui/win32 includes Windows headers, only ui/x11 includes X headers (xcb, Xlib,
              xkbcommon) and only ui/atspi D-Bus headers (sd-bus), in ui/, app/ and forms/; ui/unix
              may include xkbcommon's too (keysyms are every Unix backend's).
  textlibs    ui/freetype includes, of system headers, only the standard
              library's, those of FreeType, HarfBuzz and fontconfig, and
              <sys/stat.h> (a font file's stamp in one call): no window
              system's, since every Unix backend uses it.
  controls    in ui/controls, only a control's own files and the registration
              of the standard classes name a concrete control (button.h,
              combobox.h, listbox.h); the base (controls, roots, popups, forms,
              styling, accessibility, metrics) works through TControl.
  control     the control base (control.h, control.cpp) is the bottom of
              ui/controls: of its folder it includes only the accessibility
              model's types, the input events and the forced-colour types,
              never roots or forms.
  styleobjs   the concrete style objects (styleobjects.h) are named only by
              their own files, the registration, the style copy that builds and
              reads them (styling.cpp) and the controls that draw with one.
  app         (with --app-platform-neutral) app/ includes no backend header (ui/win32, ui/x11):
              the program reaches the backend through the neutral platform
              header.

Usage: check_includes.py --source DIR [--app-platform-neutral]
       check_includes.py --self-test
Prints one line per violation and exits 1 when there is any.
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
OS_HEADER = re.compile(
    r"^(windows|win[a-z0-9]*|ole[a-z0-9]*|objbase|shlobj|shellapi|shellscalingapi|commctrl|uxtheme|dwmapi"
    r"|knownfolders)\.h$",
    re.IGNORECASE,
)
X_HEADER = re.compile(r"^(xcb|X11|xkbcommon)/")
XKB_HEADER = re.compile(r"^xkbcommon/")
DBUS_HEADER = re.compile(r"^systemd/")
WAYLAND_HEADER = re.compile(r"^wayland-[a-z0-9-]+\.h$")
BACKENDS = {"win32", "x11", "wayland", "linux"}

# What each layer of ui/ may include (besides itself).
LAYERS = {
    "core": set(),
    "styles": {"core"},
    "graphics": {"core"},
    "controls": {"core", "styles", "graphics"},
    "startupcopy": set(),
    "freetype": {"core", "graphics"},
    "unix": {"core", "styles", "graphics", "controls", "startupcopy"},
    "atspi": {"core", "styles", "graphics", "controls"},
    "win32": {"core", "styles", "graphics", "controls", "startupcopy"},
    "x11": {"core", "styles", "graphics", "controls", "startupcopy", "freetype", "unix", "atspi"},
    "wayland": {"core", "styles", "graphics", "controls", "startupcopy", "freetype", "unix", "atspi"},
    # The Linux program's platform: the one place that names the Unix backends.
    "linux": {"core", "styles", "graphics", "controls", "startupcopy", "freetype", "unix", "atspi", "x11", "wayland"},
}
# The system headers ui/freetype may include: the standard library's (no
# extension) and the text libraries'.
TEXT_LIBRARY_HEADER = re.compile(r"^([a-z_]+|ft2build\.h|freetype/.+|hb(-[a-z0-9]+)?\.h|harfbuzz/.+|fontconfig/.+|sys/stat\.h)$")

CONCRETE_CONTROLS = {"ui/controls/button.h", "ui/controls/combobox.h", "ui/controls/listbox.h"}
# The files that may name a concrete control: the controls' own and the registration.
CONTROL_FILES = {
    "ui/controls/button.h",
    "ui/controls/button.cpp",
    "ui/controls/combobox.h",
    "ui/controls/combobox.cpp",
    "ui/controls/listbox.h",
    "ui/controls/listbox.cpp",
    "ui/controls/standard_classes.cpp",
}
CONTROL_BASE = {"ui/controls/control.h", "ui/controls/control.cpp"}
CONTROL_BASE_INCLUDES = {
    "ui/controls/control.h",
    "ui/controls/accessibility.h",
    "ui/controls/events.h",
    "ui/controls/forcedcolors.h",
}
STYLE_OBJECTS = "ui/controls/styleobjects.h"
STYLE_OBJECT_USERS = {
    "ui/controls/styleobjects.cpp",
    "ui/controls/standard_classes.cpp",
    "ui/controls/styling.cpp",  # the global pool's bitmaps, the load checks, part fonts and colours
    "ui/controls/listbox.cpp",  # a row whose style writes its text itself
}

SOURCE_SUFFIXES = (".h", ".cpp", ".c")


def layer_of(path):
    parts = path.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == "ui" else None


def includes(text):
    """(is_system, name) for every include directive."""
    return [(m.group(1) == "<", m.group(2)) for m in INCLUDE.finditer(text)]


def violations(files, app_platform_neutral):
    """files: {relative path with '/' -> text}. Returns the violations, sorted."""
    out = []
    for path, text in files.items():
        layer = layer_of(path)
        for system, name in includes(text):
            if system:
                outside_ui = path.startswith(("forms/", "app/"))
                if OS_HEADER.match(os.path.basename(name)) and (
                    (path.startswith("ui/") and layer != "win32") or path.startswith("forms/")
                ):
                    out.append(f"os: {path} includes <{name}>")
                elif DBUS_HEADER.match(name) and (layer != "atspi" or outside_ui):
                    out.append(f"os: {path} includes <{name}>")
                elif X_HEADER.match(name) and (
                    (
                        path.startswith("ui/")
                        and layer != "x11"
                        and not (layer in ("unix", "wayland") and XKB_HEADER.match(name))
                    )
                    or outside_ui
                ):
                    out.append(f"os: {path} includes <{name}>")
                elif WAYLAND_HEADER.match(name) and (layer != "wayland" or outside_ui):
                    out.append(f"os: {path} includes <{name}>")
                if layer == "freetype" and not TEXT_LIBRARY_HEADER.match(name):
                    out.append(f"textlibs: {path} includes <{name}>")
                continue
            target = layer_of(name)
            if layer is not None and target is not None and target != layer and target not in LAYERS.get(layer, set()):
                out.append(f"layers: {path} ({layer}) includes {name} ({target})")
            if layer == "controls" and name in CONCRETE_CONTROLS and path not in CONTROL_FILES:
                out.append(f"controls: {path} includes the concrete control {name}")
            if path in CONTROL_BASE and target == "controls" and name not in CONTROL_BASE_INCLUDES:
                out.append(f"control: {path} includes {name}")
            if layer == "controls" and name == STYLE_OBJECTS and path not in STYLE_OBJECT_USERS and path != name:
                out.append(f"styleobjs: {path} includes {name}")
            if app_platform_neutral and path.startswith("app/") and target in BACKENDS:
                out.append(f"app: {path} includes the backend header {name}")
    return sorted(out)


def read_tree(source):
    files = {}
    for top in ("ui", "app", "forms"):
        for folder, _, names in os.walk(os.path.join(source, top)):
            for name in names:
                if name.endswith(SOURCE_SUFFIXES):
                    full = os.path.join(folder, name)
                    rel = os.path.relpath(full, source).replace(os.sep, "/")
                    with open(full, encoding="utf-8") as f:
                        files[rel] = f.read()
    return files


# Each case: a file added to a clean tree, whether the app rule is on, and
# the violations expected (empty: allowed).
SELF_TEST_CASES = [
    ("ui/controls/control.cpp", '#include "ui/controls/button.h"\n', False,
     ["control: ui/controls/control.cpp includes ui/controls/button.h",
      "controls: ui/controls/control.cpp includes the concrete control ui/controls/button.h"]),
    ("ui/controls/accessibility.cpp", '#include "ui/controls/combobox.h"\n', False,
     ["controls: ui/controls/accessibility.cpp includes the concrete control ui/controls/combobox.h"]),
    ("ui/controls/forms.cpp", '  #  include "ui/controls/listbox.h"\n', False,
     ["controls: ui/controls/forms.cpp includes the concrete control ui/controls/listbox.h"]),
    ("ui/controls/combobox.h", '#include "ui/controls/listbox.h"\n', False, []),
    ("ui/controls/control.cpp", '#include "ui/controls/root.h"\n', False,
     ["control: ui/controls/control.cpp includes ui/controls/root.h"]),
    ("ui/controls/control.h", '#include "ui/controls/accessibility.h"\n#include "ui/controls/events.h"\n', False, []),
    ("ui/controls/standard_classes.cpp", '#include "ui/controls/button.h"\n#include "ui/controls/styleobjects.h"\n',
     False, []),
    ("ui/controls/root.cpp", '#include "ui/controls/styleobjects.h"\n', False,
     ["styleobjs: ui/controls/root.cpp includes ui/controls/styleobjects.h"]),
    ("ui/controls/styling.cpp", '#include "ui/controls/styleobjects.h"\n', False, []),
    ("ui/controls/root.cpp", '#include "ui/win32/window_system.h"\n', False,
     ["layers: ui/controls/root.cpp (controls) includes ui/win32/window_system.h (win32)"]),
    ("ui/core/object.cpp", '#include "ui/graphics/types.h"\n', False,
     ["layers: ui/core/object.cpp (core) includes ui/graphics/types.h (graphics)"]),
    ("ui/graphics/canvas.cpp", '#include "ui/styles/lookup.h"\n', False,
     ["layers: ui/graphics/canvas.cpp (graphics) includes ui/styles/lookup.h (styles)"]),
    ("ui/startupcopy/startup_copy.cpp", '#include "ui/core/errors.h"\n', False,
     ["layers: ui/startupcopy/startup_copy.cpp (startupcopy) includes ui/core/errors.h (core)"]),
    ("ui/win32/platform.cpp", '#include "ui/controls/forms.h"\n#include "ui/startupcopy/startup_copy.h"\n'
     "#include <windows.h>\n", False, []),
    ("ui/graphics/canvas.cpp", "#include <Windows.h>\n", False, ["os: ui/graphics/canvas.cpp includes <Windows.h>"]),
    ("forms/Unit1.cpp", "#include <oleacc.h>\n", False, ["os: forms/Unit1.cpp includes <oleacc.h>"]),
    ("app/Tryout.cpp", '#include "ui/win32/platform.h"\n', False, []),
    ("app/Tryout.cpp", '#include "ui/win32/platform.h"\n', True,
     ["app: app/Tryout.cpp includes the backend header ui/win32/platform.h"]),
    ("app/Tryout.cpp", '#include "ui/platform.h"\n#include "ui/controls/forms.h"\n', True, []),
    ("app/Tryout.cpp", '#include "ui/x11/window_system.h"\n', True,
     ["app: app/Tryout.cpp includes the backend header ui/x11/window_system.h"]),
    ("ui/x11/window_system.h", "#include <xcb/xcb.h>\n#include <xkbcommon/xkbcommon.h>\n"
     '#include "ui/controls/forms.h"\n#include "ui/startupcopy/startup_copy.h"\n', False, []),
    ("ui/controls/root.cpp", "#include <xcb/xcb.h>\n", False, ["os: ui/controls/root.cpp includes <xcb/xcb.h>"]),
    ("ui/atspi/bridge.cpp", "#include <systemd/sd-bus.h>\n#include \"ui/controls/forms.h\"\n", False, []),
    ("ui/x11/window_system.cpp", "#include <systemd/sd-bus.h>\n#include <xcb/xcb.h>\n", False,
     ["os: ui/x11/window_system.cpp includes <systemd/sd-bus.h>"]),
    ("ui/atspi/bridge.cpp", "#include <xcb/xcb.h>\n", False, ["os: ui/atspi/bridge.cpp includes <xcb/xcb.h>"]),
    ("ui/atspi/bridge.h", '#include "ui/x11/window_system.h"\n', False,
     ["layers: ui/atspi/bridge.h (atspi) includes ui/x11/window_system.h (x11)"]),
    ("ui/controls/accessibility.cpp", "#include <systemd/sd-bus.h>\n", False,
     ["os: ui/controls/accessibility.cpp includes <systemd/sd-bus.h>"]),
    ("ui/win32/window_system.cpp", "#include <X11/Xlib.h>\n", False,
     ["os: ui/win32/window_system.cpp includes <X11/Xlib.h>"]),
    ("app/Tryout.cpp", "#include <xkbcommon/xkbcommon.h>\n", False,
     ["os: app/Tryout.cpp includes <xkbcommon/xkbcommon.h>"]),
    ("ui/x11/platform.cpp", "#include <windows.h>\n", False, ["os: ui/x11/platform.cpp includes <windows.h>"]),
    ("ui/unix/keys.cpp", "#include <xkbcommon/xkbcommon-keysyms.h>\n#include \"ui/controls/events.h\"\n", False, []),
    ("ui/unix/keys.cpp", "#include <xcb/xcb.h>\n", False, ["os: ui/unix/keys.cpp includes <xcb/xcb.h>"]),
    ("ui/unix/folders.cpp", '#include "ui/x11/rules.h"\n', False,
     ["layers: ui/unix/folders.cpp (unix) includes ui/x11/rules.h (x11)"]),
    ("ui/win32/platform.cpp", '#include "ui/unix/keys.h"\n', False,
     ["layers: ui/win32/platform.cpp (win32) includes ui/unix/keys.h (unix)"]),
    ("ui/x11/rules.cpp", '#include "ui/win32/dpi.h"\n', False,
     ["layers: ui/x11/rules.cpp (x11) includes ui/win32/dpi.h (win32)"]),
    ("ui/wayland/input.cpp", "#include <wayland-client.h>\n#include <xkbcommon/xkbcommon.h>\n"
     '#include "ui/unix/keys.h"\n#include "ui/atspi/bridge.h"\n', False, []),
    ("ui/wayland/window_system.cpp", "#include <xcb/xcb.h>\n", False,
     ["os: ui/wayland/window_system.cpp includes <xcb/xcb.h>"]),
    ("ui/x11/window_system.cpp", "#include <wayland-client.h>\n", False,
     ["os: ui/x11/window_system.cpp includes <wayland-client.h>"]),
    ("ui/wayland/surfaces.cpp", '#include "ui/x11/rules.h"\n', False,
     ["layers: ui/wayland/surfaces.cpp (wayland) includes ui/x11/rules.h (x11)"]),
    ("app/main.cpp", "#include <wayland-cursor.h>\n", False, ["os: app/main.cpp includes <wayland-cursor.h>"]),
    ("ui/controls/control.cpp", '// #include "ui/controls/button.h" is not a directive\n', False, []),
    ("ui/freetype/text_freetype.cpp", "#include <ft2build.h>\n#include <hb-ft.h>\n#include <hb.h>\n"
     "#include <fontconfig/fontconfig.h>\n#include <vector>\n#include \"ui/graphics/textcache.h\"\n"
     '#include "ui/core/saturate.h"\n', False, []),
    ("ui/freetype/text_freetype.cpp", "#include <X11/Xlib.h>\n#include <xcb/xcb.h>\n", False,
     ["os: ui/freetype/text_freetype.cpp includes <X11/Xlib.h>",
      "os: ui/freetype/text_freetype.cpp includes <xcb/xcb.h>",
      "textlibs: ui/freetype/text_freetype.cpp includes <X11/Xlib.h>",
      "textlibs: ui/freetype/text_freetype.cpp includes <xcb/xcb.h>"]),
    ("ui/freetype/text_freetype.h", '#include "ui/controls/control.h"\n', False,
     ["layers: ui/freetype/text_freetype.h (freetype) includes ui/controls/control.h (controls)"]),
]


def self_test():
    failures = 0
    for path, text, app_rule, expected in SELF_TEST_CASES:
        got = violations({path: text}, app_rule)
        if got != expected:
            failures += 1
            print(f"self-test: {path} {text!r} (app rule {app_rule}): expected {expected}, got {got}")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", help="the checkout's top folder")
    parser.add_argument("--app-platform-neutral", action="store_true",
                        help="also check that app/ includes no ui/win32 header")
    parser.add_argument("--self-test", action="store_true", help="check the rules against planted violations")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    if not args.source:
        parser.error("--source is needed")
    found = violations(read_tree(args.source), args.app_platform_neutral)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
