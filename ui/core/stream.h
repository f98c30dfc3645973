// The binary component stream: a tree of objects, each with its class name,
// its object name, its stored properties in order and its children.
//
//   stream   := "UIF0" object
//   object   := str(class) str(name) property* 0x00 object* 0x00
//   property := str(name) value            (name is never empty)
//   value    := u8(kind) payload            (see ValueKind)
//   str      := varint(length) bytes        (UTF-8)
//
// Integers are zig-zag varints, unsigned integers plain varints, singles are 4 little-endian IEEE bytes, sets
// and string lists are a varint count of strs, binaries a varint length and
// the bytes, collections a varint count of items, each item property* 0x00.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ui/core/errors.h"
#include "ui/core/value.h"

namespace ui {

inline constexpr char kComponentSignature[] = "UIF0";
inline constexpr std::size_t kMaxNesting = 64;

struct ObjectNode {
  std::string className;
  std::string name;
  PropertyList properties;
  std::vector<ObjectNode> children;
  std::size_t offset = 0;  // where the object starts in the stream it came from
};

// Everything that goes wrong while reading or applying stored data. The
// message names what was wrong and where; the parts are kept for callers.
class EStreamError : public Exception {
 public:
  EStreamError(std::string source, std::size_t offset, std::string path, std::string what);

  const std::string& Source() const { return source_; }
  std::size_t Offset() const { return offset_; }
  const std::string& Path() const { return path_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string source_;
  std::size_t offset_;
  std::string path_;
  std::string reason_;
};

// Reads a whole stream. `source` names it in error messages (a resource name).
ObjectNode ReadComponentStream(std::span<const std::uint8_t> data, const std::string& source);
std::vector<std::uint8_t> WriteComponentStream(const ObjectNode& root);

// How an object is named in error paths: its name; else (style objects) its
// stored StyleName; else "<" class ">".
std::string NodeLabel(const ObjectNode& node);

bool IsIdentifier(std::string_view s);
bool IsValidUtf8(std::string_view s);

// Low-level encoding helpers shared with the style stream.
void AppendVarint(std::vector<std::uint8_t>& out, std::uint64_t v);
void AppendString(std::vector<std::uint8_t>& out, std::string_view s);

// A bounds-checked cursor over a byte buffer; every read checks what is left
// before it allocates, so a hostile length can never ask for more memory than
// the input itself holds.
class ByteReader {
 public:
  ByteReader(std::span<const std::uint8_t> data, std::string source, std::size_t base = 0)
      : data_(data), source_(std::move(source)), base_(base) {}

  std::size_t Offset() const { return base_ + pos_; }
  std::size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }

  std::uint8_t Byte();
  std::uint8_t Peek() const { return data_[pos_]; }  // only when Remaining() > 0
  std::uint64_t Varint();
  std::string Str(const char* what);
  std::span<const std::uint8_t> Bytes(std::size_t n);
  std::size_t Count(const char* what);  // a varint count, checked against what is left

  [[noreturn]] void Fail(const std::string& what) const;
  [[noreturn]] void FailAt(std::size_t offset, const std::string& what) const;

  std::string path;  // object path for error messages, kept by the caller

 private:
  std::span<const std::uint8_t> data_;
  std::string source_;
  std::size_t base_;
  std::size_t pos_ = 0;
};

}  // namespace ui
