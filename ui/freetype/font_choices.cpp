/*
 * Turns fontconfig's earlier answers into text and back, and tells whether they may still be used.
 * At start a caller reads the file with ReadCacheFile, parses it with ReadFontChoices and tests it
 * with FontChoicesHold before it looks requests up with FindFontChoice. After a fresh answer it
 * passes the whole set through WriteFontChoices and WriteCacheFile again, since records are not
 * appended in place. Failures come back as an empty optional, null or false, so the caller can
 * simply ask fontconfig.
 */
#include "ui/freetype/font_choices.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "ui/freetype/record_text.h"

namespace ui::freetype {

namespace {

// Compared byte for byte by the reader, so a change to the record layout needs a different header,
// or older files would be parsed with the wrong fields.
constexpr std::string_view kHeader = "tryout font choices 1\n";
constexpr std::size_t kMaxRecords = 100000;

using Reader = TRecordReader;

}  // namespace

std::string WriteFontChoices(const TFontChoices& c) {
  std::string out(kHeader);
  out += "env ";
  PutString(out, c.environment);
  out += '\n';
  for (const auto& [path, stamp] : c.stamps) PutStamp(out, path, stamp);
  for (const TCachedChoice& k : c.choices) {
    // The field order must match ReadFontChoices. Weight 80, slant 0, width 100, index 0, not
    // fixed-pitch and family Arial start the record as "choice 80 0 100 0 0 5:Arial ".
    out += "choice " + std::to_string(k.weight) + ' ' + std::to_string(k.slant) + ' ' + std::to_string(k.width) + ' ' +
           std::to_string(k.index) + ' ' + std::to_string(k.fixedPitch ? 1 : 0) + ' ';
    PutString(out, k.family);
    out += ' ';
    PutString(out, k.file);
    out += ' ';
    PutString(out, k.chosenFamily);
    out += '\n';
  }
  out += "end\n";
  return out;
}

std::optional<TFontChoices> ReadFontChoices(std::string_view text) {
  if (text.size() > kMaxFontChoicesBytes) return std::nullopt;
  Reader r(text);
  TFontChoices c;
  r.Literal(kHeader);
  r.Literal("env ");
  c.environment = r.String();
  r.Literal("\n");
  // Records until "end".
  std::size_t records = 0;
  while (r.ok()) {
    // Tried on a copy because a failed Literal marks its reader as failed for good; r moves on
    // only when the word matched.
    if (Reader probe = r; probe.Literal("end\n")) {
      r = probe;
      break;
    }
    if (++records > kMaxRecords) return std::nullopt;
    if (Reader probe = r; probe.Literal("stamp ")) {
      r = probe;
      // A record damaged halfway is still appended here, but r has then failed, which ends the
      // loop and makes the check after it drop everything.
      c.stamps.push_back(ReadStamp(r));
    } else if (r.Literal("choice ")) {
      TCachedChoice k;
      k.weight = r.Number<int>();
      r.Literal(" ");
      k.slant = r.Number<int>();
      r.Literal(" ");
      k.width = r.Number<int>();
      r.Literal(" ");
      k.index = r.Number<int>();
      r.Literal(" ");
      k.fixedPitch = r.Flag();
      r.Literal(" ");
      k.family = r.String();
      r.Literal(" ");
      k.file = r.String();
      r.Literal(" ");
      k.chosenFamily = r.String();
      r.Literal("\n");
      if (k.index < 0) return std::nullopt;  // a face index is never negative
      c.choices.push_back(std::move(k));
    }
  }
  // Text cut off before "end" has failed the reader by now; AtEnd also refuses bytes that follow
  // "end".
  if (!r.ok() || !r.AtEnd()) return std::nullopt;
  return c;
}

bool FontChoicesHold(const TFontChoices& choices, std::string_view environment,
                     const std::function<TFileStamp(const std::string&)>& stampOf) {
  // The environment is compared first, so a mismatch costs no file system calls.
  return choices.environment == environment && StampsHold(choices.stamps, stampOf);
}

bool StampsHold(const std::vector<std::pair<std::string, TFileStamp>>& stamps,
                const std::function<TFileStamp(const std::string&)>& stampOf) {
  // Stops at the first difference. A path stamped as missing matches as long as it stays missing,
  // and an empty list holds.
  return std::all_of(stamps.begin(), stamps.end(),
                     [&](const auto& entry) { return stampOf(entry.first) == entry.second; });
}

const TCachedChoice* FindFontChoice(const TFontChoices& choices, std::string_view family, int weight, int slant,
                                    int width) {
  for (const TCachedChoice& k : choices.choices) {
    // The family must match exactly, case included. The pointer goes into choices.choices, so
    // adding a choice may invalidate it.
    if (k.family == family && k.weight == weight && k.slant == slant && k.width == width) return &k;
  }
  return nullptr;
}

TFileStamp StampOf(const std::string& path) {
  // One stat() per path (std::filesystem would take three); the time is
  // given on the file clock, as the kept answers have always stored it.
  struct stat st = {};
  // Any failure of stat, not just a missing file, gives the default stamp with exists false.
  if (stat(path.c_str(), &st) != 0) return {};
  TFileStamp s;
  s.exists = true;
  const std::chrono::sys_time<std::chrono::nanoseconds> modified{std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                 std::chrono::nanoseconds(st.st_mtim.tv_nsec)};
  s.mtimeNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::file_clock::from_sys(modified).time_since_epoch())
                  .count();
  if (S_ISREG(st.st_mode)) s.size = static_cast<std::uint64_t>(st.st_size);
  return s;
}

std::optional<std::string> FontChoicesFile(const char* xdgCacheHome, const char* home) {
  std::string base;
  // An empty or relative value counts as unset: with "cache" and a home of "/home/u" the result is
  // "/home/u/.cache/tryout/font-choices".
  if (xdgCacheHome != nullptr && xdgCacheHome[0] == '/') {
    base = xdgCacheHome;
  } else if (home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.cache";
  } else {
    return std::nullopt;
  }
  return base + "/tryout/font-choices";
}

std::optional<std::string> ReadCacheFile(const std::string& path) {
  // C's reads: a stream would set up its locale first, which costs more at
  // start-up than reading the file.
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) return std::nullopt;
  std::string text;
  char chunk[8192];
  std::size_t n = 0;
  // The size is tested after each read, so text can pass the limit by at most one chunk; that
  // excess is how the check below recognises a file that is too large.
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() <= kMaxFontChoicesBytes) {
    text.append(chunk, n);
  }
  const bool ok = std::ferror(file) == 0 && text.size() <= kMaxFontChoicesBytes;
  std::fclose(file);
  if (!ok) return std::nullopt;
  return text;
}

bool WriteCacheFile(const std::string& path, const std::string& text) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target(path);
  // The error code is tested rather than the result, which is also false when the folder already
  // exists.
  fs::create_directories(target.parent_path(), ec);
  if (ec) return false;
  std::random_device random;
  // The random suffix keeps two programs writing at once out of each other's file, and staying in
  // the target's folder keeps the rename within one file system.
  const fs::path temporary = target.string() + ".new-" + std::to_string(random());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed before the test because buffered bytes may reach the disk, and fail to, only now.
    out.close();
    if (!out) {
      fs::remove(temporary, ec);
      return false;
    }
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace ui::freetype
