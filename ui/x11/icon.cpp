/*
 * Turns the bytes of an ICO file into one flat list of 32-bit values for a window's icon property:
 * for each image its width, its height, then its pixels row by row from the top. NetWmIcon walks
 * the directory and hands each image to the PNG or the bitmap reader, which both append to the
 * same list. An image that fails its checks adds nothing, and the others are still read.
 */
#include "ui/x11/icon.h"

#include <cstring>

#include "ui/graphics/bitmap.h"
#include "ui/graphics/png.h"

namespace ui::x11 {

namespace {

// Builds the value byte by byte, low byte first, so neither alignment nor the machine's byte order
// matters: 0x34, 0x12 gives 0x1234.
std::uint32_t Read16(const std::uint8_t* p) { return p[0] | (static_cast<std::uint32_t>(p[1]) << 8); }
std::uint32_t Read32(const std::uint8_t* p) { return Read16(p) | (Read16(p + 2) << 16); }

constexpr std::size_t kHeaderBytes = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr std::size_t kBitmapHeaderBytes = 40;

// Makes every check before the first push_back, since a width and height without all their pixels
// would misalign whatever follows in the list.
void AppendBitmap(ResourceBytes image, std::vector<std::uint32_t>& out) {
  if (image.size() < kBitmapHeaderBytes || Read32(image.data()) < kBitmapHeaderBytes) return;
  const std::uint32_t headerBytes = Read32(image.data());
  const auto width = static_cast<std::int32_t>(Read32(image.data() + 4));
  // A 32 by 32 icon says 64 here, so the value must be even and is halved below. The mask rows are
  // neither read nor required.
  const auto doubleHeight = static_cast<std::int32_t>(Read32(image.data() + 8));  // colour rows and mask rows
  const std::uint32_t bits = Read16(image.data() + 14);
  const std::uint32_t compression = Read32(image.data() + 16);
  if (bits != 32 || compression != 0 || width <= 0 || width > 1024 || doubleHeight <= 0 || doubleHeight > 2048 ||
      doubleHeight % 2 != 0) {
    return;
  }
  const std::int32_t height = doubleHeight / 2;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  if (headerBytes > image.size() || image.size() - headerBytes < rowBytes * static_cast<std::size_t>(height)) return;
  out.push_back(static_cast<std::uint32_t>(width));
  out.push_back(static_cast<std::uint32_t>(height));
  // Rows are stored bottom first; each pixel is B, G, R, A.
  for (std::int32_t y = height - 1; y >= 0; --y) {
    const std::uint8_t* row = image.data() + headerBytes + rowBytes * static_cast<std::size_t>(y);
    // Read low byte first, B, G, R, A becomes 0xAARRGGBB, with alpha on top.
    for (std::int32_t x = 0; x < width; ++x) out.push_back(Read32(row + static_cast<std::size_t>(x) * 4));
  }
}

void AppendPng(ResourceBytes image, std::vector<std::uint32_t>& out) {
  TBitmap bitmap;
  if (!DecodePng(image.data(), image.size(), bitmap, nullptr) || bitmap.Width() <= 0 || bitmap.Height() <= 0) return;
  out.push_back(static_cast<std::uint32_t>(bitmap.Width()));
  out.push_back(static_cast<std::uint32_t>(bitmap.Height()));
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint32_t* row = bitmap.Row(y);
    out.insert(out.end(), row, row + bitmap.Width());
  }
}

}  // namespace

// Returns an empty list when the header is not an icon's or the directory is cut short. Sizes come
// from the images themselves, not from their directory entries.
std::vector<std::uint32_t> NetWmIcon(ResourceBytes ico) {
  std::vector<std::uint32_t> out;
  if (ico.size() < kHeaderBytes || Read16(ico.data()) != 0 || Read16(ico.data() + 2) != 1) return out;
  const std::size_t count = Read16(ico.data() + 4);
  if (ico.size() < kHeaderBytes + count * kEntryBytes) return out;
  static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = ico.data() + kHeaderBytes + i * kEntryBytes;
    const std::uint32_t bytes = Read32(entry + 8);
    const std::uint32_t offset = Read32(entry + 12);
    // Subtracting after the first test keeps the check from wrapping, as offset + bytes could in
    // 32 bits.
    if (offset > ico.size() || bytes > ico.size() - offset) continue;
    const ResourceBytes image = ico.subspan(offset, bytes);
    if (image.size() >= sizeof kPngSignature && std::memcmp(image.data(), kPngSignature, sizeof kPngSignature) == 0) {
      AppendPng(image, out);
    } else {
      AppendBitmap(image, out);
    }
  }
  return out;
}

}  // namespace ui::x11
