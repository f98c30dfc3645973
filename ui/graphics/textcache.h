// Laid-out lines of text, kept by text, font, scale and engine, so that a
// text painted again (every paint of an unchanged window) is not laid out
// again and its glyph masks are not looked up again. Bounded: the entry used
// least recently goes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/graphics/text.h"

namespace ui {

class TTextLineCache {
 public:
  static constexpr std::size_t kDefaultCapacity = 64;
  explicit TTextLineCache(std::size_t capacity = kDefaultCapacity) : capacity_(capacity < 1 ? 1 : capacity) {}

  // The line `engine` lays out for the text, font and scale; laid out only
  // when no entry holds it.
  std::shared_ptr<const TTextLine> Layout(ITextEngine& engine, const std::string& utf8, const TFont& font, float scale);
  // Forgets every line (the engine's fonts changed).
  void Clear() { entries_.clear(); }
  std::size_t Size() const { return entries_.size(); }
  std::size_t Capacity() const { return capacity_; }

 private:
  struct Entry {
    const ITextEngine* engine;
    std::string text;
    TFont font;
    float scale;
    std::uint64_t used;
    std::shared_ptr<const TTextLine> line;
  };
  std::size_t capacity_;
  std::uint64_t clock_ = 0;
  std::vector<Entry> entries_;
};

// The cache the canvas lays its text out through: the one installed by its
// owner (the platform), or nullptr, and then every line is laid out as it is
// drawn. Installing another text engine empties it; an engine that drops its
// fonts (a change of the screen's scale) or goes empties it too.
void SetTextLineCache(TTextLineCache* cache);
TTextLineCache* InstalledTextLineCache();

}  // namespace ui
