// FreeType and HarfBuzz, loaded when the text engine first opens a face
// instead of by the dynamic linker at start: a start whose lines were all
// kept from an earlier one (kept_lines.h) loads neither, nor what HarfBuzz
// pulls in.
//
// text_libraries.cpp defines the FreeType and HarfBuzz functions the text
// engine calls, with the names and prototypes of their headers, each
// forwarding to the library's own (ui/core/late_library.h). Where a library
// or a function is missing, a call fails as the library's own would: an
// error for FreeType (the engine then has no library and no face), no glyph,
// or null (no buffer, no font: the engine then shapes nothing).
#pragma once

#include <ft2build.h>
#include <hb.h>

#include <string>
#include <type_traits>

#include "ui/core/late_library.h"
#include FT_FREETYPE_H

namespace ui::freetype::libraries {

struct TFreeType {
  static constexpr const char* kSoname = "libfreetype.so.6";
  // FT_Error says failure with any value but 0; of the other numbers, a
  // glyph index and a product say "none" with 0.
  template <typename R>
  static R Failed() {
    if constexpr (std::is_void_v<R> || std::is_pointer_v<R>) {
      return UnavailableResult<R>();
    } else if constexpr (std::is_same_v<R, FT_Error>) {
      return FT_Err_Invalid_Library_Handle;
    } else {
      static_assert(std::is_same_v<R, FT_UInt> || std::is_same_v<R, FT_Long>,
                    "a result whose failure value is not known here");
      return R{};
    }
  }
};

struct THarfBuzz {
  static constexpr const char* kSoname = "libharfbuzz.so.0";
  // Counts say "none" with 0; a character of unknown category is unassigned.
  template <typename R>
  static R Failed() {
    if constexpr (std::is_void_v<R> || std::is_pointer_v<R>) {
      return UnavailableResult<R>();
    } else if constexpr (std::is_same_v<R, hb_unicode_general_category_t>) {
      return HB_UNICODE_GENERAL_CATEGORY_UNASSIGNED;
    } else {
      static_assert(std::is_same_v<R, unsigned int>, "a result whose failure value is not known here");
      return R{};
    }
  }
};

template <auto& Self, typename... A>
auto ForwardFreeType(const char* name, A... args) {
  return ForwardLate<TFreeType, Self>(name, args...);
}

template <auto& Self, typename... A>
auto ForwardHarfBuzz(const char* name, A... args) {
  return ForwardLate<THarfBuzz, Self>(name, args...);
}

// Both libraries loaded (where they are not yet): false where either is
// missing, and the engine then draws no text.
inline bool Available() {
  return LateSymbol(TFreeType::kSoname, "FT_Init_FreeType") != nullptr &&
         LateSymbol(THarfBuzz::kSoname, "hb_shape") != nullptr;
}

}  // namespace ui::freetype::libraries
