// xkbcommon, loaded at the first call instead of by the dynamic linker at
// start: the keyboard is only read once the first frame is out or at the
// first key, so a start pays nothing for the library before its first frame.
//
// xkb_library.cpp defines the xkbcommon functions (compose sequences
// included) the Unix backends call, with the names and prototypes of
// <xkbcommon/xkbcommon.h> and <xkbcommon/xkbcommon-compose.h>, each
// forwarding to the library's own (ui/core/late_library.h). Where the library
// or a function is missing, a call gives null or the "nothing" of its result:
// no context, keymap, state or compose table is made, and the backends read
// no keys, as with a keymap that could not be compiled.
#pragma once

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <type_traits>

#include "ui/core/late_library.h"

namespace ui::unixos::xkb {

struct TLibrary {
  static constexpr const char* kSoname = "libxkbcommon.so.0";
  // Every result but a pointer says "nothing" with 0: a compose feed
  // ignored, no compose sequence, no keysym, no state component changed; of
  // the ints, no text written (the UTF-8 getters), a key that does not
  // repeat, a modifier that is not active (its callers take -1, an unknown
  // name, the same way).
  template <typename R>
  static R Failed() {
    static_assert(XKB_COMPOSE_FEED_IGNORED == 0 && XKB_COMPOSE_NOTHING == 0 && XKB_KEY_NoSymbol == 0);
    if constexpr (std::is_void_v<R> || std::is_pointer_v<R>) {
      return UnavailableResult<R>();
    } else {
      static_assert(std::is_same_v<R, int> || std::is_same_v<R, xkb_keysym_t> ||
                        std::is_same_v<R, xkb_compose_feed_result> || std::is_same_v<R, xkb_compose_status> ||
                        std::is_same_v<R, xkb_state_component>,
                    "a result whose failure value is not known here");
      return R{};
    }
  }
};

template <auto& Self, typename... A>
auto Forward(const char* name, A... args) {
  return ForwardLate<TLibrary, Self>(name, args...);
}

// Whether the library has the function `name` (the library loaded, where it
// is not yet): a caller whose call failed tells so a missing library.
inline bool Has(const char* name) { return LateSymbol(TLibrary::kSoname, name) != nullptr; }

}  // namespace ui::unixos::xkb
