// Geometry and colour types shared by every layer above the core.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ui/core/colors.h"
#include "ui/core/saturate.h"

namespace ui {

struct TPointF {
  float X = 0;
  float Y = 0;
  friend bool operator==(TPointF, TPointF) = default;
};

struct TRectF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;

  static TRectF FromSize(float x, float y, float w, float h) { return {x, y, x + w, y + h}; }
  float Width() const { return Right - Left; }
  float Height() const { return Bottom - Top; }
  bool IsEmpty() const { return !(Right > Left && Bottom > Top); }
  bool Contains(TPointF p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  TRectF Offset(float dx, float dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
  TRectF Inflate(float d) const { return {Left - d, Top - d, Right + d, Bottom + d}; }
  TRectF Intersect(const TRectF& o) const {
    TRectF r{std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right), std::min(Bottom, o.Bottom)};
    return r.IsEmpty() ? TRectF{} : r;
  }
  TRectF Union(const TRectF& o) const {
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    return {std::min(Left, o.Left), std::min(Top, o.Top), std::max(Right, o.Right), std::max(Bottom, o.Bottom)};
  }
  friend bool operator==(const TRectF&, const TRectF&) = default;
};

// Four edge widths (cap insets, margins, padding).
struct TEdgesF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
  friend bool operator==(const TEdgesF&, const TEdgesF&) = default;
};

// A point in whole pixels.
struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(TPoint, TPoint) = default;
};

// A size in whole pixels.
struct TSize {
  int Width = 0;
  int Height = 0;
  friend bool operator==(TSize, TSize) = default;
};

// A rectangle in whole device pixels.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  TRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
  TRect Intersect(const TRect& o) const {
    TRect r{std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right), std::min(Bottom, o.Bottom)};
    return r.IsEmpty() ? TRect{} : r;
  }
  // The smallest rectangle holding both (an empty one adds nothing).
  TRect Union(const TRect& o) const {
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    return {std::min(Left, o.Left), std::min(Top, o.Top), std::max(Right, o.Right), std::max(Bottom, o.Bottom)};
  }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// Device pixels covered by a rectangle in units at a scale: edges are rounded
// to the nearest pixel, so neighbouring rectangles share their edges exactly.
inline TRect ToDevice(const TRectF& r, float scale) {
  auto px = [scale](float v) { return RoundToInt(SaturateDevice(v * scale)); };
  return {px(r.Left), px(r.Top), px(r.Right), px(r.Bottom)};
}

// The smallest unit rectangle that covers a device rectangle.
inline TRectF ToUnits(const TRect& r, float scale) {
  return {static_cast<float>(r.Left) / scale, static_cast<float>(r.Top) / scale, static_cast<float>(r.Right) / scale,
          static_cast<float>(r.Bottom) / scale};
}

}  // namespace ui
