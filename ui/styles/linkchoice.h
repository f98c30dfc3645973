// Which entry of a scale-keyed link set an image is drawn from.
#pragma once

#include <vector>

namespace ui {

// The scale of the bitmap version drawn from at a window scale. One version of
// each skin bitmap serves every scale, so it is the window's own scale.
float BitmapVersionScale(float windowScale);

// The index of the entry whose scale is nearest to `versionScale`; of two
// entries equally near, the one with the larger scale. Scales are compared in
// whole DPI (scale * 96, rounded), so that 1.25 lies exactly between 1.0 and
// 1.5. Returns -1 when there are no entries.
int ChooseLinkEntry(const std::vector<float>& entryScales, float versionScale);

}  // namespace ui
