// Text compared without regard to letter case.
//
// Names (style names, colour identifiers, condition values) compare ASCII
// letters only, the same on every system and in every locale. Text that a
// user types and reads (a list's type-ahead) folds each code point on its
// own (FoldCase): a table written here, the same on every system.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace ui {

constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The code point that stands for `c` when letter case does not matter: the
// small letter of a capital one, one form of letters that have several
// (final sigma, long s, micro sign). Covers Basic Latin, Latin-1, Latin
// Extended-A, Greek and Coptic, and Cyrillic with its Supplement; any other
// code point stands for itself.
char32_t FoldCase(char32_t c);

// The code point that starts at `pos` in UTF-8 text; `pos` moves past it.
// A byte that starts no valid sequence (a stray continuation byte, an
// overlong or cut-off sequence, a surrogate or a value past U+10FFFF) is read
// as U+FFFD and `pos` moves on by one byte. `pos` must be inside the text.
char32_t NextCodePoint(std::string_view utf8, std::size_t& pos);

// Joins UTF-16 code units that arrive one at a time (as typed characters do)
// into code points: a high surrogate waits for the low one that follows it.
// A surrogate without its partner is dropped.
class TUtf16Joiner {
 public:
  // The code point that `unit` completes, or nothing (a high surrogate
  // waiting, or a lone low surrogate).
  std::optional<char32_t> Add(char16_t unit);

 private:
  char16_t high_ = 0;  // a high surrogate waiting for its low one, or 0
};

}  // namespace ui
