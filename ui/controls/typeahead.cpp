#include "ui/controls/typeahead.h"

#include <algorithm>

#include "ui/core/textcase.h"

namespace ui {

bool BeginsWithFolded(std::string_view text, std::u32string_view prefix) {
  std::size_t pos = 0;
  for (const char32_t want : prefix) {
    if (pos >= text.size() || FoldCase(NextCodePoint(text, pos)) != want) return false;
  }
  return true;
}

int TTypeAhead::Type(char32_t ch, std::uint32_t timeMs, const std::vector<std::string_view>& entries, int current) {
  // Unsigned difference: right across a wrap of the clock; a clock that went
  // back reads as a long pause.
  if (typed_.empty() || timeMs - lastMs_ >= kPauseMs) typed_.clear();
  lastMs_ = timeMs;
  typed_ += FoldCase(ch);
  const int n = static_cast<int>(entries.size());
  if (n == 0) return -1;
  const bool repeated = std::all_of(typed_.begin(), typed_.end(), [&](char32_t c) { return c == typed_.front(); });
  // A repeated character steps past the current entry; a longer prefix keeps
  // it while it still matches.
  const std::u32string_view prefix = repeated ? std::u32string_view(typed_).substr(0, 1) : typed_;
  const int from = current < 0 || current >= n ? 0 : (repeated ? current + 1 : current);
  for (int k = 0; k < n; ++k) {
    const int i = (from + k) % n;
    if (BeginsWithFolded(entries[static_cast<std::size_t>(i)], prefix)) return i;
  }
  return -1;
}

}  // namespace ui
