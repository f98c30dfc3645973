// The style stream: a signature, an index of (style name, byte length), then
// each style's tree as a component stream, in index order.
//
//   stylestream := "STYLEBOOK 2.5" varint(count) (str(name) varint(length))* tree*
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ui/core/stream.h"

namespace ui {

inline constexpr char kStyleSignature[] = "STYLEBOOK 2.5";
inline constexpr std::size_t kStyleSignatureLength = 13;

struct StoredStyle {
  std::string name;
  ObjectNode tree;
  std::size_t offset = 0;  // where the tree's component stream starts in the style stream
};

std::vector<StoredStyle> ReadStyleStream(std::span<const std::uint8_t> data, const std::string& source);

// The index of a style stream, checked against the bytes that follow it: each
// entry's name, its tree's offset in the stream and its length. The trees
// themselves are not read.
struct StyleIndexEntry {
  std::string name;
  std::size_t offset = 0;
  std::size_t length = 0;
};
std::vector<StyleIndexEntry> ReadStyleIndex(std::span<const std::uint8_t> data, const std::string& source);
// Reads the tree of one index entry; errors give offsets in the whole stream.
ObjectNode ReadStyleTree(std::span<const std::uint8_t> data, const StyleIndexEntry& entry, const std::string& source);
std::vector<std::uint8_t> WriteStyleStream(const std::vector<StoredStyle>& styles);

}  // namespace ui
