// Where a drop-down list opens beside the control it drops from: below it
// when the screen's work area has room, else above it, else on the side with
// more room with as many whole rows as fit (the list then scrolls). Pure
// geometry in device pixels of the screen: the caller converts from units
// with the scale of the monitor that holds the control.
#pragma once

#include <span>

#include "ui/graphics/types.h"

namespace ui {

struct TDropDownRequest {
  TRect workArea;  // the part of the monitor that windows may cover
  TRect anchor;    // the control the list drops from
  int width = 0;   // the width the list wants
  // The height of each row the list wants to show, in order, and what it
  // takes above and below its rows (frame, gaps). A list of n rows is
  // CeilToInt(chrome + the first n heights) high.
  std::span<const float> rows;
  float chrome = 0;
};

struct TDropDownPlace {
  TRect rect;          // the drop-down's window
  bool above = false;  // it opens above the anchor
  int rows = 0;        // the rows it shows whole (fewer than asked: it scrolls)
  friend bool operator==(const TDropDownPlace&, const TDropDownPlace&) = default;
};

// At least one row is shown even where none fits.
TDropDownPlace PlaceDropDown(const TDropDownRequest& request);

}  // namespace ui
