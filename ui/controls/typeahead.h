// Type-ahead: a list selects the entry that begins with what the user types.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// What has been typed into one list and when, and the entry it chooses.
// Characters typed less than kPauseMs after the one before form a prefix
// ("4", "5" looks for an entry that begins with "45"); after a pause of
// kPauseMs or more the search starts again with the new character. While
// everything typed is one character repeated ("3", "3", "3"), each one moves
// to the next entry that begins with that character. Letters compare without
// regard to case (FoldCase, one code point at a time).
class TTypeAhead {
 public:
  static constexpr std::uint32_t kPauseMs = 1000;

  // Takes a character typed at `timeMs` (a millisecond clock that may wrap
  // around) into a list of `entries` whose current entry is `current` (-1 for
  // none), and answers the entry to move to: the first one from the current
  // entry on (after it, for a repeated character), past the end round to the
  // start, that begins with what has been typed; -1 when none does.
  int Type(char32_t ch, std::uint32_t timeMs, const std::vector<std::string_view>& entries, int current);

  // Forgets what has been typed.
  void Reset() { typed_.clear(); }

 private:
  std::u32string typed_;  // folded
  std::uint32_t lastMs_ = 0;
};

// Whether `text` begins with `prefix` (code points already folded), letter
// case aside.
bool BeginsWithFolded(std::string_view text, std::u32string_view prefix);

}  // namespace ui
