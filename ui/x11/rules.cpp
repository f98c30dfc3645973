#include "ui/x11/rules.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ui::x11 {

TKey KeyFromKeysym(std::uint32_t keysym) {
  switch (keysym) {
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab:  // Shift+Tab on most layouts
    case XKB_KEY_KP_Tab: return TKey::Tab;
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter: return TKey::Return;
    case XKB_KEY_Escape: return TKey::Escape;
    case XKB_KEY_space:
    case XKB_KEY_KP_Space: return TKey::Space;
    case XKB_KEY_Left:
    case XKB_KEY_KP_Left: return TKey::Left;
    case XKB_KEY_Up:
    case XKB_KEY_KP_Up: return TKey::Up;
    case XKB_KEY_Right:
    case XKB_KEY_KP_Right: return TKey::Right;
    case XKB_KEY_Down:
    case XKB_KEY_KP_Down: return TKey::Down;
    case XKB_KEY_Home:
    case XKB_KEY_KP_Home: return TKey::Home;
    case XKB_KEY_End:
    case XKB_KEY_KP_End: return TKey::End;
    case XKB_KEY_Page_Up:  // also XKB_KEY_Prior
    case XKB_KEY_KP_Page_Up: return TKey::PageUp;
    case XKB_KEY_Page_Down:  // also XKB_KEY_Next
    case XKB_KEY_KP_Page_Down: return TKey::PageDown;
    case XKB_KEY_F4:
    case XKB_KEY_KP_F4: return TKey::F4;
    default: return TKey::Unknown;
  }
}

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

std::optional<std::string> DataHomeFolder(const char* xdgDataHome, const char* home) {
  // Relative values are invalid for the variable and are ignored.
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return std::string(xdgDataHome);
  if (home != nullptr && home[0] == '/') {
    std::string folder(home);
    if (folder.back() != '/') folder += '/';
    return folder + ".local/share";
  }
  return std::nullopt;
}

std::optional<std::string> DataHomeNotice(const char* xdgDataHome, const char* home) {
  const bool xdgSet = xdgDataHome != nullptr && xdgDataHome[0] != '\0';
  if (xdgSet && xdgDataHome[0] == '/') return std::nullopt;
  const std::optional<std::string> folder = DataHomeFolder(xdgDataHome, home);
  if (folder) {
    if (!xdgSet) return std::nullopt;
    return "XDG_DATA_HOME \"" + std::string(xdgDataHome) +
           "\" is not an absolute path and is ignored; the StartUp folder goes to \"" + *folder + "\"";
  }
  const std::string homeState = home == nullptr || home[0] == '\0'
                                    ? "HOME is not set"
                                    : "HOME \"" + std::string(home) + "\" is not an absolute path";
  return "nothing was copied from the StartUp folder: there is no data folder (XDG_DATA_HOME is not set to an absolute "
         "path and " +
         homeState + ")";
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
