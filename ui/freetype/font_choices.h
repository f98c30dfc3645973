// The faces fontconfig chose for earlier requests, kept in a file of the
// user's cache folder so that a start whose fonts and configuration have not
// changed opens its faces without starting fontconfig (which reads dozens of
// configuration files and font caches first).
//
// An answer is trusted only while everything it was made from is as it was:
// the environment that steers fontconfig, every font folder and every
// configuration file and folder it read (their modification times: a font
// added or removed changes its folder's), and the chosen font file itself
// (its time and size: a file replaced in place). Anything else found, or a
// damaged file, and fontconfig answers afresh. The format is a small text of
// our own: one record a line, strings given with their length first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui::freetype {

// What the cache keeps of a file or folder to see that it changed.
struct TFileStamp {
  bool exists = false;
  std::int64_t mtimeNs = 0;
  std::uint64_t size = 0;  // files only; 0 for folders
  friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};

struct TCachedChoice {
  // The request.
  std::string family;
  int weight = 0;
  int slant = 0;
  int width = 0;
  // fontconfig's answer: the face's file (empty: none) and index, its family
  // and whether fontconfig marks it fixed-pitch.
  std::string file;
  int index = 0;
  std::string chosenFamily;
  bool fixedPitch = false;
  friend bool operator==(const TCachedChoice&, const TCachedChoice&) = default;
};

struct TFontChoices {
  std::string environment;
  std::vector<std::pair<std::string, TFileStamp>> stamps;
  std::vector<TCachedChoice> choices;
  friend bool operator==(const TFontChoices&, const TFontChoices&) = default;
};

// The most the reader takes: a larger file is not ours.
inline constexpr std::size_t kMaxFontChoicesBytes = std::size_t{1} << 20U;

std::string WriteFontChoices(const TFontChoices& choices);
// Nothing for a damaged file, another format or version, or more than
// kMaxFontChoicesBytes.
std::optional<TFontChoices> ReadFontChoices(std::string_view text);

// Whether the answers still hold: the same environment, and every stamp as
// `stampOf` finds it now.
bool FontChoicesHold(const TFontChoices& choices, std::string_view environment,
                     const std::function<TFileStamp(const std::string&)>& stampOf);

// The answer kept for a request, or null.
const TCachedChoice* FindFontChoice(const TFontChoices& choices, std::string_view family, int weight, int slant,
                                    int width);

// A file's or folder's stamp as the file system gives it now.
TFileStamp StampOf(const std::string& path);

// Whether every file of `stamps` is as stamped.
bool StampsHold(const std::vector<std::pair<std::string, TFileStamp>>& stamps,
                const std::function<TFileStamp(const std::string&)>& stampOf);

// The cache file: in $XDG_CACHE_HOME, else ~/.cache; nothing when neither
// is an absolute path.
std::optional<std::string> FontChoicesFile(const char* xdgCacheHome, const char* home);

// Reads a cache file (these choices, or the kept lines of kept_lines.h):
// nothing if it is missing, unreadable or too large.
std::optional<std::string> ReadCacheFile(const std::string& path);
// Writes a cache file whole or not at all: a file beside it, then renamed
// over it. False if that failed (the cache is only an aid: nothing else).
bool WriteCacheFile(const std::string& path, const std::string& text);

}  // namespace ui::freetype
