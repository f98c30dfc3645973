// The platform's skin bitmap "Windows 10 Desktopstyle.png": its regions (what
// the style sources cut out of it) and the code that draws them. The bitmap has
// one version per scale in kSkinScales; the version of scale s holds exactly the
// regions drawn for s, so regions of different scales may share coordinates.
#pragma once

#include <string>
#include <vector>

#include "ui/graphics/bitmap.h"

namespace skingen {

inline constexpr const char* kSkinFileName = "Windows 10 Desktopstyle.png";
// The same version as a row image (ui/graphics/rowimage.h), as the program stores it.
inline constexpr const char* kSkinRowsFileName = "Windows 10 Desktopstyle.rows";
// The transparent border kept right of and below a version's last region,
// so that sampling next to a region's edge reads transparency, as it would
// anywhere else in the bitmap.
inline constexpr int kSkinMargin = 4;
inline constexpr float kSkinScales[] = {1.0F, 1.5F, 2.0F};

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
};

// Every region, in the order of the documentation table.
const std::vector<SkinRegion>& SkinRegions();

// The size of the version for `scale`: as wide and high as its regions
// reach, plus kSkinMargin, rounded up to a multiple of 4. A version is only
// as large as its own regions need: the smaller it is, the less a window's
// first paint inflates.
ui::TSize SkinSize(float scale);

// The version of the bitmap for `scale` (one of kSkinScales), drawn from code:
// the regions of that scale, transparent elsewhere.
ui::TBitmap DrawSkin(float scale);

// "1.0", "1.5", "2.0": a scale as written in the table and in the folder names
// of the versions.
std::string ScaleText(float scale);

// The documentation table of the regions (styles/skin-regions.md).
std::string RegionsMarkdown();

}  // namespace skingen
