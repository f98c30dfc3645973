// Row images: what is written reads back as the same pixels, with the
// empty rows shared and equal rows stored once, and every damaged form is
// refused with a reason and an empty bitmap.
#include "ui/graphics/rowimage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/core/resources.h"
#include "ui/graphics/multires.h"
#include "ui/graphics/png.h"

namespace {

using namespace ui;

// A zlib stream of stored (not compressed) blocks: the tests say exactly
// which bytes the body has, damaged or not, on every platform.
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& data) {
  // The two-byte zlib header: deflate with a 32 KB window. Read as one number, 0x7801, it must be
  // a multiple of 31, and it is 31 * 991.
  std::vector<std::uint8_t> out = {0x78, 0x01};
  std::size_t pos = 0;
  // The body runs at least once, so empty data still gives one final block of length 0; a stream
  // without a final block has no end.
  do {
    // A stored block keeps its length in 16 bits, so 70000 bytes become blocks of 65535 and 4465,
    // and only the second carries the final flag.
    const std::size_t n = std::min<std::size_t>(65535, data.size() - pos);
    out.push_back(pos + n == data.size() ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(n >> 8U));
    // The length is followed by its complement, both low byte first: a block of 3 bytes has 03 00
    // FC FF.
    out.push_back(static_cast<std::uint8_t>(~n));
    out.push_back(static_cast<std::uint8_t>(~n >> 8U));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
               data.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < data.size());
  // Adler-32 over the uncompressed bytes: a sums the bytes starting from 1, b sums the values of
  // a. The single byte 1 gives a = 2 and b = 2, so 0x00020002.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  const std::uint32_t adler = (b << 16U) | a;
  // The check is stored high byte first, unlike the block lengths. The loop ends from inside
  // because an unsigned shift never drops below 0.
  for (unsigned shift = 24;; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(adler >> shift));
    if (shift == 0) break;
  }
  return out;
}

std::vector<std::uint8_t> FileOf(int width, int height, const std::vector<std::uint8_t>& body) {
  // The length and the check are computed from the body given, so a damaged body still arrives in
  // a sound stream and must be refused for what it says.
  return RowImageFile(width, height, body.size(), StoredZlib(body));
}

std::vector<std::uint8_t> FileOf(const TBitmap& bitmap) {
  return FileOf(bitmap.Width(), bitmap.Height(), RowImageBody(bitmap));
}

void PutLittle32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  // Overwrites four bytes in place, low byte first, so 3 is written as 03 00 00 00. The caller
  // must keep at + 4 within the vector.
  for (unsigned i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TBitmap Drawn(int width, int height, const std::function<TAlphaColor(int, int)>& pixel) {
  TBitmap bmp(width, height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bmp.SetPixel(x, y, pixel(x, y));
  return bmp;
}

TEST(RowImage, ReadsBackEveryPixelStoringEachDistinctRowOnce) {
  struct Case {
    const char* name;
    TBitmap image;
    // Rows with nothing in them are not counted, which makes it 0 for the blank image. A pixel
    // with colour but no alpha does count as content.
    std::size_t distinctRows;
  };
  const std::vector<Case> cases = {
      {"one opaque pixel", TBitmap(1, 1, 0xFF102030), 1},
      {"transparent with colour, kept", TBitmap(1, 1, 0x00FF8040), 1},
      {"nothing drawn", TBitmap(5, 4, 0), 0},
      {"a run in the middle of each row",
       Drawn(9, 3, [](int x, int y) { return x > 2 && x < 6 ? 0x80000000U + y : 0; }), 3},
      {"a row equal to one far above, not next to it",
       Drawn(6, 7, [](int x, int y) { return y == 1 || y == 5 ? 0xFF000000U + x
                                             : y == 3         ? 0x01U
                                                              : 0; }), 2},
      {"every row full and distinct", Drawn(4, 4, [](int x, int y) { return 0xFF000000U + (y * 4) + x + 1; }), 4},
      {"first and last pixels only", Drawn(8, 2, [](int x, int) { return x == 0 || x == 7 ? 0xFFFFFFFFU : 0; }), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> file = FileOf(c.image);
    ASSERT_TRUE(IsRowImage(file.data(), file.size()));
    int w = 0;
    int h = 0;
    ASSERT_TRUE(ReadRowImageSize(file.data(), file.size(), w, h, nullptr));
    EXPECT_EQ(w, c.image.Width());
    EXPECT_EQ(h, c.image.Height());
    // Starts with a size that none of the cases has, so the decoder must replace it.
    TBitmap back(2, 2);
    std::string error;
    ASSERT_TRUE(DecodeRowImage(file.data(), file.size(), back, &error)) << error;
    ASSERT_EQ(back.Width(), c.image.Width());
    ASSERT_EQ(back.Height(), c.image.Height());
    for (int y = 0; y < back.Height(); ++y)
      for (int x = 0; x < back.Width(); ++x) ASSERT_EQ(back.Pixel(x, y), c.image.Pixel(x, y)) << x << "," << y;
    // Held as one empty row and the distinct ones, unless that gains nothing.
    const auto w64 = static_cast<std::size_t>(w);
    const std::size_t whole = w64 * static_cast<std::size_t>(h);
    // Sharing pays only when the distinct rows and the one empty row are fewer than the image's
    // rows. The 6 x 7 case has 2 distinct rows, and 3 < 7, so it holds 3 * 6 = 18 pixels instead
    // of 42. The 9 x 3 case has 3, and 4 is not below 3, so all 27 are held.
    EXPECT_EQ(back.StoredPixels(), back.SharesEmptyRows() ? (c.distinctRows + 1) * w64 : whole);
    EXPECT_EQ(back.SharesEmptyRows(), c.distinctRows + 1 < static_cast<std::size_t>(h));
  }
}

// A small valid image to damage: 5 x 4, rows 0 and 2 alike, row 3 empty.
TBitmap Sample() {
  // Rows 0 and 2 draw columns 2 to 4 and row 1 draws columns 1 to 3, so each distinct row is one
  // run of three pixels.
  return Drawn(5, 4, [](int x, int y) {
    if (y == 3) return 0U;
    if (y == 1) return x >= 1 && x <= 3 ? 0xFF0000FFU : 0U;
    return x >= 2 ? 0xFF00FF00U + x : 0U;
  });
}

// Body offsets of Sample(): K at 0, the 4 row numbers at 4, the runs at 20.
constexpr std::size_t kRowNumbersAt = 4;
// After the count and the row numbers, 4 + 4 * 4 bytes. A run is its start followed by its length,
// four bytes each.
constexpr std::size_t kRunsAt = 20;

TEST(RowImage, DamagedDataIsRefusedWithAReason) {
  const TBitmap sample = Sample();
  const std::vector<std::uint8_t> body = RowImageBody(sample);
  // The sum is 60: the count, four row numbers, two runs of 8 bytes and six pixels. It guards the
  // offsets used below, which would hit other fields if the layout changed.
  ASSERT_EQ(body.size(), 4 + 16 + 16 + (4 * (3 + 3)));  // two distinct rows of three pixels each
  auto withBody = [&](const std::function<void(std::vector<std::uint8_t>&)>& change) {
    std::vector<std::uint8_t> b = body;
    change(b);
    return FileOf(5, 4, b);
  };
  // Changes a finished file, leaving the stream sound: the width is at 4, the height at 8 and the
  // body's length at 12.
  auto withHeader = [&](std::size_t at, std::uint32_t v) {
    std::vector<std::uint8_t> f = FileOf(sample);
    PutLittle32(f, at, v);
    return f;
  };
  const std::vector<std::uint8_t> good = FileOf(sample);
  std::vector<std::uint8_t> notZlib = good;
  notZlib[kRowImageHeaderBytes] = 0x00;  // a compression method of 0
  std::vector<std::uint8_t> pixelChanged = good;
  // The last four bytes are the check and the four before them the last pixel. Any pixel value is
  // valid, so only the check can reveal this change.
  pixelChanged[good.size() - 6] ^= 0x01U;  // in the last pixel, before the check
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  };
  // The run cases work on a width of 5. Start 3 with length 3 ends at 6, one too far. A length of
  // 0xFFFFFFFF added to a start of 1 or 2 wraps in 32 bits to 0 or 1, which would look as if it
  // fitted.
  const std::vector<Case> cases = {
      {"no data", {}},
      {"another signature", {'U', 'I', 'R', '9', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"a PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
      {"header cut short", {good.begin(), good.begin() + 12}},
      {"width 0", withHeader(4, 0)},
      {"height 0", withHeader(8, 0)},
      {"too wide", withHeader(4, 16385)},
      {"body longer than the stream can give", withHeader(12, 0x7FFFFFF0)},
      {"body said one byte longer", withHeader(12, static_cast<std::uint32_t>(body.size() + 1))},
      {"body said one byte shorter", withHeader(12, static_cast<std::uint32_t>(body.size() - 1))},
      {"stream not zlib", notZlib},
      {"a pixel changed after writing", pixelChanged},
      {"a byte after the stream", trailing},
      {"more distinct rows than rows", withBody([](auto& b) { PutLittle32(b, 0, 5); })},
      {"one distinct row more than stored", withBody([](auto& b) { PutLittle32(b, 0, 3); })},
      {"a row number with no row", withBody([](auto& b) { PutLittle32(b, kRowNumbersAt + 8, 3); })},
      {"a run of no pixels", withBody([](auto& b) { PutLittle32(b, kRunsAt + 4, 0); })},
      {"a run past the row's end", withBody([](auto& b) { PutLittle32(b, kRunsAt, 3); })},
      {"a run starting past the row", withBody([](auto& b) { PutLittle32(b, kRunsAt, 0xFFFFFFF0U); })},
      {"a run too long to add up", withBody([](auto& b) { PutLittle32(b, kRunsAt + 4, 0xFFFFFFFFU); })},
      {"a pixel more than the runs hold", withBody([](auto& b) {
         b.insert(b.end(), {1, 2, 3, 4});
       })},
      {"a pixel less", withBody([](auto& b) { b.resize(b.size() - 4); })},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t>& data = c.data;
    SCOPED_TRACE(c.name);
    // Filled beforehand, so finding it empty shows that the failed decode cleared it.
    TBitmap out(3, 3, 0xFF000000);
    std::string error;
    EXPECT_FALSE(DecodeRowImage(data.data(), data.size(), out, &error));
    EXPECT_NE(error.find("not a readable row image"), std::string::npos) << error;
    EXPECT_TRUE(out.IsEmpty());
  }
  // Cut anywhere, it is refused.
  for (std::size_t n = 0; n < good.size(); ++n) {
    TBitmap out;
    EXPECT_FALSE(DecodeRowImage(good.data(), n, out, nullptr)) << "cut at " << n;
    EXPECT_TRUE(out.IsEmpty());
  }
  TBitmap out;
  // Shows that the cuts were refused for being cut, as the whole file still decodes.
  EXPECT_TRUE(DecodeRowImage(good.data(), good.size(), out, nullptr));
  EXPECT_FALSE(DecodeRowImage(nullptr, 0, out, nullptr));
}

// A bitmap's versions may be stored either way; a row image is read for its
// size at load and decoded when first drawn, and a damaged one fails then
// with its reason.
TEST(RowImage, VersionsOfEitherFormLoadAndDecodeWhenDrawn) {
  const std::vector<std::uint8_t> png = EncodePng(TBitmap(3, 2, 0xFF000001));
  const std::vector<std::uint8_t> rows = FileOf(Sample());
  std::vector<std::uint8_t> damaged = rows;
  // Takes off the check and the last two bytes before it. The header stays whole, so the size can
  // be read at load and the damage shows only on decoding.
  damaged.resize(damaged.size() - 6);
  // The entries point into the vectors, which must stay alive and unchanged for as long as a
  // version may still be decoded.
  const LinkedResource table[] = {
      {"v.png@1.0x", png.data(), png.size()},
      {"v.png@2.0x", rows.data(), rows.size()},
      {"v.png@3.0x", damaged.data(), damaged.size()},
  };
  LinkedResources resources(table);
  TMultiResBitmap out;
  std::string error;
  ASSERT_TRUE(LoadMultiResBitmap(resources, "v.png", out, &error)) << error;
  ASSERT_EQ(out.Scales(), (std::vector<float>{1.0F, 2.0F, 3.0F}));
  EXPECT_EQ(out.Version(2.0F)->Width(), 5);
  EXPECT_EQ(out.Version(2.0F)->Height(), 4);
  // Must come before the first call of Bitmap(), which decodes; reading the size above has not
  // done so.
  EXPECT_FALSE(out.Version(2.0F)->Decoded());
  // Row 2, column 4 is 0xFF00FF04, from a row stored once for rows 0 and 2.
  EXPECT_EQ(out.Version(2.0F)->Bitmap().Pixel(4, 2), Sample().Pixel(4, 2));
  EXPECT_EQ(out.Version(1.0F)->Bitmap().Pixel(2, 1), 0xFF000001U);
  EXPECT_TRUE(out.Version(3.0F)->Bitmap().IsEmpty());
  // Asked after Bitmap(), since the reason is known only once decoding has been tried.
  EXPECT_NE(out.Version(3.0F)->DecodeError().find("row image"), std::string::npos);
  // A header that cannot be one fails the load, naming the resource.
  std::vector<std::uint8_t> wide = rows;
  // The top byte of the width, which turns 5 into 0x7F000005.
  wide[7] = 0x7F;
  const LinkedResource bad[] = {{"w.png@1.0x", wide.data(), wide.size()}};
  LinkedResources badResources(bad);
  EXPECT_FALSE(LoadMultiResBitmap(badResources, "w.png", out, &error));
  EXPECT_NE(error.find("w.png@1.0x"), std::string::npos) << error;
}

}  // namespace
