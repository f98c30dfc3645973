#include "ui/x11/rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/graphics/pixels.h"

namespace ui::x11 {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A decimal number and nothing else ("144", "96.0", "120.5").
std::optional<double> ParseNumber(std::string_view s) {
  if (s.empty() || s.size() > 32) return std::nullopt;
  bool digits = false;
  bool point = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  const std::string text(s);
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace

std::optional<int> XftDpi(std::string_view resources) {
  std::optional<int> found;
  while (!resources.empty()) {
    const std::size_t end = resources.find('\n');
    std::string_view line = resources.substr(0, end);
    resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
    line = Trim(line);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || Trim(line.substr(0, colon)) != "Xft.dpi") continue;
    // A later line replaces an earlier one, usable or not.
    found.reset();
    const std::optional<double> value = ParseNumber(Trim(line.substr(colon + 1)));
    if (!value) continue;
    const double dpi = std::round(*value);
    if (dpi >= kMinDpi && dpi <= kMaxDpi) found = static_cast<int>(dpi);
  }
  return found;
}

float ScaleFromResources(std::string_view resources) {
  const int dpi = std::clamp(XftDpi(resources).value_or(kBaseDpi), kMinScaleDpi, kMaxScaleDpi);
  return static_cast<float>(dpi) / static_cast<float>(kBaseDpi);
}

std::vector<TRect> PutImagePieces(const TRect& band, std::size_t maxRequestBytes) {
  std::vector<TRect> pieces;
  if (band.IsEmpty()) return pieces;
  const std::size_t room = maxRequestBytes > kPutImageHeaderBytes ? maxRequestBytes - kPutImageHeaderBytes : 0;
  const std::size_t fitPixels = std::max<std::size_t>(1, room / 4);
  const auto width = static_cast<std::size_t>(band.Width());
  if (fitPixels >= width) {
    const int rows =
        static_cast<int>(std::min<std::size_t>(fitPixels / width, static_cast<std::size_t>(band.Height())));
    for (int top = band.Top; top < band.Bottom; top += rows) {
      pieces.push_back({band.Left, top, band.Right, std::min(band.Bottom, top + rows)});
    }
    return pieces;
  }
  const int columns = static_cast<int>(fitPixels);
  for (int y = band.Top; y < band.Bottom; ++y) {
    for (int left = band.Left; left < band.Right; left += columns) {
      pieces.push_back({left, y, std::min(band.Right, left + columns), y + 1});
    }
  }
  return pieces;
}

std::vector<TBandPart> BandParts(const TBitmap& pixels) {
  std::vector<TBandPart> parts;
  const int w = pixels.Width();
  const int h = pixels.Height();
  if (w <= 0 || h <= 0) return parts;
  auto uniform = [&](int y) { return pixels::FirstOtherThan(pixels.Row(y), w, pixels.Row(y)[0]) == w; };
  int y = 0;
  while (y < h) {
    const std::uint32_t colour = pixels.Row(y)[0];
    int end = y + 1;
    if (uniform(y)) {
      while (end < h && pixels::FirstOtherThan(pixels.Row(end), w, colour) == w) ++end;
      parts.push_back({{0, y, w, end}, true, colour});
      y = end;
      continue;
    }
    // Rows up to the next one of a single colour; the margins of the
    // colour the first of them starts with.
    while (end < h && !uniform(end)) ++end;
    int left = w;
    int right = 0;
    for (int r = y; r < end; ++r) {
      const std::uint32_t* row = pixels.Row(r);
      left = std::min(left, pixels::FirstOtherThan(row, w, colour));
      right = std::max(right, pixels::EndOfOtherThan(row, w, colour));
    }
    if (left > 0) parts.push_back({{0, y, left, end}, true, colour});
    parts.push_back({{left, y, right, end}, false, 0});
    if (right < w) parts.push_back({{right, y, w, end}, true, colour});
    y = end;
  }
  return parts;
}

GrabStep NextGrabStep(std::uint8_t status, int attempt) {
  if (status == kGrabSuccess) return GrabStep::Taken;
  const bool passing = status == kGrabAlreadyGrabbed || status == kGrabFrozen || status == kGrabNotViewable;
  return passing && attempt + 1 < kGrabAttempts ? GrabStep::Retry : GrabStep::GiveUp;
}

const char* GrabStatusText(std::uint8_t status) {
  switch (status) {
    case kGrabSuccess: return "taken";
    case kGrabAlreadyGrabbed: return "another program holds it";
    case kGrabInvalidTime: return "the request came too late";
    case kGrabNotViewable: return "the drop-down is not on the screen";
    case kGrabFrozen: return "another program's grab freezes it";
    default: return "the display refused";
  }
}

TRect MonitorWorkArea(const std::vector<TRect>& monitors, const std::optional<TRect>& desktopWorkArea,
                      const TRect& screen, const TRect& rect) {
  const std::vector<TRect> all = monitors.empty() ? std::vector<TRect>{screen} : monitors;
  auto area = [](const TRect& r) { return static_cast<std::int64_t>(r.Width()) * r.Height(); };
  auto centreDistance = [&rect](const TRect& r) {
    const std::int64_t dx =
        (static_cast<std::int64_t>(r.Left) + r.Right) - (static_cast<std::int64_t>(rect.Left) + rect.Right);
    const std::int64_t dy =
        (static_cast<std::int64_t>(r.Top) + r.Bottom) - (static_cast<std::int64_t>(rect.Top) + rect.Bottom);
    return dx * dx + dy * dy;
  };
  const TRect* best = &all.front();
  for (const TRect& m : all) {
    const std::int64_t overlap = area(m.Intersect(rect));
    const std::int64_t bestOverlap = area(best->Intersect(rect));
    if (overlap > bestOverlap ||
        (overlap == bestOverlap && overlap == 0 && centreDistance(m) < centreDistance(*best))) {
      best = &m;
    }
  }
  if (desktopWorkArea) {
    const TRect cut = best->Intersect(*desktopWorkArea);
    if (!cut.IsEmpty()) return cut;
  }
  return *best;
}

}  // namespace ui::x11
