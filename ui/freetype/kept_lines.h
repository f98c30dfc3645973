// Lines of text kept from one start for the next, in the user's cache
// folder beside the font choices (font_choices.h): each with the text, font
// and scale it was laid out for, its metrics and its glyphs' coverage masks,
// exactly as the engine made them. A start whose lines were all kept draws
// its first frame without loading FreeType or HarfBuzz.
//
// They hold while everything that could change them stays the same:
// `key` (the engine's options and the font choices the lines were laid out
// with) and every stamped file (the text libraries and the program). A
// stale or damaged file is never used: it is laid out afresh and written
// again.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/freetype/font_choices.h"
#include "ui/graphics/text.h"

namespace ui::freetype {

struct TKeptLine {
  std::string text;
  TFont font;
  float scale = 1;
  TTextLine line;
};

struct TKeptLines {
  std::string key;
  std::vector<std::pair<std::string, TFileStamp>> stamps;
  std::vector<TKeptLine> lines;
};

// The most lines a file holds (a start lays out a few dozen); larger files
// are refused as damaged, as are masks above kMaxKeptMaskSide on a side.
inline constexpr std::size_t kMaxKeptLines = 512;
inline constexpr int kMaxKeptMaskSide = 1024;

// The file's text; a mask shared by several glyphs (one glyph drawn on
// several lines) is written once.
std::string WriteKeptLines(const TKeptLines& kept);
// The lines of a file's text, their shared masks shared again; nullopt for
// anything damaged, truncated or beyond the limits.
std::optional<TKeptLines> ReadKeptLines(std::string_view text);
// Whether the lines hold for `key` with every stamped file as it was.
bool KeptLinesHold(const TKeptLines& kept, std::string_view key,
                   const std::function<TFileStamp(const std::string&)>& stampOf);

// The look-up key of a line: its text, font and scale.
std::string KeptLineKey(const std::string& text, const TFont& font, float scale);

// The file beside the font choices file `choicesFile`.
std::string KeptLinesFileBeside(const std::string& choicesFile);

}  // namespace ui::freetype
