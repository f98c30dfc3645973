// fontconfig, loaded at the first call instead of by the dynamic linker at
// start: while the font choices kept from an earlier start hold, a start asks
// fontconfig nothing, and the library (with the XML parser it pulls in) is
// not loaded at all.
//
// fontconfig_library.cpp defines the fontconfig functions the text engine
// calls, with the names and prototypes of <fontconfig/fontconfig.h>, each
// forwarding to the library's own (ui/core/late_library.h). Where the library
// or a function is missing, a call gives FcFalse, 0 or null (a result other
// than FcResultMatch for a look-up): fontconfig then finds no font.
#pragma once

#include <fontconfig/fontconfig.h>

#include <string>
#include <type_traits>

#include "ui/core/late_library.h"

namespace ui::freetype::fontconfig {

struct TLibrary {
  static constexpr const char* kSoname = "libfontconfig.so.1";
  // FcBool says false with 0; a look-up finds nothing.
  template <typename R>
  static R Failed() {
    if constexpr (std::is_same_v<R, FcBool>) {
      return FcFalse;
    } else if constexpr (std::is_same_v<R, FcResult>) {
      return FcResultNoMatch;
    } else {
      return UnavailableResult<R>();
    }
  }
};

template <auto& Self, typename... A>
auto Forward(const char* name, A... args) {
  return ForwardLate<TLibrary, Self>(name, args...);
}

// The file fontconfig was loaded from; empty while it is not loaded.
inline std::string LibraryFile() { return LateLibraryFile(TLibrary::kSoname); }

}  // namespace ui::freetype::fontconfig
