// The platform's skin bitmap "Windows 10 Desktopstyle.png": its regions (what
// the style sources cut out of it) and the code that draws them.
#pragma once

#include <string>
#include <vector>

#include "ui/graphics/bitmap.h"

namespace skingen {

inline constexpr const char* kSkinFileName = "Windows 10 Desktopstyle.png";
inline constexpr int kSkinWidth = 512;
inline constexpr int kSkinHeight = 768;

enum class Art {
  ComboNormal,
  ComboHot,
  ComboPressed,
  ComboArrow,
  AccessoryMore,
  AccessoryCheckmark,
  AccessoryDetail,
  ButtonNormal,
  ButtonHot,
  ButtonPressed,
  ButtonFocused,
  ListBoxFrame,
  PopupFrame,
  ListItemSelection,
  ListItemHot,
  CheckBoxNormal,
  CheckBoxHot,
  CheckBoxPressed,
  CheckBoxCheckedNormal,
  CheckBoxCheckedHot,
  CheckBoxCheckedPressed,
};

struct SkinRegion {
  std::string name;  // e.g. "combo.normal"
  float scale;       // the link entry scale it is drawn for
  ui::TRect rect;    // source pixels
  ui::TEdgesF caps;  // cap insets, source pixels
  Art art;
  bool drawn;          // false: the region only reuses art drawn for another one
  std::string usedBy;  // the link sets that cut it
  int layer;           // where regions share pixels, the higher layer is drawn last and wins
};

// Every region, in the order of the documentation table.
const std::vector<SkinRegion>& SkinRegions();

// The whole bitmap, drawn from code.
ui::TBitmap DrawSkin();

// The documentation table of the regions (styles/skin-regions.md).
std::string RegionsMarkdown();

// Names of the regions whose rectangle shares pixels with `r` (other than r).
std::vector<std::string> SharedWith(const SkinRegion& r);

}  // namespace skingen
