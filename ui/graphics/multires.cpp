#include "ui/graphics/multires.h"

#include <algorithm>
#include <cmath>

#include "ui/core/scalechoice.h"
#include "ui/graphics/png.h"

namespace ui {

void TMultiResBitmap::Add(float scale, TBitmap bitmap) {
  const long dpi = ScaleDpi(scale);
  auto it = std::find_if(versions_.begin(), versions_.end(),
                         [dpi](const TBitmapVersion& v) { return ScaleDpi(v.scale) >= dpi; });
  if (it != versions_.end() && ScaleDpi(it->scale) == dpi) {
    it->bitmap = std::move(bitmap);
    return;
  }
  versions_.insert(it, TBitmapVersion{scale, std::move(bitmap)});
}

std::vector<float> TMultiResBitmap::Scales() const {
  std::vector<float> out;
  out.reserve(versions_.size());
  for (const TBitmapVersion& v : versions_) out.push_back(v.scale);
  return out;
}

const TBitmapVersion* TMultiResBitmap::Version(float windowScale) const {
  const std::vector<float> scales = Scales();
  const int i = ChooseNearestScale(scales, windowScale);
  return i < 0 ? nullptr : &versions_[static_cast<std::size_t>(i)];
}

std::string BitmapVersionResourceName(std::string_view name, float scale) {
  const long percent = std::lround(static_cast<double>(scale) * 100.0);
  const long fraction = percent % 100;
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
  out = TMultiResBitmap();
  TMultiResBitmap loaded;
  for (const float scale : kBitmapResourceScales) {
    const std::string resource = BitmapVersionResourceName(name, scale);
    const auto bytes = source.Find(resource);
    if (!bytes) continue;
    TBitmap bitmap;
    std::string why;
    if (!DecodePng(bytes->data(), bytes->size(), bitmap, &why)) {
      if (error != nullptr) {
        *error = "bitmap resource \"";
        error->append(resource).append("\": ").append(why);
      }
      return false;
    }
    loaded.Add(scale, std::move(bitmap));
  }
  if (loaded.IsEmpty()) {
    if (error != nullptr) *error = "no version of the bitmap \"" + std::string(name) + "\" among the resources";
    return false;
  }
  out = std::move(loaded);
  return true;
}

}  // namespace ui
