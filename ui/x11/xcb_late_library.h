// The keyboard and shared-memory extensions' xcb libraries, loaded at their
// first call instead of by the dynamic linker at start: both are first used
// once the first frame is out (the keyboard's events are asked for then,
// the shared-memory segment is made then), so a start costs neither of them
// before its first frame.
//
// xcb_late_library.cpp defines the functions of <xcb/xkb.h> and <xcb/shm.h>
// the window system calls, with the headers' names and prototypes, each
// forwarding to the library's own (ui/core/late_library.h). Where a library
// or a function is missing, a request is not sent (a cookie of no request),
// and the shared-memory extension counts as absent: images then go as plain
// requests, as on a display without it. Without the keyboard extension's
// library the keyboard's events are not asked for; xkbcommon's X11 part,
// which needs that library too, then makes no keymap either.
#pragma once

#include <xcb/xcb.h>

namespace ui::x11 {

// The shared-memory extension's identity in its library, for
// xcb_get_extension_data; null where the library or one of the functions
// the window system calls cannot be loaded.
xcb_extension_t* SharedMemoryExtension();

}  // namespace ui::x11
