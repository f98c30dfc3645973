// A folder of fonts read through a fontconfig configuration of its own, and
// a cache folder, for a test of the text engine's starts: one per case,
// since the cases run side by side.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "ui/freetype/text_freetype.h"

namespace ui::freetype {

// Empties `dir` and makes `dir`/fonts (fonts copied there are all the
// engine finds), its configuration and the options that use it, with the
// font choices kept in `dir`/cache.
inline TEngineOptions MakeFontFolder(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir / "fonts");
  fs::create_directories(dir / "conf");
  std::ofstream conf(dir / "conf" / "fonts.conf");
  conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <dir>"
       << (dir / "fonts").string() << "</dir>\n  <cachedir>" << (dir / "fccache").string()
       << "</cachedir>\n</fontconfig>\n";
  TEngineOptions options;
  options.fontconfigFile = (dir / "conf" / "fonts.conf").string();
  options.choiceCacheFile = (dir / "cache" / "tryout" / "font-choices").string();
  return options;
}

}  // namespace ui::freetype
