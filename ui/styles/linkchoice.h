// Which entry of a scale-keyed link set an image is drawn from.
#pragma once

#include <cmath>
#include <vector>

namespace ui {

// The smallest scale a link entry may have. An entry's caps are drawn at the
// window scale divided by its scale, so a tiny scale would make them
// arbitrarily large; real entries are made for scales from 1 up. A style with
// an entry below this (or with one that is not finite) fails to load.
inline constexpr float kMinLinkScale = 0.01F;
inline bool IsUsableLinkScale(float scale) { return std::isfinite(scale) && scale >= kMinLinkScale; }

// The scale of the bitmap version drawn from at a window scale: of the
// versions the bitmap has (`versionScales`), the nearest to the window scale,
// ties to the larger (ChooseNearestScale). Without versions, the window scale.
float BitmapVersionScale(const std::vector<float>& versionScales, float windowScale);

// The index of the entry whose scale is nearest to `versionScale`; of two
// entries equally near, the one with the larger scale, compared in whole DPI
// (ChooseNearestScale). Returns -1 when there are no entries. A link set's
// entries are coordinates in the bitmap version of the same scale, so
// `versionScale` is the scale of the version drawn from, not the window's.
int ChooseLinkEntry(const std::vector<float>& entryScales, float versionScale);

}  // namespace ui
