// The program's icon for the window manager: the icon file the build draws
// (an .ico, as the Windows executable carries it) as _NET_WM_ICON data.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/core/resources.h"

namespace ui::x11 {

// For every image of the icon file with an alpha channel (32-bit bitmaps and
// PNG images), in the file's order: its width, its height, then its pixels
// row by row, top first, each straight (not premultiplied) 0xAARRGGBB.
// Images with a palette are skipped (each size also comes with alpha), and so
// is anything damaged: an entry that points outside the file, a size that does
// not match its bytes. Empty when nothing is usable.
std::vector<std::uint32_t> NetWmIcon(ResourceBytes ico);

}  // namespace ui::x11
