// xkbcommon's X11 part, loaded at the first call instead of by the dynamic
// linker at start: the keyboard extension is set up once the first frame is
// out (or at the first key), and the library (with xkbcommon, which it pulls
// in) then costs a start nothing before its first frame.
//
// xkb_x11_library.cpp defines the functions of <xkbcommon/xkbcommon-x11.h>
// the window system calls, with the header's names and prototypes, each
// forwarding to the library's own (ui/core/late_library.h). Where the
// library or a function is missing, setting up the extension fails (0), the
// core keyboard is no device (negative), and no keymap or state is made: the
// window system then reads no keys, as on a display without the extension.
#pragma once

#include <xkbcommon/xkbcommon-x11.h>

#include <type_traits>

#include "ui/core/late_library.h"

namespace ui::x11::xkb {

// Null for a keymap or a state, -ENOSYS (no device) for a device id.
struct TLibrary {
  static constexpr const char* kSoname = "libxkbcommon-x11.so.0";
};

// xkb_x11_setup_xkb_extension's int says whether it succeeded: 0 for no.
struct TExtensionSetUp : TLibrary {
  template <typename R>
  static R Failed() {
    static_assert(std::is_same_v<R, int>);
    return 0;
  }
};

template <auto& Self, typename... A>
auto Forward(const char* name, A... args) {
  return ForwardLate<TLibrary, Self>(name, args...);
}

// Whether the library has the function `name` (the library loaded, where it
// is not yet): a caller whose call failed tells so a missing library.
inline bool Has(const char* name) { return LateSymbol(TLibrary::kSoname, name) != nullptr; }

}  // namespace ui::x11::xkb
