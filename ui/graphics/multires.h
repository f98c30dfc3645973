// A bitmap with versions drawn for several screen scales. The link sets of a
// style give each entry's rectangle in the version of the entry's own scale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/resources.h"
#include "ui/graphics/bitmap.h"

namespace ui {

// One version of a multi-version bitmap. A version read from stored data (a
// row image, ui/graphics/rowimage.h, or PNG) keeps the data and its size and
// decodes it when its pixels are first asked for, so that versions for
// scales the screen does not use cost neither the time to decode them nor
// the memory for their pixels.
class TBitmapVersion {
 public:
  TBitmapVersion(float versionScale, TBitmap pixels);
  TBitmapVersion(float versionScale, std::vector<std::uint8_t> stored, int width, int height);

  float scale = 1.0F;
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The pixels; empty when the stored data cannot be decoded (DecodeError says why).
  const TBitmap& Bitmap() const;
  const std::string& DecodeError() const { return error_; }
  // Whether the pixels have been decoded (or were given).
  bool Decoded() const { return stored_.empty(); }

 private:
  mutable TBitmap bitmap_;
  mutable std::vector<std::uint8_t> stored_;  // still to decode
  mutable std::string error_;
  int width_ = 0;
  int height_ = 0;
};

class TMultiResBitmap {
 public:
  // Adds a version, or replaces the one with the same scale (in whole DPI).
  void Add(float scale, TBitmap bitmap);
  // The same with stored data (a row image or PNG) of the given size,
  // decoded when first drawn.
  void AddStored(float scale, std::vector<std::uint8_t> stored, int width, int height);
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

// The width and height of a version's stored data (a row image or PNG), read
// from its header; false and the reason in `error` when it cannot be read.
bool ReadStoredImageSize(const std::vector<std::uint8_t>& stored, int& width, int& height, std::string* error);

// The scales a multi-version bitmap resource is looked for at.
inline constexpr float kBitmapResourceScales[] = {1.0F, 1.25F, 1.5F, 1.75F, 2.0F, 2.5F, 3.0F, 4.0F};

// The resource name of one version: the bitmap's name, '@', the scale with at
// least one decimal, 'x' ("Windows 10 Desktopstyle.png@1.5x"). In Windows
// executables the RCDATA id is its ResourceId ("WINDOWS_10_DESKTOPSTYLE_PNG_1_5X").
std::string BitmapVersionResourceName(std::string_view name, float scale);

// Loads every version of the bitmap `name` found in `source` under
// BitmapVersionResourceName(name, s) for s in kBitmapResourceScales, each a
// row image or PNG, reading its size from its header; the pixels are
// decoded when first drawn.
// Fails (false, `out` empty, the reason in `error` when given) when no
// version is found or a header cannot be read.
bool LoadMultiResBitmap(const IResourceSource& source, std::string_view name, TMultiResBitmap& out, std::string* error);

}  // namespace ui
