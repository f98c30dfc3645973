/*
 * Finds a laid-out line by linear search, or has the engine lay it out and stores it; also holds
 * the pointer to the installed cache, without owning it.
 */
#include "ui/graphics/textcache.h"

#include <algorithm>

namespace ui {

std::shared_ptr<const TTextLine> TTextLineCache::Layout(ITextEngine& engine, const std::string& utf8, const TFont& font,
                                                        float scale) {
  // Each call gets a higher stamp, so the smallest `used` marks the entry idle longest.
  ++clock_;
  for (Entry& e : entries_) {
    if (e.engine == &engine && e.scale == scale && e.text == utf8 && e.font == font) {
      e.used = clock_;
      return e.line;
    }
  }
  auto line = std::make_shared<const TTextLine>(engine.Layout(utf8, font, scale));
  if (entries_.size() >= capacity_) {
    // The capacity is at least 1, so a full cache has an entry to replace; callers holding its
    // line keep that line alive.
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const Entry& a, const Entry& b) { return a.used < b.used; });
    *oldest = Entry{&engine, utf8, font, scale, clock_, line};
  } else {
    entries_.push_back(Entry{&engine, utf8, font, scale, clock_, line});
  }
  return line;
}

namespace {
TTextLineCache* g_installed = nullptr;
}  // namespace

void SetTextLineCache(TTextLineCache* cache) { g_installed = cache; }
TTextLineCache* InstalledTextLineCache() { return g_installed; }

}  // namespace ui
