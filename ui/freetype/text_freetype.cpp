#include "ui/freetype/text_freetype.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <list>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/core/saturate.h"
#include "ui/freetype/font_choices.h"
#include "ui/freetype/fontconfig_library.h"
#include "ui/freetype/kept_lines.h"
#include "ui/freetype/text_libraries.h"
#include "ui/graphics/textcache.h"
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

namespace ui::freetype {

namespace {

FT_Int32 LoadFlags(THinting hinting) {
  switch (hinting) {
    case THinting::Light: return FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP;
    case THinting::None: return FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
    case THinting::Full: break;
  }
  return FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP;
}

// The families a fixed-pitch request takes when its own family is not
// installed, in order. The program's styles name Consolas for list rows and
// the combo box; fontconfig alone answers it with DejaVu Sans Mono.
// Inconsolata is the closer face: a humanist fixed-pitch design of similar
// proportions (advance 0.50 em against Consolas's 0.55; DejaVu Sans Mono's
// is 0.60, with a larger x-height), so a row keeps about the width it was
// designed with. DejaVu Sans Mono, on nearly every Linux system, comes next;
// fontconfig's "monospace" is the last resort.
constexpr std::array<const char*, 3> kFixedPitchSubstitutes = {"Inconsolata", "DejaVu Sans Mono", "monospace"};

// fontconfig values for the ordinals of the font style record.
constexpr std::array<int, 11> kWeights = {FC_WEIGHT_THIN,      FC_WEIGHT_EXTRALIGHT, FC_WEIGHT_LIGHT,
                                          FC_WEIGHT_DEMILIGHT, FC_WEIGHT_REGULAR,    FC_WEIGHT_MEDIUM,
                                          FC_WEIGHT_DEMIBOLD,  FC_WEIGHT_BOLD,       FC_WEIGHT_EXTRABOLD,
                                          FC_WEIGHT_BLACK,     FC_WEIGHT_EXTRABLACK};
constexpr std::array<int, 3> kSlants = {FC_SLANT_ROMAN, FC_SLANT_ITALIC, FC_SLANT_OBLIQUE};
constexpr std::array<int, 9> kWidths = {FC_WIDTH_ULTRACONDENSED, FC_WIDTH_EXTRACONDENSED, FC_WIDTH_CONDENSED,
                                        FC_WIDTH_SEMICONDENSED,  FC_WIDTH_NORMAL,         FC_WIDTH_SEMIEXPANDED,
                                        FC_WIDTH_EXPANDED,       FC_WIDTH_EXTRAEXPANDED,  FC_WIDTH_ULTRAEXPANDED};

// The slant of synthetic italics: x += 0.2 y (about 11 degrees).
constexpr FT_Fixed kObliqueShear = 0x3333;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

template <typename T, std::size_t N>
T Ordinal(const std::array<T, N>& values, std::uint32_t ordinal) {
  return values[std::min<std::size_t>(ordinal, N - 1)];
}

int PixelSize(const TFont& font, float scale) {
  return std::clamp(RoundToInt(SaturateDevice(font.Size * scale)), 1, FreeTypeTextEngine::kMaxPixelSize);
}

// 26.6 fixed point to whole pixels, halves up.
int Pixels26(std::int64_t v) { return SaturateToInt(std::floor((static_cast<double>(v) + 32.0) / 64.0)); }

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

// What a request asks fontconfig for; the key of a chosen face.
struct Request {
  std::string family;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
  int width = FC_WIDTH_NORMAL;
  auto Tie() const { return std::tie(family, weight, slant, width); }
  bool operator<(const Request& o) const { return Tie() < o.Tie(); }
};

Request RequestFor(const TFont& font) {
  Request r;
  r.family = font.Family;
  r.weight = Ordinal(kWeights, font.Weight);
  if ((font.Style & static_cast<unsigned>(TFontStyle::Bold)) != 0) r.weight = std::max(r.weight, FC_WEIGHT_BOLD);
  r.slant = Ordinal(kSlants, font.Slant);
  if ((font.Style & static_cast<unsigned>(TFontStyle::Italic)) != 0 && r.slant == FC_SLANT_ROMAN) {
    r.slant = FC_SLANT_ITALIC;
  }
  r.width = Ordinal(kWidths, font.Stretch);
  return r;
}

// A pattern for the style of `r` and the given families, substituted as
// fontconfig does for a match.
Pattern StylePattern(FcConfig* config, const Request& r, const std::vector<std::string>& families) {
  Pattern p(FcPatternCreate());
  for (const std::string& f : families) {
    FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(f.c_str()));
  }
  FcPatternAddInteger(p.get(), FC_WEIGHT, r.weight);
  FcPatternAddInteger(p.get(), FC_SLANT, r.slant);
  FcPatternAddInteger(p.get(), FC_WIDTH, r.width);
  FcPatternAddBool(p.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, p.get(), FcMatchPattern);
  FcDefaultSubstitute(p.get());
  return p;
}

bool HasFamily(FcPattern* p, const std::string& family) {
  const std::string wanted = Lower(family);
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (Lower(reinterpret_cast<const char*>(name)) == wanted) return true;
  }
  return false;
}

std::string StringOf(FcPattern* p, const char* object) {
  FcChar8* s = nullptr;
  return FcPatternGetString(p, object, 0, &s) == FcResultMatch ? reinterpret_cast<const char*>(s) : std::string();
}

int IntegerOf(FcPattern* p, const char* object, int otherwise) {
  int v = 0;
  return FcPatternGetInteger(p, object, 0, &v) == FcResultMatch ? v : otherwise;
}

}  // namespace

bool IsFixedPitchName(const std::string& family) {
  // By whole words, so that "Monotype Corsiva" is not taken for one.
  static constexpr std::array<std::string_view, 13> kWords = {
      "consolas", "courier", "console", "inconsolata", "menlo",      "monaco",    "fixedsys",
      "terminal", "mono",    "code",    "monospace",   "monospaced", "typewriter"};
  const std::string f = Lower(family);
  std::size_t start = 0;
  while (start < f.size()) {
    std::size_t end = start;
    while (end < f.size() && std::isalnum(static_cast<unsigned char>(f[end])) != 0) ++end;
    const std::string_view word = std::string_view(f).substr(start, end - start);
    if (std::find(kWords.begin(), kWords.end(), word) != kWords.end()) return true;
    start = end + 1;
  }
  return false;
}

struct FreeTypeTextEngine::Impl {
  // A face chosen for a request: its file and how it is drawn.
  struct Choice {
    std::string file;
    int index = 0;
    std::string family;
    bool fixedPitch = false;  // fontconfig's spacing for the face
    bool emboldened = false;
    bool slanted = false;
  };
  struct Glyph {
    std::shared_ptr<const TAlphaMask> mask;  // null for glyphs without ink
    int left = 0;                            // the mask's left edge from the pen
    int top = 0;                             // the mask's top edge above the baseline
  };
  // A face opened at one pixel size, with its HarfBuzz font and line metrics.
  struct Sized {
    std::uint32_t serial = 0;
    Choice choice;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    int pixelSize = 0;
    int ascent = 0;
    int height = 0;
    std::int64_t boldExtra = 0;  // 26.6 added to each advance when emboldened
    bool fixedPitch = false;
    TTextDecoration underline;
    TTextDecoration strikeOut;
    std::uint64_t used = 0;
    ~Sized() {
      if (font != nullptr) hb_font_destroy(font);
      if (face != nullptr) FT_Done_Face(face);
    }
  };
  struct CachedGlyph {
    Glyph glyph;
    std::size_t bytes = 0;
    std::list<std::uint64_t>::iterator age;
  };
  // One shaped glyph: its face and id, advance and offsets in 26.6.
  struct Shaped {
    Sized* face;
    unsigned id;
    std::int64_t advance;
    std::int64_t dx;
    std::int64_t dy;
  };

  TEngineOptions options;
  FT_Library library = nullptr;
  // fontconfig, started at the first question the file of earlier answers
  // cannot answer.
  bool configTried = false;
  FcConfig* fontconfig = nullptr;
  // That file's answers, while they hold, and what they depend on.
  std::optional<TFontChoices> earlier;
  std::string environment;
  hb_buffer_t* buffer = nullptr;
  std::map<Request, Choice> choices;
  std::map<std::pair<Request, int>, std::unique_ptr<Sized>> sized;
  std::uint32_t nextSerial = 1;
  std::uint64_t clock = 0;
  // Glyphs by (face serial << 32 | glyph id); `ages` from the least to the most recently used.
  std::unordered_map<std::uint64_t, CachedGlyph> glyphs;
  std::list<std::uint64_t> ages;
  std::size_t glyphBytes = 0;
  // Fallback faces: every installed face's characters (made once needed),
  // and the family chosen per request and character.
  FcCharSet* installed = nullptr;
  std::map<std::pair<Request, hb_codepoint_t>, std::string> fallbacks;
  // The last line shaped, and what shaping it needed.
  std::vector<Shaped> shaped;
  std::vector<Sized*> faces;
  std::vector<hb_codepoint_t> codepoints;
  hb_buffer_t* runBuffer = nullptr;
  bool toldNoFont = false;
  // Lines kept from an earlier start, by KeptLineKey; and the lines this
  // start took from there or laid out, in that order, to keep for the next.
  std::unordered_map<std::string, TTextLine> kept;
  std::vector<TKeptLine> keep;
  std::unordered_set<std::string> keepKeys;
  bool keepChanged = false;
  bool started = false;
  bool librariesMissing = false;

  explicit Impl(const TEngineOptions& o) : options(o) {
    if (!options.choiceCacheFile.empty()) {
      environment = Environment();
      if (const auto text = ReadCacheFile(options.choiceCacheFile)) {
        earlier = ReadFontChoices(*text);
        if (earlier && !FontChoicesHold(*earlier, environment, StampOf)) earlier.reset();
      }
    }
    options.sizedFaces = std::max<std::size_t>(1, options.sizedFaces);
    ReadKept();
  }

  ~Impl() {
    DropAll();
    if (started) {
      hb_buffer_destroy(runBuffer);
      hb_buffer_destroy(buffer);
    }
    if (installed != nullptr) FcCharSetDestroy(installed);
    if (fontconfig != nullptr) FcConfigDestroy(fontconfig);
    if (library != nullptr) FT_Done_FreeType(library);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // fontconfig's configuration and fonts, loaded at the first call.
  FcConfig* Config() {
    if (configTried) return fontconfig;
    configTried = true;
    if (options.fontconfigFile.empty()) {
      fontconfig = FcInitLoadConfigAndFonts();
    } else {
      fontconfig = FcConfigCreate();
      if (fontconfig != nullptr &&
          (FcConfigParseAndLoad(fontconfig, reinterpret_cast<const FcChar8*>(options.fontconfigFile.c_str()), FcTrue) ==
               FcFalse ||
           FcConfigBuildFonts(fontconfig) == FcFalse)) {
        FcConfigDestroy(fontconfig);
        fontconfig = nullptr;
      }
    }
    return fontconfig;
  }

  // What fontconfig's answers depend on besides the files it reads (its own
  // library file among them: see Sources). Asked of the environment alone,
  // so that a start whose choices hold never loads fontconfig.
  std::string Environment() const {
    std::string key = "configuration " + options.fontconfigFile;
    for (const char* name :
         {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
          "XDG_CACHE_HOME", "FC_LANG", "LC_ALL", "LC_CTYPE", "LANG", "LD_LIBRARY_PATH", "LD_PRELOAD"}) {
      const char* value = std::getenv(name);
      key += "\n";
      key += name;
      key += value != nullptr ? "=" + std::string(value) : std::string();
    }
    return key;
  }

  // The folders and files fontconfig read: the answers hold while they stay.
  std::vector<std::pair<std::string, TFileStamp>> Sources(FcConfig* c) const {
    std::vector<std::string> paths;
    auto collect = [&paths](FcStrList* list, bool withFolder) {
      if (list == nullptr) return;
      while (FcChar8* s = FcStrListNext(list)) {
        std::string path = reinterpret_cast<const char*>(s);
        if (withFolder) {
          const std::size_t slash = path.rfind('/');
          if (slash != std::string::npos && slash > 0) paths.push_back(path.substr(0, slash));
        }
        paths.push_back(std::move(path));
      }
      FcStrListDone(list);
    };
    collect(FcConfigGetFontDirs(c), false);
    collect(FcConfigGetConfigDirs(c), false);
    collect(FcConfigGetConfigFiles(c), true);
    // The user's configuration, which the system's includes where it
    // exists: one made later must count as a change, so it is stamped
    // missing now.
    const char* home = std::getenv("HOME");
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::string userConfig;
    if (configHome != nullptr && configHome[0] == '/') {
      userConfig = std::string(configHome) + "/fontconfig";
    } else if (home != nullptr && home[0] == '/') {
      userConfig = std::string(home) + "/.config/fontconfig";
    }
    if (!userConfig.empty()) {
      paths.push_back(userConfig);
      paths.push_back(userConfig + "/fonts.conf");
      paths.push_back(userConfig + "/conf.d");
    }
    if (home != nullptr && home[0] == '/') {
      paths.push_back(std::string(home) + "/.fonts.conf");
      paths.push_back(std::string(home) + "/.fonts.conf.d");
    }
    if (!options.fontconfigFile.empty()) paths.push_back(options.fontconfigFile);
    // The library that answered: another version (an upgrade replaces the
    // file) may answer otherwise.
    if (std::string loadedFrom = fontconfig::LibraryFile(); !loadedFrom.empty()) paths.push_back(std::move(loadedFrom));
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::vector<std::pair<std::string, TFileStamp>> out;
    out.reserve(paths.size());
    for (std::string& path : paths) {
      TFileStamp stamp = StampOf(path);
      out.emplace_back(std::move(path), stamp);
    }
    return out;
  }

  // Keeps fontconfig's answer for later starts, with the chosen file's stamp.
  void Remember(const Request& r, const Choice& c) {
    if (options.choiceCacheFile.empty() || fontconfig == nullptr) return;
    if (!earlier) earlier = TFontChoices{environment, Sources(fontconfig), {}};
    if (!c.file.empty() && std::none_of(earlier->stamps.begin(), earlier->stamps.end(),
                                        [&](const auto& s) { return s.first == c.file; })) {
      earlier->stamps.emplace_back(c.file, StampOf(c.file));
    }
    earlier->choices.push_back({r.family, r.weight, r.slant, r.width, c.file, c.index, c.family, c.fixedPitch});
    WriteCacheFile(options.choiceCacheFile, WriteFontChoices(*earlier));
  }

  void DropAll() {
    glyphs.clear();
    ages.clear();
    glyphBytes = 0;
    shaped.clear();
    faces.clear();
    sized.clear();
    choices.clear();
    fallbacks.clear();
  }

  // Whether fontconfig classes the family as fixed-pitch (its configuration
  // lists the common fixed-pitch families under "monospace") or its name says so.
  bool AsksFixedPitch(const std::string& family) {
    if (IsFixedPitchName(family)) return true;
    FcConfig* config = Config();
    if (config == nullptr || family.empty()) return false;
    Pattern p(FcPatternCreate());
    FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(config, p.get(), FcMatchPattern);
    return HasFamily(p.get(), "monospace");
  }

  // The best face for `families` in the style of `r`, or null.
  Pattern Match(const Request& r, const std::vector<std::string>& families) {
    FcConfig* config = Config();
    Pattern p = StylePattern(config, r, families);
    FcResult result = FcResultNoMatch;
    return Pattern(FcFontMatch(config, p.get(), &result));
  }

  static Choice ChoiceFrom(FcPattern* match) {
    Choice c;
    c.file = StringOf(match, FC_FILE);
    c.index = IntegerOf(match, FC_INDEX, 0);
    c.family = StringOf(match, FC_FAMILY);
    c.fixedPitch = IntegerOf(match, FC_SPACING, FC_PROPORTIONAL) >= FC_MONO;
    return c;
  }

  // Bold and italic are synthesised only where the face chosen is not
  // bold or italic itself (its own style record, not fontconfig's answer,
  // which its configuration may already mark as emboldened).
  static void Synthesise(Choice& c, FT_Face face, const Request& r) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const bool bold = os2 != nullptr && os2->version != 0xFFFFU ? os2->usWeightClass >= 600
                                                                : (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    c.emboldened = r.weight >= FC_WEIGHT_DEMIBOLD && !bold;
    c.slanted = r.slant != FC_SLANT_ROMAN && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
  }

  const Choice& Choose(const Request& r) {
    auto it = choices.find(r);
    if (it != choices.end()) return it->second;
    if (choices.size() >= 256) choices.clear();  // bounded; sized faces keep their own copy
    Choice c;
    if (earlier) {
      if (const TCachedChoice* k = FindFontChoice(*earlier, r.family, r.weight, r.slant, r.width)) {
        c.file = k->file;
        c.index = k->index;
        c.family = k->chosenFamily;
        c.fixedPitch = k->fixedPitch;
        return choices.emplace(r, std::move(c)).first->second;
      }
    }
    if (Config() != nullptr) {
      // A fixed-pitch request lists the fixed-pitch substitutes after its
      // own family: where the family is missing they come before whatever
      // fontconfig's configuration appends, though after the metric twins
      // it puts right behind the family (Courier New: Liberation Mono).
      std::vector<std::string> families{r.family};
      if (AsksFixedPitch(r.family)) {
        families.insert(families.end(), kFixedPitchSubstitutes.begin(), kFixedPitchSubstitutes.end());
      }
      Pattern match = Match(r, families);
      if (match != nullptr) c = ChoiceFrom(match.get());
      Remember(r, c);
    }
    return choices.emplace(r, std::move(c)).first->second;
  }

  FT_Face Open(const Choice& c) {
    FT_Face face = nullptr;
    if (library == nullptr || c.file.empty()) return nullptr;
    if (FT_New_Face(library, c.file.c_str(), c.index, &face) != 0) return nullptr;
    return face;
  }

  // fontconfig's default faces for the style of `r`, best first: the first
  // that opens stands in for a face that cannot be opened.
  FT_Face OpenDefault(const Request& r, Choice& c) {
    if (library == nullptr) return nullptr;  // no face opens: fontconfig is not asked
    FcConfig* config = Config();
    if (config == nullptr) return nullptr;
    Pattern p = StylePattern(config, r, {});
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcFontSet, FontSetDeleter> set(FcFontSort(config, p.get(), FcTrue, nullptr, &result));
    if (set == nullptr) return nullptr;
    for (int i = 0; i < set->nfont; ++i) {
      Pattern rendered(FcFontRenderPrepare(config, p.get(), set->fonts[i]));
      if (rendered == nullptr) continue;
      Choice other = ChoiceFrom(rendered.get());
      if (other.file == c.file && other.index == c.index) continue;
      if (FT_Face face = Open(other)) {
        c = std::move(other);
        return face;
      }
    }
    return nullptr;
  }

  void SetSize(FT_Face face, int px) {
    if (FT_IS_SCALABLE(face) || face->num_fixed_sizes <= 0) {
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px));
      return;
    }
    // A bitmap-only face: its strike nearest the size.
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
      if (std::abs(face->available_sizes[i].height - px) < std::abs(face->available_sizes[best].height - px)) {
        best = i;
      }
    }
    FT_Select_Size(face, best);
  }

  // The line box and the bars of a face at its size.
  void LineMetrics(Sized& s) {
    FT_Face face = s.face;
    const int px = s.pixelSize;
    const double perUnit = face->units_per_EM > 0 ? static_cast<double>(px) / face->units_per_EM : 0.0;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    int ascent = 0;
    int descent = 0;
    if (os2 != nullptr && os2->version != 0xFFFFU && os2->usWinAscent + os2->usWinDescent > 0 && perUnit > 0) {
      // The line box Windows gives a face: its "win" ascent and descent.
      ascent = CeilToInt(os2->usWinAscent * perUnit);
      descent = CeilToInt(os2->usWinDescent * perUnit);
    } else if (face->size != nullptr) {
      ascent = Pixels26(face->size->metrics.ascender);
      descent = -Pixels26(face->size->metrics.descender);
    }
    ascent = std::max(1, ascent);
    descent = std::max(0, descent);
    s.ascent = ascent;
    s.height = ascent + descent;

    // Underline: the post table's position is the bar's centre here
    // (FreeType moves it there from the top), upwards from the baseline.
    int uThick = 0;
    int uTop = 0;
    if (perUnit > 0 && face->underline_thickness > 0) {
      uThick = std::max(1, RoundToInt(face->underline_thickness * perUnit));
      uTop = ascent - RoundToInt(face->underline_position * perUnit) - uThick / 2;
    } else {
      uThick = std::max(1, RoundToInt(px / 14.0));
      uTop = ascent + std::max(1, descent / 2) - uThick / 2;
    }
    uTop = std::max(uTop, ascent);  // below the baseline, clear of the letters
    // Strike-out: OS/2 gives the top of the bar, upwards from the baseline.
    int sThick = 0;
    int sTop = 0;
    if (os2 != nullptr && os2->version != 0xFFFFU && os2->yStrikeoutSize > 0 && perUnit > 0) {
      sThick = std::max(1, RoundToInt(os2->yStrikeoutSize * perUnit));
      sTop = ascent - RoundToInt(os2->yStrikeoutPosition * perUnit);
    } else {
      sThick = uThick;
      sTop = ascent - RoundToInt(px * 0.25) - sThick / 2;  // about half the x-height
    }
    auto inside = [&](int top, int thick) {
      thick = std::min(thick, s.height);
      return TTextDecoration{std::clamp(top, 0, s.height - thick), thick};
    };
    s.underline = inside(uTop, uThick);
    s.strikeOut = inside(sTop, sThick);
    // FT_GlyphSlot_Embolden's strength, which it adds to the advance.
    if (s.choice.emboldened && face->size != nullptr) {
      s.boldExtra = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
    }
  }

  // Closes the faces used least recently beyond the bound. Runs before a
  // line is laid out, never during: a line may use several faces.
  void Trim() {
    while (sized.size() > options.sizedFaces) {
      auto oldest = std::min_element(sized.begin(), sized.end(),
                                     [](const auto& a, const auto& b) { return a.second->used < b.second->used; });
      ForgetGlyphs(oldest->second->serial);
      sized.erase(oldest);
    }
  }

  Sized& SizedFor(const TFont& font, float scale) {
    Trim();
    return SizedFor(RequestFor(font), PixelSize(font, scale));
  }

  // What kept lines depend on besides the files they stamp: the engine's
  // options and the font choices they were laid out with.
  std::string KeptKey() const {
    std::string key = "hinting " + std::to_string(static_cast<int>(options.hinting)) + "\nconfiguration " +
                      options.fontconfigFile + "\n";
    if (earlier) key += WriteFontChoices(*earlier);
    return key;
  }

  // The files whose change may change a line: the text libraries as loaded,
  // and the program itself. Empty where a library is not loaded.
  static std::vector<std::pair<std::string, TFileStamp>> KeptStamps() {
    std::vector<std::pair<std::string, TFileStamp>> stamps;
    for (const char* soname : {libraries::TFreeType::kSoname, libraries::THarfBuzz::kSoname}) {
      std::string file = LateLibraryFile(soname);
      if (file.empty()) return {};
      stamps.emplace_back(file, StampOf(file));
    }
    std::error_code ec;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec || program.empty()) return {};
    stamps.emplace_back(program, StampOf(program));
    return stamps;
  }

  void ReadKept() {
    if (options.keptLinesFile.empty() || !earlier) return;
    const auto text = ReadCacheFile(options.keptLinesFile);
    if (!text) return;
    std::optional<TKeptLines> lines = ReadKeptLines(*text);
    if (!lines || !KeptLinesHold(*lines, KeptKey(), StampOf)) return;
    for (TKeptLine& k : lines->lines) kept.emplace(KeptLineKey(k.text, k.font, k.scale), std::move(k.line));
  }

  // The kept line of `utf8` in `font` at `scale`, noted for the next start;
  // null where none was kept.
  const TTextLine* Kept(const std::string& utf8, const TFont& font, float scale) {
    if (kept.empty()) return nullptr;
    std::string key = KeptLineKey(utf8, font, scale);
    const auto it = kept.find(key);
    if (it == kept.end()) return nullptr;
    if (keep.size() < kMaxKeptLines && keepKeys.insert(std::move(key)).second) {
      keep.push_back({utf8, font, scale, it->second});
    }
    return &it->second;
  }

  // A line laid out afresh, to keep for the next start.
  void Keep(const std::string& utf8, const TFont& font, float scale, const TTextLine& line) {
    if (options.keptLinesFile.empty() || keep.size() >= kMaxKeptLines) return;
    if (!keepKeys.insert(KeptLineKey(utf8, font, scale)).second) return;
    keep.push_back({utf8, font, scale, line});
    keepChanged = true;
  }

  // Writes the lines of this start where it laid out any afresh.
  void WriteKept() {
    if (!keepChanged || options.keptLinesFile.empty() || !earlier) return;
    keepChanged = false;
    TKeptLines lines{KeptKey(), KeptStamps(), keep};
    if (lines.stamps.empty()) return;
    WriteCacheFile(options.keptLinesFile, WriteKeptLines(lines));
  }

  // FreeType and HarfBuzz, loaded and set up for the first face: a start
  // whose lines were all kept from an earlier one loads neither.
  void Start() {
    if (started) return;
    started = true;
    // Without either library no face is opened and no text is shaped.
    librariesMissing = !libraries::Available();
    if (librariesMissing || FT_Init_FreeType(&library) != 0) library = nullptr;
    if (library != nullptr && options.hinting == THinting::Full) {
      FT_UInt interpreter = TT_INTERPRETER_VERSION_35;
      FT_Property_Set(library, "truetype", "interpreter-version", &interpreter);
    }
    buffer = hb_buffer_create();
    runBuffer = hb_buffer_create();
  }

  Sized& SizedFor(const Request& r, int px) {
    Start();
    ++clock;
    const auto key = std::make_pair(r, px);
    auto it = sized.find(key);
    if (it != sized.end()) {
      it->second->used = clock;
      return *it->second;
    }
    auto s = std::make_unique<Sized>();
    s->serial = nextSerial++;
    s->pixelSize = px;
    s->used = clock;
    s->choice = Choose(r);
    s->face = Open(s->choice);
    if (s->face == nullptr) s->face = OpenDefault(r, s->choice);
    if (s->face != nullptr) {
      Synthesise(s->choice, s->face, r);
      SetSize(s->face, px);
      s->font = hb_ft_font_create_referenced(s->face);
      hb_ft_font_set_load_flags(s->font, LoadFlags(options.hinting));
      s->fixedPitch = FT_IS_FIXED_WIDTH(s->face) != 0 || s->choice.fixedPitch;
      LineMetrics(*s);
    } else {
      // No face at all: an empty line of the usual height.
      TellNoFont();
      s->choice = Choice{};
      s->ascent = std::max(1, RoundToInt(px * 0.9));
      s->height = s->ascent + std::max(1, RoundToInt(px * 0.25));
    }
    return *sized.emplace(key, std::move(s)).first->second;
  }

  void TellNoFont() {
    if (toldNoFont) return;
    toldNoFont = true;
    const std::string line =
        librariesMissing ? "Tryout: no usable font: the text libraries (FreeType, HarfBuzz) could not be loaded; text "
                           "is not shown"
        : Config() == nullptr
            ? "Tryout: no usable font: the font configuration could not be loaded; text is not shown"
            : "Tryout: no usable font: the font configuration offers no font file that opens; text is not "
              "shown";
    if (options.noFont) {
      options.noFont(line);
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }

  void ForgetGlyphs(std::uint32_t serial) {
    for (auto a = ages.begin(); a != ages.end();) {
      if ((*a >> 32U) == serial) {
        auto g = glyphs.find(*a);
        glyphBytes -= g->second.bytes;
        glyphs.erase(g);
        a = ages.erase(a);
      } else {
        ++a;
      }
    }
  }

  static std::shared_ptr<const TAlphaMask> MaskOf(FT_Library lib, const FT_Bitmap& bitmap) {
    if (bitmap.width == 0 || bitmap.rows == 0) return nullptr;
    FT_Bitmap grey;
    FT_Bitmap_Init(&grey);
    const FT_Bitmap* src = &bitmap;
    unsigned levels = 256;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
      if (FT_Bitmap_Convert(lib, &bitmap, &grey, 1) != 0) {
        FT_Bitmap_Done(lib, &grey);
        return nullptr;
      }
      src = &grey;
      levels = std::max(2U, static_cast<unsigned>(grey.num_grays));
    } else {
      levels = std::max(2U, static_cast<unsigned>(bitmap.num_grays));
    }
    auto mask = std::make_shared<TAlphaMask>();
    mask->width = static_cast<int>(src->width);
    mask->height = static_cast<int>(src->rows);
    mask->coverage.resize(static_cast<std::size_t>(src->width) * src->rows);
    const int pitch = src->pitch;
    for (unsigned y = 0; y < src->rows; ++y) {
      const unsigned char* row = pitch >= 0 ? src->buffer + static_cast<std::ptrdiff_t>(y) * pitch
                                            : src->buffer + static_cast<std::ptrdiff_t>(src->rows - 1 - y) * -pitch;
      std::uint8_t* out = mask->coverage.data() + static_cast<std::size_t>(y) * src->width;
      for (unsigned x = 0; x < src->width; ++x) {
        const unsigned v = std::min<unsigned>(row[x], levels - 1);
        out[x] = static_cast<std::uint8_t>(levels == 256 ? v : (v * 255 + (levels - 1) / 2) / (levels - 1));
      }
    }
    FT_Bitmap_Done(lib, &grey);
    return mask;
  }

  Glyph Render(Sized& s, unsigned id) {
    Glyph g;
    FT_Face face = s.face;
    if (FT_Load_Glyph(face, id, LoadFlags(options.hinting)) != 0) return g;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (s.choice.slanted) {
        FT_Matrix shear{0x10000, kObliqueShear, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
      }
      if (s.choice.emboldened) FT_GlyphSlot_Embolden(slot);
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
    g.mask = MaskOf(library, slot->bitmap);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    return g;
  }

  const Glyph& GlyphFor(Sized& s, unsigned id) {
    const std::uint64_t key = (static_cast<std::uint64_t>(s.serial) << 32U) | id;
    auto it = glyphs.find(key);
    if (it != glyphs.end()) {
      ages.splice(ages.end(), ages, it->second.age);
      return it->second.glyph;
    }
    CachedGlyph c;
    c.glyph = Render(s, id);
    c.bytes = sizeof(CachedGlyph) + (c.glyph.mask ? c.glyph.mask->coverage.size() : 0);
    // Make room: the least recently used go first (lines already laid out
    // keep their masks through their own references).
    while (!ages.empty() && glyphBytes + c.bytes > options.glyphCacheBytes) {
      auto old = glyphs.find(ages.front());
      glyphBytes -= old->second.bytes;
      glyphs.erase(old);
      ages.pop_front();
    }
    c.age = ages.insert(ages.end(), key);
    glyphBytes += c.bytes;
    return glyphs.emplace(key, std::move(c)).first->second.glyph;
  }

  // The family of another installed face that has `cp`, in the style of
  // `r`, or empty; fontconfig's order of preference for the request.
  const std::string& FallbackFamily(const Request& r, hb_codepoint_t cp) {
    const auto key = std::make_pair(r, cp);
    auto it = fallbacks.find(key);
    if (it != fallbacks.end()) return it->second;
    if (fallbacks.size() >= 1024) fallbacks.clear();
    std::string family;
    FcConfig* config = Config();
    if (config != nullptr && InstalledHave(cp)) {
      Pattern p = StylePattern(config, r, {r.family});
      FcCharSet* wanted = FcCharSetCreate();
      FcCharSetAddChar(wanted, cp);
      FcPatternAddCharSet(p.get(), FC_CHARSET, wanted);
      FcCharSetDestroy(wanted);
      FcResult result = FcResultNoMatch;
      std::unique_ptr<FcFontSet, FontSetDeleter> set(FcFontSort(config, p.get(), FcFalse, nullptr, &result));
      for (int i = 0; set != nullptr && i < set->nfont; ++i) {
        FcCharSet* has = nullptr;
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, cp)) {
          family = StringOf(set->fonts[i], FC_FAMILY);
          break;
        }
      }
    }
    return fallbacks.emplace(key, std::move(family)).first->second;
  }

  // Whether any installed face has `cp`: the union of their characters,
  // made once, answers most characters that no face has without a sort.
  bool InstalledHave(hb_codepoint_t cp) {
    if (installed == nullptr) {
      installed = FcCharSetCreate();
      for (const FcSetName which : {FcSetSystem, FcSetApplication}) {
        FcFontSet* set = FcConfigGetFonts(fontconfig, which);
        for (int i = 0; set != nullptr && i < set->nfont; ++i) {
          FcCharSet* has = nullptr;
          if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) == FcResultMatch)
            FcCharSetMerge(installed, has, nullptr);
        }
      }
    }
    return FcCharSetHasChar(installed, cp) != FcFalse;
  }

  // Characters that go with the face of the one before them: marks,
  // joiners, variation selectors.
  static bool JoinsPrevious(hb_codepoint_t cp) {
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), cp)) {
      case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
      case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
      case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      case HB_UNICODE_GENERAL_CATEGORY_FORMAT: return true;
      default: return (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF);
    }
  }

  // Shapes `utf8` with the font's face into `shaped`; characters that face
  // lacks are shaped with another installed face that has them, run by run.
  // Invalid UTF-8 becomes U+FFFD.
  void Shape(Sized& primary, const TFont& font, const std::string& utf8) {
    shaped.clear();
    if (primary.font == nullptr || utf8.empty()) return;
    const int length = static_cast<int>(std::min<std::size_t>(utf8.size(), std::numeric_limits<int>::max() / 4));
    hb_buffer_reset(buffer);
    hb_buffer_add_utf8(buffer, utf8.data(), length, 0, length);
    hb_buffer_guess_segment_properties(buffer);
    unsigned n = hb_buffer_get_length(buffer);
    const hb_glyph_info_t* chars = hb_buffer_get_glyph_infos(buffer, nullptr);
    // The face of each character: the font's own where it has the character.
    faces.assign(n, &primary);
    bool single = true;
    for (unsigned i = 0; i < n; ++i) {
      const hb_codepoint_t cp = chars[i].codepoint;
      if (FT_Get_Char_Index(primary.face, cp) != 0) continue;
      if (i > 0 && JoinsPrevious(cp)) {
        faces[i] = faces[i - 1];
      } else if (const std::string& family = FallbackFamily(RequestFor(font), cp); !family.empty()) {
        Request other = RequestFor(font);
        other.family = family;
        Sized& fallback = SizedFor(other, primary.pixelSize);
        if (fallback.font != nullptr && FT_Get_Char_Index(fallback.face, cp) != 0) faces[i] = &fallback;
      }
      single = single && faces[i] == &primary;
    }
    if (single) {
      hb_shape(primary.font, buffer, nullptr, 0);
      Append(primary, buffer);
      return;
    }
    // Runs of one face, each shaped with the whole text as its context.
    codepoints.resize(n);
    for (unsigned i = 0; i < n; ++i) codepoints[i] = chars[i].codepoint;
    const hb_segment_properties_t props = [&] {
      hb_segment_properties_t p;
      hb_buffer_get_segment_properties(buffer, &p);
      return p;
    }();
    std::vector<std::pair<unsigned, unsigned>> runs;
    for (unsigned start = 0; start < n;) {
      unsigned end = start + 1;
      while (end < n && faces[end] == faces[start]) ++end;
      runs.emplace_back(start, end);
      start = end;
    }
    // Right-to-left text: the runs from the right, each in its visual order.
    if (HB_DIRECTION_IS_BACKWARD(props.direction)) std::reverse(runs.begin(), runs.end());
    for (const auto& [start, end] : runs) {
      hb_buffer_reset(runBuffer);
      hb_buffer_add_codepoints(runBuffer, codepoints.data(), static_cast<int>(n), start, static_cast<int>(end - start));
      hb_buffer_set_segment_properties(runBuffer, &props);
      hb_shape(faces[start]->font, runBuffer, nullptr, 0);
      Append(*faces[start], runBuffer);
    }
  }

  void Append(Sized& face, hb_buffer_t* b) {
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(b, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(b, nullptr);
    for (unsigned i = 0; i < n; ++i) {
      shaped.push_back({&face, info[i].codepoint, pos[i].x_advance + face.boldExtra, pos[i].x_offset, pos[i].y_offset});
    }
  }
};

FreeTypeTextEngine::FreeTypeTextEngine(const TEngineOptions& options) : impl_(std::make_unique<Impl>(options)) {}

FreeTypeTextEngine::~FreeTypeTextEngine() {
  impl_->WriteKept();
  // The installed cache outlives every engine: no line of this one stays
  // keyed to its address.
  if (TTextLineCache* lines = InstalledTextLineCache()) lines->Clear();
}

void FreeTypeTextEngine::Clear() {
  if (TTextLineCache* lines = InstalledTextLineCache()) lines->Clear();
  impl_->DropAll();
}

bool FreeTypeTextEngine::FontconfigStarted() const { return impl_->configTried; }

std::size_t FreeTypeTextEngine::CachedGlyphs() const { return impl_->glyphs.size(); }
std::size_t FreeTypeTextEngine::CachedGlyphBytes() const { return impl_->glyphBytes; }

TFaceInfo FreeTypeTextEngine::Describe(const TFont& font, float scale) {
  Impl::Sized& s = impl_->SizedFor(font, scale);
  TFaceInfo info;
  info.pixelSize = s.pixelSize;
  if (s.face == nullptr) return info;
  info.family = s.face->family_name != nullptr ? s.face->family_name : s.choice.family;
  info.file = s.choice.file;
  info.index = s.choice.index;
  info.fixedPitch = s.fixedPitch;
  info.syntheticBold = s.choice.emboldened;
  info.syntheticItalic = s.choice.slanted;
  return info;
}

void FreeTypeTextEngine::KeepForLaterStarts() { impl_->WriteKept(); }

TTextMetrics FreeTypeTextEngine::Measure(const std::string& utf8, const TFont& font, float scale) {
  Impl& impl = *impl_;
  // A laid-out line's width and height are those Measure gives.
  if (const TTextLine* line = impl.Kept(utf8, font, scale)) {
    return {static_cast<float>(line->width), static_cast<float>(line->height)};
  }
  Impl::Sized& s = impl.SizedFor(font, scale);
  impl.Shape(s, font, utf8);
  std::int64_t pen = 0;
  for (const Impl::Shaped& g : impl.shaped) pen += g.advance;
  return {static_cast<float>(Pixels26(pen)), static_cast<float>(s.height)};
}

TTextLine FreeTypeTextEngine::Layout(const std::string& utf8, const TFont& font, float scale) {
  Impl& impl = *impl_;
  if (const TTextLine* line = impl.Kept(utf8, font, scale)) return *line;
  Impl::Sized& s = impl.SizedFor(font, scale);
  TTextLine line;
  line.ascent = s.ascent;
  line.height = s.height;
  line.underline = s.underline;
  line.strikeOut = s.strikeOut;
  impl.Shape(s, font, utf8);
  std::int64_t pen = 0;
  line.glyphs.reserve(impl.shaped.size());
  for (const Impl::Shaped& shaped : impl.shaped) {
    const Impl::Glyph& g = impl.GlyphFor(*shaped.face, shaped.id);
    if (g.mask) {
      // Each glyph on whole pixels: its pen position rounded, then the
      // mask's own whole-pixel bearing; on the font's baseline.
      const int x = Pixels26(pen + shaped.dx);
      const int y = Pixels26(-shaped.dy);
      line.glyphs.push_back({g.mask, SaturateToInt(static_cast<double>(x) + g.left),
                             SaturateToInt(static_cast<double>(s.ascent) + y - g.top)});
    }
    pen += shaped.advance;
  }
  line.width = Pixels26(pen);
  // Kept for later starts only when drawn with a face: a line without one
  // is not what the next start should show.
  if (s.face != nullptr) impl.Keep(utf8, font, scale, line);
  return line;
}

std::unique_ptr<ITextEngine> CreateTextEngine() {
  TEngineOptions options;
  options.choiceCacheFile = FontChoicesFile(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME")).value_or("");
  if (!options.choiceCacheFile.empty()) options.keptLinesFile = KeptLinesFileBeside(options.choiceCacheFile);
  return std::make_unique<FreeTypeTextEngine>(options);
}

}  // namespace ui::freetype
