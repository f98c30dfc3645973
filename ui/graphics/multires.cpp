/*
 * Keeps versions of one bitmap for several screen scales and picks the one nearest a window's
 * scale. Loading looks up one resource per scale, reads just the size from its header and keeps
 * the bytes undecoded. Put holds the list sorted, with one version per DPI. The first Bitmap call
 * on a version decodes its pixels and drops the bytes.
 */
#include "ui/graphics/multires.h"

#include <algorithm>
#include <cmath>

#include "ui/core/saturate.h"
#include "ui/core/scalechoice.h"
#include "ui/graphics/png.h"
#include "ui/graphics/rowimage.h"

namespace ui {

TBitmapVersion::TBitmapVersion(float versionScale, TBitmap pixels)
    : scale(versionScale), bitmap_(std::move(pixels)), width_(bitmap_.Width()), height_(bitmap_.Height()) {}

TBitmapVersion::TBitmapVersion(float versionScale, std::vector<std::uint8_t> stored, int width, int height)
    : scale(versionScale), stored_(std::move(stored)), width_(width), height_(height) {}

const TBitmap& TBitmapVersion::Bitmap() const {
  // Non-empty stored_ means still to decode. It is cleared after a failure too, so a bad image is
  // tried once and then stays empty, with the reason in error_.
  if (!stored_.empty()) {
    // A skin version is drawn from, never into, and mostly empty.
    const bool decoded = IsRowImage(stored_.data(), stored_.size())
                             ? DecodeRowImage(stored_.data(), stored_.size(), bitmap_, &error_)
                             : DecodePngSharingEmptyRows(stored_.data(), stored_.size(), bitmap_, &error_);
    if (!decoded) {
      bitmap_ = TBitmap();
    } else if (bitmap_.Width() != width_ || bitmap_.Height() != height_) {
      // Width() and Height() already reported the header's size, so pixels of another size are
      // dropped.
      error_ = "the decoded image's size differs from its header's";
      bitmap_ = TBitmap();
    }
    stored_ = {};
  }
  return bitmap_;
}

bool ReadStoredImageSize(const std::vector<std::uint8_t>& stored, int& width, int& height, std::string* error) {
  if (IsRowImage(stored.data(), stored.size())) {
    return ReadRowImageSize(stored.data(), stored.size(), width, height, error);
  }
  return ReadPngSize(stored.data(), stored.size(), width, height, error);
}

namespace {
void Put(std::vector<TBitmapVersion>& versions, TBitmapVersion version) {
  const long dpi = ScaleDpi(version.scale);
  // Finds the version to replace or the place to insert before: with 96 and 144 DPI held, 120 goes
  // in front of 144, and 192 at the end.
  auto it = std::find_if(versions.begin(), versions.end(),
                         [dpi](const TBitmapVersion& v) { return ScaleDpi(v.scale) >= dpi; });
  if (it != versions.end() && ScaleDpi(it->scale) == dpi) {
    *it = std::move(version);
    return;
  }
  versions.insert(it, std::move(version));
}
}  // namespace

void TMultiResBitmap::Add(float scale, TBitmap bitmap) { Put(versions_, TBitmapVersion(scale, std::move(bitmap))); }

void TMultiResBitmap::AddStored(float scale, std::vector<std::uint8_t> stored, int width, int height) {
  Put(versions_, TBitmapVersion(scale, std::move(stored), width, height));
}

std::vector<float> TMultiResBitmap::Scales() const {
  std::vector<float> out;
  out.reserve(versions_.size());
  for (const TBitmapVersion& v : versions_) out.push_back(v.scale);
  return out;
}

// The result points into versions_, so a later Add or AddStored can invalidate it.
const TBitmapVersion* TMultiResBitmap::Version(float windowScale) const {
  const std::vector<float> scales = Scales();
  const int i = ChooseNearestScale(scales, windowScale);
  return i < 0 ? nullptr : &versions_[static_cast<std::size_t>(i)];
}

std::string BitmapVersionResourceName(std::string_view name, float scale) {
  // Whole percents absorb float error. 1.5 gives 150, fraction 50, "@1.5x"; 1.25 gives "@1.25x";
  // 1.05 needs the padding zero for "@1.05x".
  const int percent = RoundToInt(static_cast<double>(scale) * 100.0);
  const int fraction = percent % 100;
  std::string text(name);
  text.append("@").append(std::to_string(percent / 100)).append(".");
  if (fraction % 10 == 0) {
    text.append(std::to_string(fraction / 10));
  } else {
    if (fraction < 10) text.append("0");
    text.append(std::to_string(fraction));
  }
  text.append("x");
  return text;
}

bool LoadMultiResBitmap(const IResourceSource& source, std::string_view name, TMultiResBitmap& out,
                        std::string* error) {
  // Cleared up front and filled only on success, so a bad header after good versions leaves no
  // partial set.
  out = TMultiResBitmap();
  TMultiResBitmap loaded;
  for (const float scale : kBitmapResourceScales) {
    const std::string resource = BitmapVersionResourceName(name, scale);
    const auto bytes = source.Find(resource);
    // A missing scale is normal; one version found is enough.
    if (!bytes) continue;
    std::vector<std::uint8_t> stored(bytes->begin(), bytes->end());
    int width = 0;
    int height = 0;
    std::string why;
    if (!ReadStoredImageSize(stored, width, height, &why)) {
      if (error != nullptr) {
        *error = "bitmap resource \"";
        error->append(resource).append("\": ").append(why);
      }
      return false;
    }
    loaded.AddStored(scale, std::move(stored), width, height);
  }
  if (loaded.IsEmpty()) {
    if (error != nullptr) *error = "no version of the bitmap \"" + std::string(name) + "\" among the resources";
    return false;
  }
  out = std::move(loaded);
  return true;
}

}  // namespace ui
