/*
 * Writes laid-out lines as text records and rebuilds them with their masks shared again. The masks
 * come before the lines and are numbered from 0 in file order, so that a line names a mask by
 * number and the reader can resolve it at once. Writer and reader must keep the same field order,
 * because the records carry no field names. KeptLineKey builds the look-up key from the same
 * number and string forms, so a line read back gives the key it had when written.
 */
#include "ui/freetype/kept_lines.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "ui/freetype/record_text.h"

namespace ui::freetype {

namespace {

constexpr std::string_view kHeader = "tryout kept lines 1\n";
// Every record counted, so that a damaged count cannot make the reader
// allocate without reading.
constexpr std::size_t kMaxRecords = 200000;

// Puts the space before each number, so it can follow directly on a string; the reader takes that
// space first in the same way.
void PutNumbers(std::string& out, std::initializer_list<std::int64_t> numbers) {
  for (const std::int64_t n : numbers) {
    out += ' ';
    out += std::to_string(n);
  }
}

// Floats are stored as their bits, so they come back exactly, without decimal rounding: 1.0F is
// written as 1065353216.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

}  // namespace

std::string WriteKeptLines(const TKeptLines& kept) {
  std::string out(kHeader);
  out += "key ";
  PutString(out, kept.key);
  out += '\n';
  for (const auto& [path, stamp] : kept.stamps) PutStamp(out, path, stamp);
  // Keyed by address, which identifies a mask here because the lines in kept hold their masks
  // alive throughout.
  std::unordered_map<const TAlphaMask*, std::size_t> masks;
  for (const TKeptLine& k : kept.lines) {
    for (const TPlacedGlyph& g : k.line.glyphs) {
      if (g.mask == nullptr || masks.contains(g.mask.get())) continue;
      // The size is taken before the insertion, so the first mask gets 0, the next 1, matching the
      // reader's vector index.
      masks.emplace(g.mask.get(), masks.size());
      out += "mask";
      PutNumbers(out, {g.mask->width, g.mask->height});
      out += ' ';
      // Coverage goes out as raw bytes, which may include line breaks; the length in front tells
      // the reader where they end. A mask of 2 by 3 starts "mask 2 3 6:".
      PutString(out, std::string_view(reinterpret_cast<const char*>(g.mask->coverage.data()), g.mask->coverage.size()));
      out += '\n';
    }
  }
  for (const TKeptLine& k : kept.lines) {
    const TTextLine& l = k.line;
    out += "line ";
    PutString(out, k.text);
    out += ' ';
    PutString(out, k.font.Family);
    PutNumbers(out, {Bits(k.font.Size), k.font.Style, k.font.Weight, k.font.Slant, k.font.Stretch, Bits(k.scale),
                     l.width, l.height, l.ascent, l.underline.offset, l.underline.thickness, l.strikeOut.offset,
                     l.strikeOut.thickness});
    // Glyphs without a mask are left out, so the count must skip them just as the loop below does,
    // or the reader would run into the next record.
    std::size_t placed = 0;
    for (const TPlacedGlyph& g : l.glyphs) placed += g.mask != nullptr ? 1 : 0;
    PutNumbers(out, {static_cast<std::int64_t>(placed)});
    for (const TPlacedGlyph& g : l.glyphs) {
      if (g.mask == nullptr) continue;
      PutNumbers(out, {static_cast<std::int64_t>(masks.at(g.mask.get())), g.x, g.y});
    }
    out += '\n';
  }
  out += "end\n";
  return out;
}

std::optional<TKeptLines> ReadKeptLines(std::string_view text) {
  if (text.size() > kMaxFontChoicesBytes) return std::nullopt;
  TRecordReader r(text);
  TKeptLines kept;
  r.Literal(kHeader);
  r.Literal("key ");
  kept.key = r.String();
  r.Literal("\n");
  std::vector<std::shared_ptr<const TAlphaMask>> masks;
  std::size_t records = 0;
  // Take leaves the reader usable when the word is absent, so the record kinds can be tried in
  // turn; the last one uses Literal, which makes an unknown record fail.
  while (r.ok() && !r.Take("end\n")) {
    if (++records > kMaxRecords) return std::nullopt;
    if (r.Take("stamp ")) {
      kept.stamps.push_back(ReadStamp(r));
    } else if (r.Take("mask ")) {
      auto mask = std::make_shared<TAlphaMask>();
      mask->width = r.Number<int>();
      r.Literal(" ");
      mask->height = r.Number<int>();
      r.Literal(" ");
      // Only a view into the text: the bytes are copied once the sides and the length have been
      // checked.
      const std::string_view coverage = r.StringView();
      r.Literal("\n");
      // Sides of at most 1024 keep the product within 1048576. A number that failed to parse is 0
      // and is refused here too.
      if (mask->width < 1 || mask->width > kMaxKeptMaskSide || mask->height < 1 || mask->height > kMaxKeptMaskSide ||
          coverage.size() != static_cast<std::size_t>(mask->width) * static_cast<std::size_t>(mask->height)) {
        return std::nullopt;
      }
      mask->coverage.assign(coverage.begin(), coverage.end());
      masks.push_back(std::move(mask));
    } else if (r.Literal("line ")) {
      if (kept.lines.size() >= kMaxKeptLines) return std::nullopt;
      TKeptLine k;
      k.text = r.String();
      r.Literal(" ");
      k.font.Family = r.String();
      // The argument serves only to give the type; its value is unused.
      auto next = [&r]<typename T>(T) {
        r.Literal(" ");
        return r.Number<T>();
      };
      k.font.Size = std::bit_cast<float>(next(std::uint32_t{}));
      k.font.Style = next(unsigned{});
      k.font.Weight = next(std::uint32_t{});
      k.font.Slant = next(std::uint32_t{});
      k.font.Stretch = next(std::uint32_t{});
      k.scale = std::bit_cast<float>(next(std::uint32_t{}));
      TTextLine& l = k.line;
      l.width = next(int{});
      l.height = next(int{});
      l.ascent = next(int{});
      l.underline.offset = next(int{});
      l.underline.thickness = next(int{});
      l.strikeOut.offset = next(int{});
      l.strikeOut.thickness = next(int{});
      // The shortest glyph is " 0 0 0", six characters, so a text of 600 bytes can claim at most
      // 100 glyphs.
      const auto placed = next(std::size_t{});
      // Each glyph takes at least six characters: a count beyond what is
      // left is damage, found before anything is allocated for it.
      if (!r.ok() || placed > text.size() / 6) return std::nullopt;
      l.glyphs.reserve(placed);
      for (std::size_t i = 0; i < placed && r.ok(); ++i) {
        const auto id = next(std::size_t{});
        const int x = next(int{});
        const int y = next(int{});
        // Only masks that came earlier in the file can be named; the shared pointer is copied, so
        // glyphs with the same number share one mask.
        if (id >= masks.size()) return std::nullopt;
        l.glyphs.push_back({masks[id], x, y});
      }
      r.Literal("\n");
      kept.lines.push_back(std::move(k));
    }
  }
  if (!r.ok() || !r.AtEnd()) return std::nullopt;
  return kept;
}

bool KeptLinesHold(const TKeptLines& kept, std::string_view key,
                   const std::function<TFileStamp(const std::string&)>& stampOf) {
  return kept.key == key && StampsHold(kept.stamps, stampOf);
}

std::string KeptLineKey(const std::string& text, const TFont& font, float scale) {
  std::string key;
  // The length prefixes keep neighbouring strings apart: "ab" with family "c" gives "2:ab1:c",
  // while "a" with "bc" gives "1:a2:bc".
  PutString(key, text);
  PutString(key, font.Family);
  PutNumbers(key, {Bits(font.Size), font.Style, font.Weight, font.Slant, font.Stretch, Bits(scale)});
  return key;
}

std::string KeptLinesFileBeside(const std::string& choicesFile) {
  const std::size_t slash = choicesFile.rfind('/');
  // "/c/tryout/font-choices" becomes "/c/tryout/text-lines"; without a slash the result is the
  // bare name, relative to the current folder.
  return (slash == std::string::npos ? std::string() : choicesFile.substr(0, slash + 1)) + "text-lines";
}

}  // namespace ui::freetype
