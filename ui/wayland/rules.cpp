/*
 * Turns what the compositor reports and what the program asks for into plain values, keeping
 * nothing between calls. For a drop-down, PositionerFor works out the request, PopupGeometryFor
 * runs it again to tell whether the compositor's rectangle is the one asked for, and
 * FillBufferWidth then fits the width to the pixels that BufferSize yields at the scale from
 * ChooseScale. The rest are separate rules for key repeat, the wheel, heap trimming and request
 * signatures.
 */
#include "ui/wayland/rules.h"

#include <algorithm>
#include <cmath>

#include "ui/core/saturate.h"

namespace ui::wayland {

namespace {

constexpr int kMinScale = 1;
constexpr int kMaxScale = 5;

float Sum(const std::vector<float>& rows, std::size_t count) {
  float h = 0;
  for (std::size_t i = 0; i < count && i < rows.size(); ++i) h += rows[i];
  return h;
}

}  // namespace

TSurfaceScale ChooseScale(std::optional<std::uint32_t> preferred120, const std::vector<int>& enteredOutputScales,
                          int fallback) {
  // A preferred scale of 0 counts as none and falls through to the outputs. 180 gives 1.5; 60
  // would give 0.5 and is raised to 1.
  if (preferred120 && *preferred120 > 0) {
    const float s = std::clamp(static_cast<float>(*preferred120) / 120.0F, static_cast<float>(kMinScale),
                               static_cast<float>(kMaxScale));
    return {s, 1, true};
  }
  int best = 0;
  for (const int s : enteredOutputScales) best = std::max(best, s);
  if (best <= 0) best = fallback;
  best = std::clamp(best, kMinScale, kMaxScale);
  return {static_cast<float>(best), best, false};
}

TSize BufferSize(TSize logical, const TSurfaceScale& scale) {
  if (!scale.viewport) {
    return {std::max(1, logical.Width) * scale.bufferScale, std::max(1, logical.Height) * scale.bufferScale};
  }
  // 101 units at 1.25 make 126.25, so 126 pixels; a side of 0 is taken as one unit.
  const auto side = [&](int v) {
    return std::max(1, RoundToInt(SaturateDevice(static_cast<float>(std::max(1, v)) * scale.scale)));
  };
  return {side(logical.Width), side(logical.Height)};
}

TPositioner PositionerFor(const TPopupRequest& request) {
  TPositioner p;
  const TRectF& a = request.anchor;
  // An anchor from 10.4 to 20.2 becomes 10 to 21, so it still covers the whole control.
  p.anchor = {FloorToInt(SaturateDevice(a.Left)), FloorToInt(SaturateDevice(a.Top)), CeilToInt(SaturateDevice(a.Right)),
              CeilToInt(SaturateDevice(a.Bottom))};
  // xdg_positioner refuses an empty anchor or size.
  p.anchor.Right = std::max(p.anchor.Right, p.anchor.Left + 1);
  p.anchor.Bottom = std::max(p.anchor.Bottom, p.anchor.Top + 1);
  p.size = {std::max(1, CeilToInt(SaturateDevice(request.width))),
            std::max(1, CeilToInt(SaturateDevice(Sum(request.rows, request.rows.size()) + request.chrome)))};
  p.above = request.side == TPopupSide::Above;
  p.flip = request.adjust.flip;
  p.slide = request.adjust.slide;
  p.resize = request.adjust.shorten;
  return p;
}

TPopupGeometry PopupGeometryFor(const TPopupRequest& request, const TRect& configured) {
  const TPositioner asked = PositionerFor(request);
  TPopupGeometry g;
  // The asked width was rounded up: a request of 120.5 asks for 121, and getting 121 gives back
  // 120.5.
  g.width = configured.Width() == asked.size.Width ? request.width : static_cast<float>(configured.Width());
  const int all = static_cast<int>(request.rows.size());
  if (configured.Height() >= asked.size.Height) {
    g.rows = all;
    g.height = Sum(request.rows, request.rows.size()) + request.chrome;
  } else {
    // The whole rows that fit; the list scrolls through the rest.
    int rows = std::min(all, 1);
    // The first row is counted without a test, so a very low popup still shows one. With rows of
    // 20, chrome of 2 and a height of 50, two rows take 42 and three would take 62, so the answer
    // is 2.
    while (rows < all && Sum(request.rows, static_cast<std::size_t>(rows) + 1) + request.chrome <=
                             static_cast<float>(configured.Height())) {
      ++rows;
    }
    g.rows = rows;
    g.height = static_cast<float>(configured.Height());
  }
  // Above when its bottom is no lower than the anchor's middle.
  g.above = static_cast<float>(configured.Bottom) <= (request.anchor.Top + request.anchor.Bottom) / 2;
  return g;
}

TPopupGeometry FillBufferWidth(TPopupGeometry geometry, TSize buffer, float scale) {
  if (scale <= 0) return geometry;
  if (static_cast<float>(buffer.Width) != geometry.width * scale) {
    geometry.width = static_cast<float>(buffer.Width) / scale;
  }
  return geometry;
}

std::optional<TKeyRepeat> KeyRepeatFor(std::int32_t rate, std::int32_t delayMs) {
  if (rate <= 0) return std::nullopt;
  // The rate is capped before the division, since 1000 / 2000 would give 0. A rate of 25 gives 40
  // ms.
  return TKeyRepeat{std::clamp(delayMs, 0, 10000), std::clamp(1000 / std::min(rate, 1000), 1, 1000)};
}

int WheelDelta(int discreteSteps, double continuous) {
  if (discreteSteps != 0) return -discreteSteps * kWheelDelta;
  if (!std::isfinite(continuous)) return 0;
  // A distance of 15 is one and a half notches towards the user and gives -180.
  const double d = -continuous / kAxisPerNotch * kWheelDelta;
  return static_cast<int>(std::clamp(std::lround(d), -1000000L, 1000000L));
}

bool TrimHeapBeforeWait(bool paintedSinceTrim, std::int64_t msSinceFirstFrame) {
  return paintedSinceTrim && msSinceFirstFrame >= 0 && msSinceFirstFrame <= kHeapTrimAfterFirstFrameMs;
}

bool SignatureArguments(std::string_view signature, TArgument* out, std::size_t capacity, std::size_t& count) {
  count = 0;
  for (const char c : signature) {
    if (c == '?' || (c >= '0' && c <= '9')) continue;
    TArgument kind{};
    switch (c) {
      case 'i': kind = TArgument::Int; break;
      case 'u': kind = TArgument::Uint; break;
      case 'f': kind = TArgument::Fixed; break;
      case 's': kind = TArgument::String; break;
      case 'o': kind = TArgument::Object; break;
      case 'n': kind = TArgument::NewId; break;
      case 'a': kind = TArgument::Array; break;
      case 'h': kind = TArgument::Fd; break;
      default: return false;
    }
    // Tested before the write, so out gets no more than capacity entries. "2?ou" stores Object and
    // Uint and leaves count at 2.
    if (count == capacity) return false;
    out[count++] = kind;
  }
  return true;
}

}  // namespace ui::wayland
