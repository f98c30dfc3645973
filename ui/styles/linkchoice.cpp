#include "ui/styles/linkchoice.h"

#include <cmath>
#include <cstdlib>

namespace ui {

namespace {
long Dpi(float scale) { return std::lround(static_cast<double>(scale) * 96.0); }
}  // namespace

float BitmapVersionScale(float windowScale) { return windowScale; }

int ChooseLinkEntry(const std::vector<float>& entryScales, float versionScale) {
  const long target = Dpi(versionScale);
  int best = -1;
  long bestDistance = 0;
  long bestDpi = 0;
  for (std::size_t i = 0; i < entryScales.size(); ++i) {
    const long dpi = Dpi(entryScales[i]);
    const long distance = std::labs(dpi - target);
    if (best < 0 || distance < bestDistance || (distance == bestDistance && dpi > bestDpi)) {
      best = static_cast<int>(i);
      bestDistance = distance;
      bestDpi = dpi;
    }
  }
  return best;
}

}  // namespace ui
