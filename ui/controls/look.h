// The platform's plain default look: colours and metrics that controls use
// when no style gives them their own.
#pragma once

#include "ui/graphics/text.h"
#include "ui/graphics/types.h"

namespace ui::look {

inline constexpr TAlphaColor kFormBackground = 0xFFF0F0F0;
inline constexpr TAlphaColor kFieldBackground = 0xFFFFFFFF;
inline constexpr TAlphaColor kText = 0xFF000000;
inline constexpr TAlphaColor kDisabledText = 0xFF6D6D6D;
inline constexpr TAlphaColor kBorder = 0xFF7A7A7A;
inline constexpr TAlphaColor kBorderHot = 0xFF171717;
inline constexpr TAlphaColor kAccent = 0xFF0078D7;
inline constexpr TAlphaColor kAccentText = 0xFFFFFFFF;
inline constexpr TAlphaColor kButtonFace = 0xFFE1E1E1;
inline constexpr TAlphaColor kButtonBorder = 0xFFADADAD;
inline constexpr TAlphaColor kButtonHotFace = 0xFFE5F1FB;
inline constexpr TAlphaColor kButtonPressedFace = 0xFFCCE4F7;
inline constexpr TAlphaColor kButtonPressedBorder = 0xFF005499;
inline constexpr TAlphaColor kListBorder = 0xFF828790;
inline constexpr TAlphaColor kPopupBorder = 0xFF646464;

// Text inset from the left edge of a field or row.
inline constexpr float kTextInset = 4;

inline TFont DefaultFont() { return TFont{}; }

}  // namespace ui::look
