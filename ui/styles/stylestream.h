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
std::vector<std::uint8_t> WriteStyleStream(const std::vector<StoredStyle>& styles);

}  // namespace ui
