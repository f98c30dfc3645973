/*
 * Turns plain values (resource text, rectangles, bitmaps, status codes) into decisions for the X11
 * backend, as free functions that keep no state between calls. The resource text is cut into lines
 * for a DPI, which is then clamped into a scale. A painted band is first split by colour into
 * fills and images, and a rectangle can then be cut into requests that fit the server's limit. The
 * rest lays out window manager property words, decides whether a refused grab is tried again, and
 * picks a monitor's usable area.
 */
#include "ui/x11/rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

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
  // The length cap means an overlong value counts as no number, even when it is all digits.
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
  // A lone "." passes the loop, so at least one digit is required here.
  if (!digits) return std::nullopt;
  // strtod needs a terminating zero, which a view into the middle of the resource text does not
  // have.
  const std::string text(s);
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace

std::optional<int> XftDpi(std::string_view resources) {
  std::optional<int> found;
  while (!resources.empty()) {
    const std::size_t end = resources.find('\n');
    std::string_view line = resources.substr(0, end);
    // The last line may lack its newline: the rest then becomes empty, which ends the loop.
    resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
    line = Trim(line);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || Trim(line.substr(0, colon)) != "Xft.dpi") continue;
    // A later line replaces an earlier one, usable or not.
    found.reset();
    const std::optional<double> value = ParseNumber(Trim(line.substr(colon + 1)));
    if (!value) continue;
    // Rounded before the range check, so "23.6" is accepted as 24 while "23.4" is dropped. The
    // check is made on the double, so a huge value is never converted to int.
    const double dpi = std::round(*value);
    if (dpi >= kMinDpi && dpi <= kMaxDpi) found = static_cast<int>(dpi);
  }
  return found;
}

float ScaleFromResources(std::string_view resources) {
  // 144 gives 1.5; 72 is raised to 96 and gives 1; 960 is lowered to 480 and gives 5.
  const int dpi = std::clamp(XftDpi(resources).value_or(kBaseDpi), kMinScaleDpi, kMaxScaleDpi);
  return static_cast<float>(dpi) / static_cast<float>(kBaseDpi);
}

std::vector<TRect> PutImagePieces(const TRect& band, std::size_t maxRequestBytes) {
  std::vector<TRect> pieces;
  if (band.IsEmpty()) return pieces;
  // The sizes are unsigned: without the test, a limit below the header would wrap round to a huge
  // room.
  const std::size_t room = maxRequestBytes > kPutImageHeaderBytes ? maxRequestBytes - kPutImageHeaderBytes : 0;
  // At least one pixel, or the loops below would step by zero and never end.
  const std::size_t fitPixels = std::max<std::size_t>(1, room / 4);
  const auto width = static_cast<std::size_t>(band.Width());
  if (fitPixels >= width) {
    // With a limit of 4024 bytes and a band 100 wide, 1000 pixels fit, so 10 rows: a height of 25
    // goes as 10, 10 and 5. Capping at the band's height also keeps the conversion to int in
    // range.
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

std::array<std::uint32_t, kWmHintsWords> FormWmHints() {
  constexpr std::uint32_t kInputHint = 1;
  constexpr std::uint32_t kStateHint = 2;
  constexpr std::uint32_t kNormalState = 1;
  // flags, input, initial state, icon pixmap, icon window, icon x, icon y, icon mask, window group
  return {kInputHint | kStateHint, 1, kNormalState, 0, 0, 0, 0, 0, 0};
}

std::array<std::uint32_t, kWmSizeHintsWords> PlacedFormSizeHints(int x, int y, int width, int height) {
  constexpr std::uint32_t kUserPosition = 1;
  constexpr std::uint32_t kProgramPosition = 4;
  constexpr std::uint32_t kProgramSize = 8;
  // Words left at zero have no flag set in the first word, so they are not taken as given.
  std::array<std::uint32_t, kWmSizeHintsWords> words{};  // the minimum, maximum, steps, aspects, base and gravity unset
  words[0] = kUserPosition | kProgramPosition | kProgramSize;
  // A negative position, as on a monitor left of the origin, keeps its two's complement bits.
  words[1] = static_cast<std::uint32_t>(x);
  words[2] = static_cast<std::uint32_t>(y);
  words[3] = static_cast<std::uint32_t>(width);
  words[4] = static_cast<std::uint32_t>(height);
  return words;
}

namespace {

// The parts of rows [top, bottom) of a band, none of them of one colour,
// where `steady` says which columns hold one pixel all the way down (that of
// row `top`): runs of steady columns of one colour that reach an edge or
// are at least `minFill` wide are filled; the columns between go as images.
void StretchParts(const TBitmap& pixels, int top, int bottom, const std::vector<std::uint8_t>& steady, int minFill,
                  std::vector<TBandPart>& parts) {
  const int w = pixels.Width();
  const std::uint32_t* first = pixels.Row(top);
  int imageFrom = -1;  // where the columns to send as an image began
  // Closes the open image, if there is one, just before column x. It must run before a fill is
  // added, so that the parts stay in order from left to right.
  auto endImage = [&](int x) {
    if (imageFrom >= 0) parts.push_back({{imageFrom, top, x, bottom}, false, 0});
    imageFrom = -1;
  };
  int x = 0;
  while (x < w) {
    int end = x + 1;
    if (steady[static_cast<std::size_t>(x)] != 0) {
      while (end < w && steady[static_cast<std::size_t>(end)] != 0 && first[end] == first[x]) ++end;
      // A shorter run inside the band joins the image around it. With w 100 and minFill 32, steady
      // runs at 0-10, 40-60 and 70-100 give a fill 0-10, one image 10-70 and a fill 70-100.
      if (x == 0 || end == w || end - x >= minFill) {
        endImage(x);
        parts.push_back({{x, top, end, bottom}, true, first[x]});
        x = end;
        continue;
      }
    }
    if (imageFrom < 0) imageFrom = x;
    x = end;
  }
  endImage(w);
}

bool SameRow(const TBitmap& pixels, int a, int b) {
  return std::memcmp(pixels.Row(a), pixels.Row(b), static_cast<std::size_t>(pixels.Width()) * 4) == 0;
}

}  // namespace

std::vector<TBandPart> BandParts(const TBitmap& pixels, int minFill) {
  std::vector<TBandPart> parts;
  const int w = pixels.Width();
  const int h = pixels.Height();
  if (w <= 0 || h <= 0) return parts;
  // Reads the row's first pixel, so it relies on the empty bitmap having been turned away above.
  auto uniform = [&](int y) { return pixels::FirstOtherThan(pixels.Row(y), w, pixels.Row(y)[0]) == w; };
  std::vector<std::uint8_t> steady(static_cast<std::size_t>(w));
  int y = 0;
  while (y < h) {
    int end = y + 1;
    if (uniform(y)) {
      const std::uint32_t colour = pixels.Row(y)[0];
      while (end < h && pixels::FirstOtherThan(pixels.Row(end), w, colour) == w) ++end;
      parts.push_back({{0, y, w, end}, true, colour});
      y = end;
      continue;
    }
    // The flags are shared by all stretches, so each starts again with every column steady.
    std::fill(steady.begin(), steady.end(), std::uint8_t{1});
    if (end < h && SameRow(pixels, y, end)) {
      // Equal rows (the straight sides of a frame, the inside of a box):
      // every column is steady.
      while (end < h && SameRow(pixels, y, end)) ++end;
    } else {
      // Rows that change from one to the next (text), up to the next row of
      // one colour or the next pair of equal rows.
      while (end < h && !uniform(end) && !(end + 1 < h && SameRow(pixels, end, end + 1))) ++end;
      // Each row is compared with the stretch's first, whose pixels StretchParts uses as the fill
      // colours; one difference clears a column for good.
      const std::uint32_t* first = pixels.Row(y);
      for (int r = y + 1; r < end; ++r) {
        const std::uint32_t* row = pixels.Row(r);
        for (int x = 0; x < w; ++x) steady[static_cast<std::size_t>(x)] &= row[x] == first[x] ? 1U : 0U;
      }
    }
    StretchParts(pixels, y, end, steady, minFill, parts);
    y = end;
  }
  return parts;
}

GrabStep NextGrabStep(std::uint8_t status, int attempt) {
  if (status == kGrabSuccess) return GrabStep::Taken;
  const bool passing = status == kGrabAlreadyGrabbed || status == kGrabFrozen || status == kGrabNotViewable;
  // Attempts count from 0, so with 60 in all, attempt 58 still asks again and 59 gives up. Other
  // refusals, such as an invalid time, give up at once.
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
  // Adding opposite edges gives twice the centre, which avoids halving odd sums; both sides of the
  // comparison are scaled alike, so the order holds.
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
    // Distance counts only while nothing overlaps. On equal overlap the earlier monitor stays. For
    // monitors at 0-1920 and 1920-3840, a rectangle spanning 1800-2200 has 120 columns on the
    // first and 280 on the second, so the second wins.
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
