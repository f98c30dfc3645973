// Float to integer where a stored coordinate or scale leaves the floats (for
// the operating system, for pixel rows and columns): one saturating rule.
// Stored values can be anything a float holds; a plain cast of a value
// outside the integer's range is undefined, and lround returns a `long`,
// which is 32 bits on Windows.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ui {

// An integral value as a 32-bit integer: NaN is 0, values beyond the range
// (infinities included) are the nearest end of it.
inline std::int32_t SaturateToInt(double integral) {
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  if (std::isnan(integral)) return 0;
  if (integral <= kMin) return std::numeric_limits<std::int32_t>::min();
  if (integral >= kMax) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(integral);
}

// Rounded down, up, and to the nearest integer (halves away from zero), saturated.
inline std::int32_t FloorToInt(double v) { return SaturateToInt(std::floor(v)); }
inline std::int32_t CeilToInt(double v) { return SaturateToInt(std::ceil(v)); }
inline std::int32_t RoundToInt(double v) { return SaturateToInt(std::round(v)); }

// Device coordinates stay within +-2^29 pixels, far beyond any screen, so
// that stored sizes of any magnitude, and differences of two coordinates,
// remain representable. A value that is not a number counts as 0.
inline constexpr float kDeviceLimit = 536870912.0F;  // 2^29
inline float SaturateDevice(float v) {
  if (std::isnan(v)) return 0;
  return std::clamp(v, -kDeviceLimit, kDeviceLimit);
}

}  // namespace ui
