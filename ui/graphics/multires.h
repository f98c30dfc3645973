// A bitmap with versions drawn for several screen scales. The link sets of a
// style give each entry's rectangle in the version of the entry's own scale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/core/resources.h"
#include "ui/graphics/bitmap.h"

namespace ui {

struct TBitmapVersion {
  float scale = 1.0F;
  TBitmap bitmap;
};

class TMultiResBitmap {
 public:
  // Adds a version, or replaces the one with the same scale (in whole DPI).
  void Add(float scale, TBitmap bitmap);
  bool IsEmpty() const { return versions_.empty(); }

  // The versions in ascending scale.
  const std::vector<TBitmapVersion>& Versions() const { return versions_; }
  std::vector<float> Scales() const;

  // The version to draw from at `windowScale`: the nearest scale, ties to the
  // larger, compared in whole DPI (ChooseNearestScale). Null when empty.
  const TBitmapVersion* Version(float windowScale) const;

 private:
  std::vector<TBitmapVersion> versions_;
};

// The scales a multi-version bitmap resource is looked for at.
inline constexpr float kBitmapResourceScales[] = {1.0F, 1.25F, 1.5F, 1.75F, 2.0F, 2.5F, 3.0F, 4.0F};

// The resource name of one version: the bitmap's name, '@', the scale with at
// least one decimal, 'x' ("Windows 10 Desktopstyle.png@1.5x"). In Windows
// executables the RCDATA id is its ResourceId ("WINDOWS_10_DESKTOPSTYLE_PNG_1_5X").
std::string BitmapVersionResourceName(std::string_view name, float scale);

// Loads every version of the bitmap `name` found in `source` under
// BitmapVersionResourceName(name, s) for s in kBitmapResourceScales, decoding
// each PNG. Fails (false, `out` empty, the reason in `error` when given) when
// no version is found or one cannot be decoded.
bool LoadMultiResBitmap(const IResourceSource& source, std::string_view name, TMultiResBitmap& out, std::string* error);

}  // namespace ui
