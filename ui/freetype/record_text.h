// The record syntax of the text engine's files kept between starts (font
// choices, kept lines): words and decimal numbers separated by single
// spaces, strings as <length>:<bytes>, one record per line.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "ui/freetype/font_choices.h"

namespace ui::freetype {

inline void PutString(std::string& out, std::string_view s) {
  out += std::to_string(s.size());
  out += ':';
  out += s;
}

// A cursor over the text; every read fails (and stays failed) at anything
// but what it expects.
class TRecordReader {
 public:
  explicit TRecordReader(std::string_view text) : text_(text) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return pos_ == text_.size(); }

  bool Literal(std::string_view word) {
    if (!ok_ || text_.substr(pos_, word.size()) != word) return ok_ = false;
    pos_ += word.size();
    return true;
  }
  // Reads `word` where it comes next; otherwise reads nothing and stays ok.
  bool Take(std::string_view word) {
    if (!ok_ || text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  template <typename T>
  T Number() {
    T value{};
    if (!ok_) return value;
    const char* first = text_.data() + pos_;
    const char* last = text_.data() + text_.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end == first) {
      ok_ = false;
      return T{};
    }
    pos_ += static_cast<std::size_t>(end - first);
    return value;
  }
  std::string_view StringView() {
    const auto length = Number<std::size_t>();
    if (!Literal(":")) return {};
    if (length > text_.size() - pos_) {
      ok_ = false;
      return {};
    }
    const std::string_view s = text_.substr(pos_, length);
    pos_ += length;
    return s;
  }
  std::string String() { return std::string(StringView()); }
  bool Flag() {
    const int v = Number<int>();
    if (v != 0 && v != 1) ok_ = false;
    return v == 1;
  }
  void Fail() { ok_ = false; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// A file's stamp as one record: "stamp <exists> <mtime ns> <size> <path>".
inline void PutStamp(std::string& out, const std::string& path, const TFileStamp& stamp) {
  out += "stamp " + std::to_string(stamp.exists ? 1 : 0) + ' ' + std::to_string(stamp.mtimeNs) + ' ' +
         std::to_string(stamp.size) + ' ';
  PutString(out, path);
  out += '\n';
}

// The rest of a stamp record, after its "stamp ".
inline std::pair<std::string, TFileStamp> ReadStamp(TRecordReader& r) {
  TFileStamp s;
  s.exists = r.Flag();
  r.Literal(" ");
  s.mtimeNs = r.Number<std::int64_t>();
  r.Literal(" ");
  s.size = r.Number<std::uint64_t>();
  r.Literal(" ");
  std::string path = r.String();
  r.Literal("\n");
  return {std::move(path), s};
}

}  // namespace ui::freetype
