/*
 * Both choices go through ChooseNearestScale; feeding the first result into the second keeps link
 * coordinates matched to the bitmap drawn from.
 */
#include "ui/styles/linkchoice.h"

#include "ui/core/scalechoice.h"

namespace ui {

float BitmapVersionScale(const std::vector<float>& versionScales, float windowScale) {
  const int i = ChooseNearestScale(versionScales, windowScale);
  return i < 0 ? windowScale : versionScales[static_cast<std::size_t>(i)];
}

int ChooseLinkEntry(const std::vector<float>& entryScales, float versionScale) {
  return ChooseNearestScale(entryScales, versionScale);
}

}  // namespace ui
