// Where a form's window opens: at its designed place where the window fits
// in the work area of the monitor it opens on; else moved in, its top-left
// corner always on the work area and as much of the rest as fits. Pure
// geometry in device pixels of the screen.
#pragma once

#include "ui/graphics/types.h"

namespace ui {

// `window` is the whole window (frame included where the system draws one),
// at its designed place. Its size never changes: a window larger than the
// work area has its top-left corner at the work area's, and the rest runs
// past the right or bottom edge. An empty work area changes nothing.
TRect FitInWorkArea(const TRect& window, const TRect& workArea);

}  // namespace ui
