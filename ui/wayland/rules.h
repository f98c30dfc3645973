// The Wayland backend's plain rules: no connection and no Wayland types, so
// that the native unit tests check them without a compositor.
//
// On Wayland a surface's own coordinates are logical pixels, and a unit of a
// form is one of them: a form of 640 x 480 units is a surface of 640 x 480
// at any scale. Only its buffer holds device pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/graphics/dropdown_place.h"
#include "ui/graphics/types.h"

namespace ui::wayland {

// How a surface's buffer relates to its logical size.
struct TSurfaceScale {
  float scale = 1;        // device pixels per unit, what the root paints at
  int bufferScale = 1;    // wl_surface.set_buffer_scale
  bool viewport = false;  // the buffer is shown through a viewport of the logical size
  friend bool operator==(const TSurfaceScale&, const TSurfaceScale&) = default;
};

// The scale a surface paints at. Where the compositor says the preferred
// fractional scale (in 120ths, wp_fractional_scale_v1), that scale through a
// viewport, with a buffer scale of 1; else the largest integer scale of the
// outputs the surface is on (none known yet: `fallback`, the largest of all
// outputs, or 1), with a buffer of that many pixels per unit. Scales are held
// to 1..5, as everywhere else in the program.
TSurfaceScale ChooseScale(std::optional<std::uint32_t> preferred120, const std::vector<int>& enteredOutputScales,
                          int fallback);

// The buffer of a surface of `logical` size (units) at `scale`: each side
// rounded to whole device pixels, at least one. Under a viewport the
// compositor shows it at exactly the logical size; with an integer buffer
// scale it is exactly logical x scale.
TSize BufferSize(TSize logical, const TSurfaceScale& scale);

// An xdg_positioner for a drop-down, in the parent surface's logical
// coordinates (whole units: edges rounded outwards, sizes up).
struct TPositioner {
  TRect anchor;        // the anchor rectangle: the control the list drops from
  TSize size;          // the popup's size with every row it asks for
  bool above = false;  // anchored on the top edge, growing up (else the bottom edge, growing down)
  bool flip = false;   // constraint adjustments the request allows
  bool slide = false;
  bool resize = false;
  friend bool operator==(const TPositioner&, const TPositioner&) = default;
};
TPositioner PositionerFor(const TPopupRequest& request);

// What the popup got from the compositor's configure (its rectangle relative
// to the parent surface, logical pixels), as the geometry the list lays
// itself out by: the width it asked for where it got that, else the width it
// got; every row where they fit, else the whole rows that fit in the height
// it got (at least one); above when it lies above the anchor.
TPopupGeometry PopupGeometryFor(const TPopupRequest& request, const TRect& configured);

// The geometry a popup lays itself out by in a buffer of `buffer` device
// pixels at `scale`: its width fills the buffer's whole pixels unless the
// buffer holds the width exactly (a list half a pixel wider than its buffer
// would lose its right frame).
TPopupGeometry FillBufferWidth(TPopupGeometry geometry, TSize buffer, float scale);

// Key repeat (wl_keyboard.repeat_info): the delay before the first repeat and
// the interval between repeats, in milliseconds; nothing when the compositor
// turned repeat off (rate 0). Odd values are held to sane ones.
struct TKeyRepeat {
  int delayMs = 0;
  int intervalMs = 0;
  friend bool operator==(const TKeyRepeat&, const TKeyRepeat&) = default;
};
std::optional<TKeyRepeat> KeyRepeatFor(std::int32_t rate, std::int32_t delayMs);

// The wheel in one pointer frame: the notches (axis_discrete) where the
// compositor counted them, else the continuous distance (10 per notch), as
// the platform's wheel delta (120 per notch, positive away from the user:
// Wayland's positive vertical axis is towards the user). Nothing for a frame
// that did not move the wheel.
inline constexpr double kAxisPerNotch = 10.0;
inline constexpr int kWheelDelta = 120;
int WheelDelta(int discreteSteps, double continuous);

// Whether the loop gives the heap's free memory back to the system before it
// waits. The start-up's first frames hold big, short-lived buffers: the
// skin's decoding, the first frame, then each further buffer drawing the
// whole frame it missed and the frames of the first configures. So every
// paint in the first seconds after the first frame (`msSinceFirstFrame`,
// negative before it) is followed by a trim; later paints are not, and the
// heap keeps what it freed for the next ones.
inline constexpr std::int64_t kHeapTrimAfterFirstFrameMs = 2000;
bool TrimHeapBeforeWait(bool paintedSinceTrim, std::int64_t msSinceFirstFrame);

// What one argument of a request takes from a variadic call, by its
// signature's letter: 'i' int32, 'u' uint32, 'f' fixed, 's' string, 'o'
// object, 'n' new object, 'a' array, 'h' file descriptor.
enum class TArgument { Int, Uint, Fixed, String, Object, NewId, Array, Fd };

// The arguments of a request's signature in order (a version's digits and
// the nullable mark '?' skipped); false for a letter of no known kind or
// more than `capacity` arguments.
bool SignatureArguments(std::string_view signature, TArgument* out, std::size_t capacity, std::size_t& count);

}  // namespace ui::wayland
