/*
 * Turns drawing calls in units into pixel writes on the target bitmap. A call adds the current
 * offset, applies the scale, cuts the result to the clip and then fills or blends row by row.
 * Offset and clip form one state that Save and Restore stack; the clip is kept in absolute device
 * pixels and, between restores, can only shrink, which keeps the row writes inside the target.
 * Text is laid out by the engine set through SetTextEngine, by way of the line cache if one is
 * installed, and then blended glyph by glyph.
 */
#include "ui/graphics/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "ui/core/saturate.h"
#include "ui/graphics/pixels.h"
#include "ui/graphics/textcache.h"

namespace ui {

namespace {
// Shared by every canvas and not owned here; while it is null, FillText draws nothing and returns
// 0.
ITextEngine* g_textEngine = nullptr;

// Interpolates four straight-alpha pixels weighted by their alpha, so that
// transparent neighbours do not darken the edges of an image.
TAlphaColor Bilinear(TAlphaColor p00, TAlphaColor p10, TAlphaColor p01, TAlphaColor p11, float ax, float ay) {
  // Four equal pixels interpolate to themselves (a transparent one to
  // nothing), whatever the weights: the inside of a stretched fill.
  if (p00 == p10 && p00 == p01 && p00 == p11) return (p00 >> 24) == 0 ? 0 : p00;
  // The weights add up to 1, so the sum of weighted alphas below is the result's alpha.
  const float w[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
  const TAlphaColor p[4] = {p00, p10, p01, p11};
  float a = 0;
  float r = 0;
  float g = 0;
  float b = 0;
  for (int i = 0; i < 4; ++i) {
    const float pa = static_cast<float>(p[i] >> 24) * w[i];
    a += pa;
    // Colours are summed times their alpha and divided by the total later. Halfway between opaque
    // red and a transparent pixel, a is 127.5 and r is 255 * 127.5, so red stays 255 and only the
    // alpha halves.
    r += static_cast<float>((p[i] >> 16) & 0xFF) * pa;
    g += static_cast<float>((p[i] >> 8) & 0xFF) * pa;
    b += static_cast<float>(p[i] & 0xFF) * pa;
  }
  // All the weight fell on transparent pixels; dividing by a below would fail.
  if (a <= 0) return 0;
  auto ch = [a](float v) { return static_cast<TAlphaColor>(std::clamp(RoundToInt(v / a), 0, 255)); };
  const auto alpha = static_cast<TAlphaColor>(std::clamp(RoundToInt(a), 0, 255));
  return (alpha << 24) | (ch(r) << 16) | (ch(g) << 8) | ch(b);
}
// Whether every row of `s` in `src` holds the same pixels.
bool SourceRowsAlike(const TBitmap& src, const TRect& s) {
  // Needs a non-empty `s`, as does SourceColumnsAlike; Blit returns before calling them otherwise.
  const std::uint32_t* first = src.Row(s.Top) + s.Left;
  for (int y = s.Top + 1; y < s.Bottom; ++y) {
    if (!std::equal(first, first + s.Width(), src.Row(y) + s.Left)) return false;
  }
  return true;
}

// Whether every row of `s` in `src` is one colour.
bool SourceColumnsAlike(const TBitmap& src, const TRect& s) {
  for (int y = s.Top; y < s.Bottom; ++y) {
    const std::uint32_t* row = src.Row(y) + s.Left;
    if (std::find_if(row + 1, row + s.Width(), [&](std::uint32_t p) { return p != row[0]; }) != row + s.Width()) {
      return false;
    }
  }
  return true;
}
}  // namespace

void SetTextEngine(ITextEngine* engine) {
  // Cached lines were laid out by the engine being replaced and would otherwise still be drawn.
  // Setting the same engine again keeps them.
  if (TTextLineCache* lines = InstalledTextLineCache(); lines != nullptr && engine != g_textEngine) lines->Clear();
  g_textEngine = engine;
}
ITextEngine* GetTextEngine() { return g_textEngine; }

TCanvas::TCanvas(TBitmap& target, float scale, TPoint origin) : target_(target), scale_(scale), origin_(origin) {
  // The clip starts as the target's own area: a band 50 pixels high with origin (0, 100) accepts
  // rows 100 to 149. At() and RowAt() subtract the origin again to find the bitmap row.
  state_.clip = {origin.X, origin.Y, origin.X + target.Width(), origin.Y + target.Height()};
}

void TCanvas::Save() { saved_.push_back(state_); }

void TCanvas::Restore() {
  // A Restore without a matching Save leaves the state as it is.
  if (saved_.empty()) return;
  state_ = saved_.back();
  saved_.pop_back();
}

// A depth at or above the current one changes nothing.
void TCanvas::RestoreTo(std::size_t depth) {
  while (saved_.size() > depth) Restore();
}

// The offset adds up in units and is scaled only when something is drawn, so nested moves gather
// no rounding error from pixels.
void TCanvas::Translate(float dx, float dy) {
  state_.dx += dx;
  state_.dy += dy;
}

TRect TCanvas::Device(const TRectF& r) const { return ToDevice(r.Offset(state_.dx, state_.dy), scale_); }

void TCanvas::IntersectClip(const TRectF& r) { state_.clip = state_.clip.Intersect(Device(r)); }

void TCanvas::IntersectClipDevice(const TRect& r) { state_.clip = state_.clip.Intersect(r); }

// The way back from Device(): pixels to units first, then the offset is taken off.
TRectF TCanvas::ClipRect() const { return ToUnits(state_.clip, scale_).Offset(-state_.dx, -state_.dy); }

void TCanvas::Record(TDrawRecord::Kind kind, const TRect& rect, TAlphaColor color) const {
  // The rectangle is stored uncut beside the clip. Callers record before they test for emptiness,
  // so a shape that is clipped away entirely still leaves a record.
  if (records_ != nullptr) records_->push_back({kind, rect, state_.clip, color, {}, {}});
}

void TCanvas::RecordText(TDrawRecord::Kind kind, const TRect& rect, const TRect& clip, TAlphaColor color,
                         const std::string& text, const TFont& font) const {
  if (records_ != nullptr) records_->push_back({kind, rect, clip, color, text, font});
}

void TCanvas::Clear(TAlphaColor c) {
  Record(TDrawRecord::Kind::Clear, state_.clip, c);
  // Without blending, so a translucent or transparent colour replaces what was there.
  PaintRows(state_.clip, c, false);
}

void TCanvas::PaintRows(const TRect& area, TAlphaColor c, bool blend) {
  const int n = area.Width();
  // A transparent colour changes nothing when blended, but must still be written when it replaces
  // pixels.
  if (area.IsEmpty() || (blend && (c >> 24) == 0)) return;
  // An opaque colour covers what lies below, so it takes the faster fill path even when blending
  // is asked for.
  if (blend && (c >> 24) != 0xFF) {
    for (int y = area.Top; y < area.Bottom; ++y) pixels::BlendRow(At(area.Left, y), n, c);
    return;
  }
  // The first row is filled, the others are copies of it: a copy of a row
  // that sits in the cache runs at the speed of the library's block copy.
  const std::uint32_t* first = At(area.Left, area.Top);
  pixels::FillRow(At(area.Left, area.Top), static_cast<std::size_t>(n), c);
  const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(std::uint32_t);
  for (int y = area.Top + 1; y < area.Bottom; ++y) std::memcpy(At(area.Left, y), first, bytes);
}

void TCanvas::FillRect(const TRectF& r, TAlphaColor c) {
  const TRect d = Device(r);
  Record(TDrawRecord::Kind::Fill, d, c);
  PaintRows(d.Intersect(state_.clip), c);
}

void TCanvas::DrawFrame(const TRectF& r, float thickness, TAlphaColor c) {
  const TRect d = Device(r);
  Record(TDrawRecord::Kind::Frame, d, c);
  const int t = std::max(1, RoundToInt(SaturateDevice(thickness * scale_)));
  // The side bars run only between the top and bottom ones, so that a translucent colour is not
  // blended twice in the corners: in a 10 x 10 frame with t = 2 the top takes rows 0 and 1, the
  // bottom rows 8 and 9, the sides rows 2 to 7.
  const TRect parts[] = {{d.Left, d.Top, d.Right, std::min(d.Bottom, d.Top + t)},
                         {d.Left, std::max(d.Top, d.Bottom - t), d.Right, d.Bottom},
                         {d.Left, d.Top + t, std::min(d.Right, d.Left + t), d.Bottom - t},
                         {std::max(d.Left, d.Right - t), d.Top + t, d.Right, d.Bottom - t}};
  for (const TRect& part : parts) PaintRows(part.Intersect(state_.clip), c);
}

void TCanvas::FillTriangle(TPointF a, TPointF b, TPointF c, TAlphaColor color) {
  // Corners are scaled but not rounded, so that the edges keep their position within a pixel.
  auto dev = [this](TPointF p) {
    return TPointF{SaturateDevice((p.X + state_.dx) * scale_), SaturateDevice((p.Y + state_.dy) * scale_)};
  };
  a = dev(a);
  b = dev(b);
  c = dev(c);
  TRect box{FloorToInt(std::min({a.X, b.X, c.X})), FloorToInt(std::min({a.Y, b.Y, c.Y})),
            CeilToInt(std::max({a.X, b.X, c.X})), CeilToInt(std::max({a.Y, b.Y, c.Y}))};
  Record(TDrawRecord::Kind::Triangle, box, color);
  box = box.Intersect(state_.clip);
  // Twice the signed area of the triangle p, q, (x, y): its sign tells on which side of the line
  // the point lies, and 0 means on it.
  auto edge = [](TPointF p, TPointF q, float x, float y) { return (q.X - p.X) * (y - p.Y) - (q.Y - p.Y) * (x - p.X); };
  const float area = edge(a, b, c.X, c.Y);
  // The corners lie on one line: there is nothing to fill, and the weights below divide by this.
  if (area == 0) return;
  // 4x4 samples per pixel give smooth edges without a rasteriser library.
  for (int y = box.Top; y < box.Bottom; ++y) {
    const PixelRow row = RowAt(y);
    for (int x = box.Left; x < box.Right; ++x) {
      unsigned inside = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const float px = static_cast<float>(x) + (static_cast<float>(sx) + 0.5F) / 4;
          const float py = static_cast<float>(y) + (static_cast<float>(sy) + 0.5F) / 4;
          // Dividing by the signed area makes all three weights non-negative inside the triangle
          // whichever way round its corners are given.
          const float w0 = edge(b, c, px, py) / area;
          const float w1 = edge(c, a, px, py) / area;
          const float w2 = edge(a, b, px, py) / area;
          if (w0 >= 0 && w1 >= 0 && w2 >= 0) ++inside;
        }
      }
      // The share of samples hit becomes the coverage: all 16 give 255, 8 give 127.
      if (inside != 0) row[x] = BlendOver(row[x], color, inside * 255 / 16);
    }
  }
}

TPoint TCanvas::DeviceOrigin() const {
  return {RoundToInt(SaturateDevice(state_.dx * scale_)), RoundToInt(SaturateDevice(state_.dy * scale_))};
}

TRect TCanvas::DeviceLocal(const TRectF& r) const {
  const TPoint o = DeviceOrigin();
  // Rounding happens once, in Device(), and the drawing calls add the same origin back. With
  // offset 10.4 and scale 1, a left edge at 0.3 is device pixel 11 and local pixel 1, and 10 + 1
  // is 11 again; rounding 0.3 by itself would land on 10.
  return Device(r).Offset(-o.X, -o.Y);
}

void TCanvas::DrawBitmap(const TBitmap& src, const TRect& srcRect, const TRectF& dst) {
  Blit(src, srcRect, Device(dst));
}

void TCanvas::DrawBitmapDevice(const TBitmap& src, const TRect& srcRect, const TRect& dstDevice) {
  // The origin is read at the time of drawing, so rectangles from DeviceLocal() fit only while the
  // offset is the one they were made under.
  const TPoint o = DeviceOrigin();
  Blit(src, srcRect, dstDevice.Offset(o.X, o.Y));
}

void TCanvas::DrawSlices(const TBitmap& src, const std::vector<TSlicePair>& slices) {
  const TPoint o = DeviceOrigin();
  for (const TSlicePair& p : slices) Blit(src, p.src, p.dst.Offset(o.X, o.Y));
}

void TCanvas::Blit(const TBitmap& src, const TRect& srcRect, const TRect& d) {
  Record(TDrawRecord::Kind::Bitmap, d, 0);
  const TRect s = srcRect.Intersect({0, 0, src.Width(), src.Height()});
  const TRect visible = d.Intersect(state_.clip);
  // The steps below divide by the size of `d` and read the first pixel of `s`, so neither may be
  // empty.
  if (s.IsEmpty() || d.IsEmpty() || visible.IsEmpty()) return;
  const int n = visible.Width();
  if (s.Width() == d.Width() && s.Height() == d.Height()) {
    // Skips the source columns that the clip hides: with d.Left 10, visible.Left 13 and s.Left 4,
    // copying starts at source column 7.
    const int sx = s.Left + (visible.Left - d.Left);
    for (int y = visible.Top; y < visible.Bottom; ++y) {
      pixels::BlendRow(At(visible.Left, y), src.Row(s.Top + (y - d.Top)) + sx, n);
    }
    return;
  }
  // The pieces of a nine-slice cut are mostly stretched along rows or
  // columns that are alike (the edges) or cut from one colour (the middle):
  // then every row interpolates to the same line, or each row to one colour.
  const bool rowsAlike = SourceRowsAlike(src, s);
  const bool columnsAlike = SourceColumnsAlike(src, s);
  if (rowsAlike && columnsAlike) {
    // One colour stretched: a plain fill or blend.
    PaintRows(visible, src.Row(s.Top)[s.Left]);
    return;
  }
  // Bilinear, clamped to the source rectangle so that neighbouring images in
  // a shared bitmap never bleed in. The source columns and weights of each
  // column are the same on every row: worked out once.
  const float sx = static_cast<float>(s.Width()) / static_cast<float>(d.Width());
  const float sy = static_cast<float>(s.Height()) / static_cast<float>(d.Height());
  struct Column {
    int x0;
    int x1;
    float ax;
  };
  std::vector<Column> columns(static_cast<std::size_t>(n));
  // Maps pixel centres to pixel centres. For 2 source pixels over 4, the positions are -0.25,
  // 0.25, 0.75 and 1.25, clamped to 0, 0.25, 0.75 and 1. Counting from d.Left and not visible.Left
  // makes a clipped draw give the same pixels as a whole one.
  for (int i = 0; i < n; ++i) {
    const int x = visible.Left + i;
    const float fx =
        std::clamp((static_cast<float>(x - d.Left) + 0.5F) * sx - 0.5F, 0.0F, static_cast<float>(s.Width() - 1));
    const int x0 = static_cast<int>(fx);
    columns[static_cast<std::size_t>(i)] = {s.Left + x0, s.Left + std::min(x0 + 1, s.Width() - 1),
                                            fx - static_cast<float>(x0)};
  }
  // The same mapping for rows. `src` is const, so Row() reads shared empty rows where they are and
  // both pointers stay valid.
  auto sourceRows = [&](int y, float& ay) {
    const float fy =
        std::clamp((static_cast<float>(y - d.Top) + 0.5F) * sy - 0.5F, 0.0F, static_cast<float>(s.Height() - 1));
    const int y0 = static_cast<int>(fy);
    ay = fy - static_cast<float>(y0);
    return std::pair{src.Row(s.Top + y0), src.Row(s.Top + std::min(y0 + 1, s.Height() - 1))};
  };
  std::vector<std::uint32_t> line(static_cast<std::size_t>(n));
  auto interpolate = [&](const std::uint32_t* r0, const std::uint32_t* r1, float ay) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const Column& c = columns[i];
      line[i] = Bilinear(r0[c.x0], r0[c.x1], r1[c.x0], r1[c.x1], c.ax, ay);
    }
  };
  // Alike rows make the vertical weight irrelevant: one line is worked out here and blended on
  // each row below.
  if (rowsAlike && !columnsAlike) {
    const std::uint32_t* r0 = src.Row(s.Top);
    interpolate(r0, r0, 0);
  }
  for (int y = visible.Top; y < visible.Bottom; ++y) {
    std::uint32_t* row = At(visible.Left, y);
    if (columnsAlike) {
      float ay = 0;
      const auto [r0, r1] = sourceRows(y, ay);
      // Each source row is one colour, so only the vertical weight counts and a single
      // interpolated colour serves the whole row.
      pixels::BlendRow(row, n, Bilinear(r0[s.Left], r0[s.Left], r1[s.Left], r1[s.Left], 0, ay));
      continue;
    }
    if (!rowsAlike) {
      float ay = 0;
      const auto [r0, r1] = sourceRows(y, ay);
      interpolate(r0, r1, ay);
    }
    pixels::BlendRow(row, line.data(), n);
  }
}

// Takes the clip as an argument because text may be cut to its box as well. The clip must lie
// inside the target, which holds for one cut from state_.clip.
void TCanvas::BlendMask(const TAlphaMask& mask, int x, int y, TAlphaColor color, const TRect& clip) {
  const TRect area = TRect{x, y, x + mask.width, y + mask.height}.Intersect(clip);
  if (area.IsEmpty()) return;
  for (int py = area.Top; py < area.Bottom; ++py) {
    // Starts at the first visible mask pixel: a mask at x = 10 under a clip from 12 begins with
    // its column 2.
    const std::uint8_t* cov = mask.coverage.data() + static_cast<std::size_t>(py - y) * mask.width + (area.Left - x);
    pixels::BlendRow(At(area.Left, py), cov, area.Width(), color);
  }
}

float TCanvas::FillText(const TRectF& r, const std::string& text, const TFont& font, TAlphaColor color, TTextAlign horz,
                        TTextAlign vert, bool clipToRect) {
  ITextEngine* engine = GetTextEngine();
  if (engine == nullptr || text.empty()) return 0;
  TTextLineCache* lines = InstalledTextLineCache();
  // The shared pointer keeps the line alive until drawing ends. Its measures are device pixels for
  // this scale.
  const std::shared_ptr<const TTextLine> laidOut =
      lines != nullptr ? lines->Layout(*engine, text, font, scale_)
                       : std::make_shared<const TTextLine>(engine->Layout(text, font, scale_));
  const TTextLine& line = *laidOut;
  const TRect box = Device(r);
  // Text larger than its box hangs over: size 15 centred in 0..10 gives -2.5, rounded down to -3.
  auto place = [](TTextAlign a, int start, int end, int size) {
    switch (a) {
      case TTextAlign::Leading: return start;
      // Halves round towards the start, also for text larger than its box.
      case TTextAlign::Center: return start + FloorToInt(((end - start) - size) / 2.0);
      case TTextAlign::Trailing: return end - size;
    }
    return start;
  };
  const int x = place(horz, box.Left, box.Right, line.width);
  const int y = place(vert, box.Top, box.Bottom, line.height);
  const TRect clip = clipToRect ? box.Intersect(state_.clip) : state_.clip;
  RecordText(TDrawRecord::Kind::Text, {x, y, x + line.width, y + line.height}, clip, color, text, font);
  for (const TPlacedGlyph& g : line.glyphs) {
    // Glyph positions count from the line's top left corner; a glyph without a mask draws nothing.
    if (g.mask) BlendMask(*g.mask, x + g.x, y + g.y, color, clip);
  }
  auto bar = [&](TDrawRecord::Kind kind, const TTextDecoration& d) {
    if (d.thickness <= 0) return;
    const TRect rect{x, y + d.offset, x + line.width, y + d.offset + d.thickness};
    RecordText(kind, rect, clip, color, text, font);
    // Painted after the glyphs, so the bar lies over them, and across the line's full width,
    // spaces included.
    PaintRows(rect.Intersect(clip), color);
  };
  if ((font.Style & static_cast<unsigned>(TFontStyle::Underline)) != 0)
    bar(TDrawRecord::Kind::Underline, line.underline);
  if ((font.Style & static_cast<unsigned>(TFontStyle::StrikeOut)) != 0)
    bar(TDrawRecord::Kind::StrikeOut, line.strikeOut);
  // The full width, even if clipped: 30 pixels at scale 1.5 return 20 units.
  return static_cast<float>(line.width) / scale_;
}

}  // namespace ui
