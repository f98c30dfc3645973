// icongen: draws the program's main icon and writes it as a .ico file, plus a
// contact sheet of every image for people to look at.
//
//   icongen ICON.ico SHEET.png
//
// The art is a small window with an open drop-down on a blue rounded tile.
// Each size has its own pixel layout so that small images stay crisp. The
// icon holds 11 images: 64, 48, 32, 24, 16 pixels at 8 bits per pixel
// (palette, hard edges), then 256 (PNG), 64, 48, 32, 24, 16 at 32 bits per
// pixel with alpha. The output depends on nothing but this code.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Weverything"
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_write.h>
#ifdef __clang__
#pragma clang diagnostic pop
#else
#pragma GCC diagnostic pop
#endif

#include "tools/skingen/compactpng.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb kTile{0x3B, 0x5B, 0xDB};
constexpr Rgb kShadow{0x27, 0x3F, 0xA6};
constexpr Rgb kTitle{0x1B, 0x23, 0x40};
constexpr Rgb kWindow{0xFF, 0xFF, 0xFF};
constexpr Rgb kBorder{0xAE, 0xB8, 0xD4};
constexpr Rgb kField{0xD5, 0xDC, 0xEE};
constexpr Rgb kArrow = kTile;
constexpr Rgb kRow{0xFF, 0x92, 0x2B};
constexpr Rgb kRowText{0xFF, 0xFF, 0xFF};
constexpr Rgb kText{0xC3, 0xCA, 0xDC};

struct Box {
  int l, t, r, b;
  [[nodiscard]] bool Empty() const { return r <= l || b <= t; }
};

// Where everything goes at one size, in whole pixels.
struct Layout {
  int size;
  Box tile;
  int tileRadius;
  Box window;
  int windowRadius;
  int title;   // height of the title bar
  int shadow;  // offset of the window's shadow on the tile
  Box field;   // the closed combo box
  int border;  // its frame; 0: a filled field
  int arrowX, arrowY, arrowW;
  Box row;      // the highlighted row of the open list
  Box rowText;  // a line of text on it
  Box text1;    // lines of text of the other rows
  Box text2;
};

// Hand-placed layouts for the small sizes; the large ones scale the 64 one.
constexpr Layout k16{
    16,           {0, 0, 16, 16},  3,           {2, 2, 14, 14}, 0, 2, 1, {3, 5, 13, 8}, 0, 9, 6, 3, {3, 9, 13, 11},
    {0, 0, 0, 0}, {4, 12, 10, 13}, {0, 0, 0, 0}};
constexpr Layout k24{
    24,           {1, 1, 23, 23},  4,           {4, 4, 20, 20}, 1, 3, 1, {5, 8, 19, 13}, 1, 13, 9, 5, {5, 14, 19, 16},
    {0, 0, 0, 0}, {7, 17, 14, 18}, {0, 0, 0, 0}};
constexpr Layout k32{32,
                     {1, 1, 31, 31},
                     6,
                     {5, 5, 27, 27},
                     2,
                     4,
                     1,
                     {7, 12, 25, 17},
                     1,
                     18,
                     13,
                     5,
                     {7, 19, 25, 22},
                     {9, 20, 17, 21},
                     {9, 23, 19, 24},
                     {0, 0, 0, 0}};
constexpr Layout k64{64,
                     {2, 2, 62, 62},
                     12,
                     {9, 10, 55, 54},
                     3,
                     8,
                     2,
                     {14, 23, 50, 33},
                     2,
                     38,
                     26,
                     7,
                     {14, 36, 50, 43},
                     {18, 38, 34, 41},
                     {18, 46, 40, 48},
                     {18, 50, 32, 52}};

int Scale(int v, int size) { return static_cast<int>(std::lround(static_cast<double>(v) * size / 64.0)); }

Box Scale(const Box& b, int size) { return {Scale(b.l, size), Scale(b.t, size), Scale(b.r, size), Scale(b.b, size)}; }

Layout LayoutFor(int size) {
  switch (size) {
    case 16: return k16;
    case 24: return k24;
    case 32: return k32;
    case 64: return k64;
    default: break;
  }
  Layout l = k64;
  l.size = size;
  l.tile = Scale(k64.tile, size);
  l.tileRadius = Scale(k64.tileRadius, size);
  l.window = Scale(k64.window, size);
  l.windowRadius = Scale(k64.windowRadius, size);
  l.title = Scale(k64.title, size);
  l.shadow = Scale(k64.shadow, size);
  l.field = Scale(k64.field, size);
  l.border = std::max(1, Scale(k64.border, size));
  l.arrowX = Scale(k64.arrowX, size);
  l.arrowY = Scale(k64.arrowY, size);
  l.arrowW = Scale(k64.arrowW, size) | 1;  // odd, so that the tip is one pixel
  l.row = Scale(k64.row, size);
  l.rowText = Scale(k64.rowText, size);
  l.text1 = Scale(k64.text1, size);
  l.text2 = Scale(k64.text2, size);
  return l;
}

// An RGBA image with straight alpha, drawn with coverage from 8 x 8 samples
// a pixel. With hard edges (the palette images) a pixel is in or out.
class Image {
 public:
  Image(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h * 4, 0) {}
  [[nodiscard]] int Width() const { return w_; }
  [[nodiscard]] int Height() const { return h_; }
  [[nodiscard]] const Bytes& Pixels() const { return px_; }
  [[nodiscard]] const std::uint8_t* At(int x, int y) const { return &px_[(static_cast<std::size_t>(y) * w_ + x) * 4]; }
  std::uint8_t* At(int x, int y) { return &px_[(static_cast<std::size_t>(y) * w_ + x) * 4]; }

  // Blends a colour over a pixel with a coverage of 0..1.
  void Blend(int x, int y, Rgb c, double cover) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || cover <= 0) return;
    std::uint8_t* p = At(x, y);
    const double da = p[3] / 255.0;
    const double a = cover + da * (1 - cover);
    const auto mix = [&](std::uint8_t dst, std::uint8_t src) {
      return static_cast<std::uint8_t>(std::lround((src * cover + dst * da * (1 - cover)) / a));
    };
    p[0] = mix(p[0], c.r);
    p[1] = mix(p[1], c.g);
    p[2] = mix(p[2], c.b);
    p[3] = static_cast<std::uint8_t>(std::lround(a * 255));
  }

  void Fill(const Box& b, Rgb c) {
    for (int y = b.t; y < b.b; ++y) {
      for (int x = b.l; x < b.r; ++x) Blend(x, y, c, 1.0);
    }
  }

  template <class Inside>
  void FillShape(const Box& bounds, Rgb c, bool hard, Inside inside) {
    constexpr int n = 8;
    for (int y = bounds.t; y < bounds.b; ++y) {
      for (int x = bounds.l; x < bounds.r; ++x) {
        int in = 0;
        for (int sy = 0; sy < n; ++sy) {
          for (int sx = 0; sx < n; ++sx) {
            if (inside(x + (sx + 0.5) / n, y + (sy + 0.5) / n)) ++in;
          }
        }
        double cover = static_cast<double>(in) / (n * n);
        if (hard) cover = cover >= 0.5 ? 1.0 : 0.0;
        Blend(x, y, c, cover);
      }
    }
  }

  // A rectangle with rounded corners; `topOnly` keeps the bottom corners square.
  void RoundRect(const Box& b, int radius, Rgb c, bool hard, bool topOnly = false) {
    if (radius <= 0) {
      Fill(b, c);
      return;
    }
    const double r = radius;
    FillShape(b, c, hard, [&](double px, double py) {
      const double cx = std::clamp(px, b.l + r, b.r - r);
      const double cy = topOnly ? std::max(py, b.t + r) : std::clamp(py, b.t + r, b.b - r);
      const double dx = px - cx;
      const double dy = py - cy;
      return dx * dx + dy * dy <= r * r;
    });
  }

  // A downward arrow of odd width w: row i spans x + i .. x + w - i. Large
  // sizes get smooth edges, small ones whole-pixel steps.
  void Arrow(int x, int y, int w, Rgb c, bool smooth) {
    if (!smooth) {
      for (int i = 0; 2 * i < w; ++i) Fill({x + i, y + i, x + w - i, y + i + 1}, c);
      return;
    }
    const double half = w / 2.0;
    const double tipY = y + half;
    FillShape({x, y, x + w, y + (w + 1) / 2}, c, false,
              [&](double px, double py) { return py >= y && py <= tipY && std::abs(px - (x + half)) <= tipY - py; });
  }

 private:
  int w_, h_;
  Bytes px_;
};

Image Draw(int size, bool hard) {
  const Layout l = LayoutFor(size);
  Image img(size, size);
  img.RoundRect(l.tile, l.tileRadius, kTile, hard);
  if (l.shadow > 0) {
    const Box s{l.window.l + l.shadow, l.window.t + l.shadow, l.window.r + l.shadow, l.window.b + l.shadow};
    img.RoundRect(s, l.windowRadius, kShadow, hard);
  }
  img.RoundRect(l.window, l.windowRadius, kWindow, hard);
  img.RoundRect({l.window.l, l.window.t, l.window.r, l.window.t + l.title}, l.windowRadius, kTitle, hard, true);
  if (l.border > 0) {
    img.Fill(l.field, kBorder);
    img.Fill({l.field.l + l.border, l.field.t + l.border, l.field.r - l.border, l.field.b - l.border}, kWindow);
  } else {
    img.Fill(l.field, kField);
  }
  img.Arrow(l.arrowX, l.arrowY, l.arrowW, kArrow, size >= 48 && !hard);
  img.Fill(l.row, kRow);
  img.Fill(l.rowText, kRowText);
  img.Fill(l.text1, kText);
  img.Fill(l.text2, kText);
  return img;
}

// --- writing ------------------------------------------------------------------

void Put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

void PutInfoHeader(Bytes& out, int size, unsigned bits, std::uint32_t imageBytes) {
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(size));
  Put32(out, static_cast<std::uint32_t>(size * 2));  // colour rows, then mask rows
  Put16(out, 1);
  Put16(out, bits);
  Put32(out, 0);  // uncompressed
  Put32(out, imageBytes);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
}

// The 1-bit mask that marks transparent pixels, rows bottom up, 4-byte aligned.
void PutMask(Bytes& out, const Image& img) {
  const int stride = ((img.Width() + 31) / 32) * 4;
  Bytes row(static_cast<std::size_t>(stride));
  for (int y = img.Height() - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), std::uint8_t{0});
    for (int x = 0; x < img.Width(); ++x) {
      if (img.At(x, y)[3] == 0) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
}

int MaskBytes(int size) { return ((size + 31) / 32) * 4 * size; }

// 8 bits per pixel: a palette of the image's own colours (hard edges keep
// them few), black for transparent pixels.
Bytes EncodePalette(const Image& img) {
  std::map<std::uint32_t, std::uint8_t> index;
  std::vector<std::uint32_t> palette{0};
  index[0] = 0;
  const auto key = [](const std::uint8_t* p) {
    return p[3] == 0 ? 0U : (static_cast<std::uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
  };
  for (int y = 0; y < img.Height(); ++y) {
    for (int x = 0; x < img.Width(); ++x) {
      const std::uint8_t* p = img.At(x, y);
      if (p[3] != 0 && p[3] != 255) throw std::logic_error("a palette image with partial alpha");
      const std::uint32_t k = key(p);
      if (index.emplace(k, static_cast<std::uint8_t>(palette.size())).second) {
        if (palette.size() == 256) throw std::logic_error("more than 256 colours");
        palette.push_back(k);
      }
    }
  }
  const int size = img.Width();
  const int stride = (size + 3) / 4 * 4;
  Bytes out;
  PutInfoHeader(out, size, 8, static_cast<std::uint32_t>(stride * size + MaskBytes(size)));
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t c = i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : 0;
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFF));
    out.push_back(0);
  }
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < stride; ++x) out.push_back(x < size ? index[key(img.At(x, y))] : 0);
  }
  PutMask(out, img);
  return out;
}

// 32 bits per pixel, BGRA with straight alpha, plus the mask for old readers.
Bytes EncodeTrueColour(const Image& img) {
  const int size = img.Width();
  Bytes out;
  PutInfoHeader(out, size, 32, static_cast<std::uint32_t>(size * size * 4 + MaskBytes(size)));
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      const std::uint8_t* p = img.At(x, y);
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  PutMask(out, img);
  return out;
}

Bytes EncodePng(const Image& img) {
  Bytes out;
  const auto sink = [](void* context, void* data, int size) {
    auto* bytes = static_cast<Bytes*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), p, p + size);
  };
  if (stbi_write_png_to_func(sink, &out, img.Width(), img.Height(), 4, img.Pixels().data(), img.Width() * 4) == 0) {
    throw std::runtime_error("cannot encode PNG");
  }
  return out;
}

struct Entry {
  int size;
  unsigned bits;
  Bytes data;
};

Bytes IconFile(const std::vector<Entry>& entries) {
  Bytes out;
  Put16(out, 0);
  Put16(out, 1);  // an icon
  Put16(out, static_cast<unsigned>(entries.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
  for (const Entry& e : entries) {
    out.push_back(static_cast<std::uint8_t>(e.size == 256 ? 0 : e.size));
    out.push_back(static_cast<std::uint8_t>(e.size == 256 ? 0 : e.size));
    out.push_back(0);  // colour count: 0 for 256 colours and more
    out.push_back(0);
    Put16(out, 1);
    Put16(out, e.bits);
    Put32(out, static_cast<std::uint32_t>(e.data.size()));
    Put32(out, offset);
    offset += static_cast<std::uint32_t>(e.data.size());
  }
  for (const Entry& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

// --- contact sheet ------------------------------------------------------------

void Paste(Image& sheet, const Image& img, int x0, int y0, int zoom) {
  for (int y = 0; y < img.Height() * zoom; ++y) {
    for (int x = 0; x < img.Width() * zoom; ++x) {
      const std::uint8_t* p = img.At(x / zoom, y / zoom);
      sheet.Blend(x0 + x, y0 + y, {p[0], p[1], p[2]}, p[3] / 255.0);
    }
  }
}

// Three bands: the 32-bit images on a light and on a dark ground, then the
// 8-bit ones, and the small sizes four times enlarged pixel for pixel (8-bit
// above, 32-bit below).
Image ContactSheet(const std::vector<Image>& palette, const std::vector<Image>& trueColour) {
  constexpr int kGap = 16;
  constexpr int kZoom = 4;
  constexpr int kBand = 256 + 2 * kGap;
  constexpr int kZoomBand = 2 * 32 * kZoom + 3 * kGap;
  const auto row = [&](const std::vector<Image>& v) {
    int w = kGap;
    for (const Image& i : v) w += i.Width() + kGap;
    return w;
  };
  const auto small = [](const std::vector<Image>& v) {
    std::vector<const Image*> out;
    for (const Image& i : v) {
      if (i.Width() <= 32) out.push_back(&i);
    }
    std::reverse(out.begin(), out.end());  // 16, 24, 32
    return out;
  };
  const int zoomX = row(palette) + kGap;
  const int width = std::max(row(trueColour), zoomX + (16 + 24 + 32) * kZoom + 3 * kGap);
  Image sheet(width, 2 * kBand + kZoomBand);
  const Rgb light{0xF3, 0xF4, 0xF7};
  sheet.Fill({0, 0, width, kBand}, light);
  sheet.Fill({0, kBand, width, 2 * kBand}, {0x23, 0x26, 0x2E});
  sheet.Fill({0, 2 * kBand, width, 2 * kBand + kZoomBand}, light);
  for (int band = 0; band < 2; ++band) {
    int x = kGap;
    for (const Image& i : trueColour) {
      Paste(sheet, i, x, band * kBand + (kBand - i.Height()) / 2, 1);
      x += i.Width() + kGap;
    }
  }
  const int top = 2 * kBand;
  int x = kGap;
  for (const Image& i : palette) {
    Paste(sheet, i, x, top + (kZoomBand - i.Height()) / 2, 1);
    x += i.Width() + kGap;
  }
  const std::vector<const Image*> zoomed[2] = {small(palette), small(trueColour)};
  for (int line = 0; line < 2; ++line) {
    x = zoomX + kGap;
    const int y = top + kGap + line * (32 * kZoom + kGap);
    for (const Image* i : zoomed[line]) {
      Paste(sheet, *i, x, y + (32 - i->Height()) * kZoom, kZoom);
      x += i->Width() * kZoom + kGap;
    }
  }
  return sheet;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  // With a folder, the true-colour images also go there as <size>.png, for
  // desktops that take an icon theme's PNGs rather than an .ico.
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: icongen ICON.ico SHEET.png [PNG-FOLDER]\n");
    return 2;
  }
  try {
    constexpr std::array<int, 5> kSmall{64, 48, 32, 24, 16};
    std::vector<Entry> entries;
    std::vector<Image> palette;
    std::vector<Image> trueColour;
    for (int size : kSmall) {
      palette.push_back(Draw(size, true));
      entries.push_back({size, 8, EncodePalette(palette.back())});
    }
    trueColour.push_back(Draw(256, false));
    // The largest image is built into the program as PNG: packed small.
    const Image& large = trueColour.back();
    Bytes largePng = skingen::EncodeCompactPng(large.Pixels(), large.Width(), large.Height());
    if (largePng.empty()) throw std::runtime_error("cannot encode PNG");
    entries.push_back({256, 32, std::move(largePng)});
    for (int size : kSmall) {
      trueColour.push_back(Draw(size, false));
      entries.push_back({size, 32, EncodeTrueColour(trueColour.back())});
    }
    WriteFile(argv[1], IconFile(entries));
    WriteFile(argv[2], EncodePng(ContactSheet(palette, trueColour)));
    if (argc == 4) {
      for (const Image& i : trueColour)
        WriteFile(std::string(argv[3]) + "/" + std::to_string(i.Width()) + ".png", EncodePng(i));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "icongen: %s\n", e.what());
    return 1;
  }
  return 0;
}
