// The X11 backend's plain rules: no connection and no X types, so that the
// native unit tests check them without a display.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/controls/events.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/types.h"

namespace ui::x11 {

// The screen's DPI as the resource database on the root window
// (RESOURCE_MANAGER) gives it in "Xft.dpi", or nothing when the line is
// missing or its value is no usable DPI: not a number, or outside
// kMinDpi..kMaxDpi. The value is rounded to a whole DPI, like a DPI on
// Windows; the last "Xft.dpi" line wins, as in the resource database.
inline constexpr int kBaseDpi = 96;
inline constexpr int kMinDpi = 24;
inline constexpr int kMaxDpi = 960;
std::optional<int> XftDpi(std::string_view resources);
// Device pixels per unit for those resources: XftDpi / 96, 1 without one,
// held to the range Windows offers, 100 % to 500 % (kMinScaleDpi to
// kMaxScaleDpi): a stray 24 or 960 gives a usable window, not one of
// 160 x 120 or 6400 x 4800 pixels.
inline constexpr int kMinScaleDpi = 96;
inline constexpr int kMaxScaleDpi = 480;
float ScaleFromResources(std::string_view resources);

// How one band of pixels (32 bits each) goes to the server as plain image
// requests of at most `maxRequestBytes` bytes each (the server's maximum
// request length): as many whole rows per request as fit beside the
// request's 24-byte header, and a row too wide for one request in pieces of
// as many columns as fit. Together the pieces cover the band once, in order
// (top to bottom, left to right). Empty for an empty band; a limit too small
// for even one pixel gives one-pixel pieces.
inline constexpr std::size_t kPutImageHeaderBytes = 24;
std::vector<TRect> PutImagePieces(const TRect& band, std::size_t maxRequestBytes);

// The window manager's hints, as the property words the inter-client
// conventions define. WM_HINTS of a form: it takes the input focus and
// starts in the normal state (not iconic).
inline constexpr std::size_t kWmHintsWords = 9;
std::array<std::uint32_t, kWmHintsWords> FormWmHints();
// WM_NORMAL_HINTS of a form placed where its design or the program put it:
// the position as the user's and the program's (so that a window manager
// keeps it), the size as the program's.
inline constexpr std::size_t kWmSizeHintsWords = 18;
std::array<std::uint32_t, kWmSizeHintsWords> PlacedFormSizeHints(int x, int y, int width, int height);

// One part of a painted band as it goes to the server: a rectangle of one
// colour that the server fills, or pixels sent as an image.
struct TBandPart {
  TRect rect;  // in the band's own coordinates
  bool fill = false;
  std::uint32_t colour = 0;  // the pixel value of a fill
  bool operator==(const TBandPart&) const = default;
};
// A band split so that little of it goes as pixels. Rows of one colour (a
// form's background above, between and below its controls) become fills,
// runs of equal rows of one colour one fill. The other rows are taken in
// stretches: rows equal to each other (the straight sides of a frame, the
// inside of a box), or rows that change from one to the next (text). In a
// stretch, the columns that hold one pixel all the way down, in runs of one
// colour, are filled where the run reaches the band's left or right edge or
// is at least `minFill` wide; the columns between go as images, each as wide
// as it can be. Together the parts cover the band once, top to bottom and
// left to right, and give exactly its pixels.
inline constexpr int kMinFillWidth = 32;
std::vector<TBandPart> BandParts(const TBitmap& pixels, int minFill = kMinFillWidth);

// The drop-down's grab of the pointer and the keyboard: what to do after the
// server answered a grab request with `status` (the protocol's GrabStatus)
// on attempt `attempt` (counted from 0). Another client holding a grab, or a
// frozen device, usually lets go within a few milliseconds (a window manager
// handling the click that opened the drop-down): it is asked again, every
// kGrabRetryMs, kGrabAttempts times in all, then given up.
inline constexpr std::uint8_t kGrabSuccess = 0;
inline constexpr std::uint8_t kGrabAlreadyGrabbed = 1;
inline constexpr std::uint8_t kGrabInvalidTime = 2;
inline constexpr std::uint8_t kGrabNotViewable = 3;
inline constexpr std::uint8_t kGrabFrozen = 4;
inline constexpr int kGrabAttempts = 60;
inline constexpr int kGrabRetryMs = 5;
enum class GrabStep { Taken, Retry, GiveUp };
GrabStep NextGrabStep(std::uint8_t status, int attempt);
// The words for a status that is not success, for the line on standard error.
const char* GrabStatusText(std::uint8_t status);

// The work area of the monitor that holds `rect` (device pixels of the
// screen): the monitor is the one `rect` overlaps most, else the one whose
// centre is nearest `rect`'s; without monitors, `screen`. Its work area is
// that monitor cut by the desktop's work area (_NET_WORKAREA, which window
// managers give as one rectangle for all monitors without docked bars),
// or the whole monitor when there is no desktop work area or it leaves
// nothing of the monitor.
TRect MonitorWorkArea(const std::vector<TRect>& monitors, const std::optional<TRect>& desktopWorkArea,
                      const TRect& screen, const TRect& rect);

}  // namespace ui::x11
