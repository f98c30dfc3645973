// The writing half of row images, apart from the reading half so that a
// program that only reads them links none of it.
#include <algorithm>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "ui/core/byteorder.h"
#include "ui/graphics/rowimage.h"

namespace ui {

// Turns a bitmap into the form DecodeRowImage reads, in two steps with the caller's zlib
// compression between them. The body comes first: rows are numbered by first appearance, then each
// distinct row is cut to its run. The compressed body then goes behind a header.
std::vector<std::uint8_t> RowImageBody(const TBitmap& bitmap) {
  const auto w = static_cast<std::size_t>(bitmap.Width());
  const auto h = static_cast<std::size_t>(bitmap.Height());
  std::vector<std::uint32_t> numbers(h, 0);
  std::vector<const std::uint32_t*> distinct;
  std::map<std::vector<std::uint32_t>, std::uint32_t> seen;
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint32_t* row = bitmap.Row(static_cast<int>(y));
    std::vector<std::uint32_t> key(row, row + w);
    if (std::all_of(key.begin(), key.end(), [](std::uint32_t v) { return v == 0; })) continue;
    // Numbers start at 1, as 0 stands for an empty row; a repeated row gets the number it already
    // has. Rows A, empty, B, A give 1, 0, 2, 1.
    const auto [it, added] = seen.emplace(std::move(key), static_cast<std::uint32_t>(distinct.size() + 1));
    if (added) distinct.push_back(row);
    numbers[y] = it->second;
  }
  std::vector<std::uint8_t> body;
  AppendLittle32(body, static_cast<std::uint32_t>(distinct.size()));
  for (const std::uint32_t n : numbers) AppendLittle32(body, n);
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (const std::uint32_t* row : distinct) {
    // Neither scan needs a bound, since empty rows never reach `distinct`. Pixels 0, 0, 5, 0, 7, 0
    // give left 2 and count 3, the inner zero included.
    std::size_t left = 0;
    while (row[left] == 0) ++left;
    std::size_t right = w;
    while (row[right - 1] == 0) --right;
    runs.emplace_back(left, right - left);
    AppendLittle32(body, static_cast<std::uint32_t>(left));
    AppendLittle32(body, static_cast<std::uint32_t>(right - left));
  }
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    for (std::size_t i = 0; i < runs[k].second; ++i) AppendLittle32(body, distinct[k][runs[k].first + i]);
  }
  return body;
}

// `bodyBytes` is the inflated size, not that of `zlibBody`: the reader refuses a stream that
// inflates to any other length.
std::vector<std::uint8_t> RowImageFile(int width, int height, std::size_t bodyBytes,
                                       std::span<const std::uint8_t> zlibBody) {
  std::vector<std::uint8_t> out(std::begin(kRowImageSignature), std::end(kRowImageSignature));
  AppendLittle32(out, static_cast<std::uint32_t>(width));
  AppendLittle32(out, static_cast<std::uint32_t>(height));
  AppendLittle32(out, static_cast<std::uint32_t>(bodyBytes));
  out.insert(out.end(), zlibBody.begin(), zlibBody.end());
  return out;
}

}  // namespace ui
