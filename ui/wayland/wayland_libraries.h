// libwayland-client, libwayland-cursor and libdecor, loaded when the Wayland
// backend connects instead of by the dynamic linker at start: an X11 start
// loads none of them.
//
// wayland_libraries.cpp defines the functions the backend calls, with the
// names and prototypes of the libraries' headers, each forwarding to the
// library's own (ui/core/late_library.h). The core protocol's interfaces are
// the program's own, generated from the protocol's XML as the others are.
// Where a library or a function is missing, a call fails as the library's
// own would: no display, a negative result, or null (no cursor theme, no
// decorations).
#pragma once

#include <cstdint>
#include <type_traits>

#include "ui/core/late_library.h"

namespace ui::wayland::libraries {

struct TClient {
  static constexpr const char* kSoname = "libwayland-client.so.0";
  // A protocol error's code and an object's version say "none" with 0.
  template <typename R>
  static R Failed() {
    if constexpr (std::is_same_v<R, std::uint32_t>) {
      return 0;
    } else {
      return UnavailableResult<R>();
    }
  }
};

struct TCursor {
  static constexpr const char* kSoname = "libwayland-cursor.so.0";
};

struct TDecor {
  static constexpr const char* kSoname = "libdecor-0.so.0";
  template <typename R>
  static R Failed() {
    if constexpr (std::is_same_v<R, bool>) {
      return false;
    } else {
      return UnavailableResult<R>();
    }
  }
};

template <typename Library, auto& Self, typename... A>
auto Forward(const char* name, A... args) {
  return ForwardLate<Library, Self>(name, args...);
}

}  // namespace ui::wayland::libraries
