// A software canvas that draws into a TBitmap. Coordinates are in
// device-independent units; the canvas maps them to device pixels with its
// scale, rounding each edge to the nearest pixel.
#pragma once

#include <string>
#include <vector>

#include "ui/graphics/bitmap.h"
#include "ui/graphics/nineslice.h"
#include "ui/graphics/text.h"

namespace ui {

// One draw call as a recording canvas saw it: what was drawn, where (device
// pixels, absolute in the target), the clip it was drawn under, its colour,
// and for text the string and font.
struct TDrawRecord {
  enum class Kind { Clear, Fill, Frame, Triangle, Bitmap, Text, Underline, StrikeOut };
  Kind kind = Kind::Fill;
  TRect rect;
  TRect clip;
  TAlphaColor color = 0;
  std::string text;
  TFont font;
};

class TCanvas {
 public:
  TCanvas(TBitmap& target, float scale) : TCanvas(target, scale, {0, 0}) {}
  // A canvas on a part of a larger surface: `target` holds the device pixels
  // from `origin` on (e.g. one band of a window), and everything is placed
  // exactly as on the whole surface.
  TCanvas(TBitmap& target, float scale, TPoint origin);

  float Scale() const { return scale_; }
  TBitmap& Target() { return target_; }

  // Saves and restores the offset and the clip.
  void Save();
  void Restore();
  // How many states are saved; RestoreTo(n) goes back to that many (after
  // an exception left some saved).
  std::size_t SaveDepth() const { return saved_.size(); }
  void RestoreTo(std::size_t depth);
  void Translate(float dx, float dy);
  void IntersectClip(const TRectF& r);
  // Clip to device pixels (the dirty region the backend repaints).
  void IntersectClipDevice(const TRect& r);
  TRect ClipDevice() const { return state_.clip; }
  // The current clip in units of the current offset.
  TRectF ClipRect() const;

  void Clear(TAlphaColor c);
  void FillRect(const TRectF& r, TAlphaColor c);
  // A frame of `thickness` units drawn inside `r`, at least one pixel wide.
  void DrawFrame(const TRectF& r, float thickness, TAlphaColor c);
  void FillTriangle(TPointF a, TPointF b, TPointF c, TAlphaColor color);
  // Draws `src` pixels `srcRect` stretched over `dst` (nearest neighbour when
  // the size matches, bilinear otherwise, never sampling outside srcRect).
  void DrawBitmap(const TBitmap& src, const TRect& srcRect, const TRectF& dst);
  // The same with the destination in device pixels relative to the current
  // offset's pixel origin (see DeviceLocal); sampling never leaves srcRect.
  void DrawBitmapDevice(const TBitmap& src, const TRect& srcRect, const TRect& dstDevice);
  // Draws the pieces of a nine-slice cut (destinations as for DrawBitmapDevice).
  void DrawSlices(const TBitmap& src, const std::vector<TSlicePair>& slices);
  // One line of text placed in `r` as aligned, never shrunk or wrapped, with
  // the font's underline and strike-out. Clipped to `r` unless `clipToRect`
  // is false (then only the canvas's clip applies). Returns the text's width
  // in units.
  float FillText(const TRectF& r, const std::string& text, const TFont& font, TAlphaColor color,
                 TTextAlign horz = TTextAlign::Leading, TTextAlign vert = TTextAlign::Center, bool clipToRect = true);

  // Every draw call is also appended here while set (see TRecordingCanvas).
  void SetRecorder(std::vector<TDrawRecord>* records) { records_ = records; }

  // Device pixels of a unit rectangle, absolute in the target bitmap.
  TRect Device(const TRectF& r) const;
  // The pixel that the current offset maps to.
  TPoint DeviceOrigin() const;
  // Device pixels of a unit rectangle relative to DeviceOrigin(). Its edges are
  // exactly those of Device(r), so images placed with it meet everything else
  // drawn in units without a seam.
  TRect DeviceLocal(const TRectF& r) const;

 private:
  struct State {
    float dx = 0;
    float dy = 0;
    TRect clip;
  };
  // One row of the target, indexed by absolute device x.
  struct PixelRow {
    std::uint32_t* pixels;
    int left;
    std::uint32_t& operator[](int x) const { return pixels[x - left]; }
  };
  PixelRow RowAt(int y) const { return {target_.Row(y - origin_.Y), origin_.X}; }
  // The target's pixel at absolute device (x, y): the start of a row run.
  std::uint32_t* At(int x, int y) const { return target_.Row(y - origin_.Y) + (x - origin_.X); }
  // Blends `c` over every pixel of `area` (absolute device pixels, inside the
  // target), or with `blend` false sets them to `c`.
  void PaintRows(const TRect& area, TAlphaColor c, bool blend = true);
  // Draws into absolute device pixels.
  void Blit(const TBitmap& src, const TRect& srcRect, const TRect& d);
  void BlendMask(const TAlphaMask& mask, int x, int y, TAlphaColor color, const TRect& clip);
  void Record(TDrawRecord::Kind kind, const TRect& rect, TAlphaColor color) const;
  void RecordText(TDrawRecord::Kind kind, const TRect& rect, const TRect& clip, TAlphaColor color,
                  const std::string& text, const TFont& font) const;

  TBitmap& target_;
  float scale_;
  TPoint origin_;
  State state_;
  std::vector<State> saved_;
  std::vector<TDrawRecord>* records_ = nullptr;
};

// A canvas over a bitmap of its own that records every draw call, so that
// tests check placement, order, fonts, colours and clips without pixels
// (the pixels are drawn too).
class TRecordingCanvas : private TBitmap, public TCanvas {
 public:
  TRecordingCanvas(int width, int height, float scale, TAlphaColor fill = 0xFFFFFFFF)
      : TBitmap(width, height, fill), TCanvas(static_cast<TBitmap&>(*this), scale) {
    SetRecorder(&records);
  }
  const TBitmap& Pixels() const { return *this; }
  std::vector<TDrawRecord> records;
};

}  // namespace ui
