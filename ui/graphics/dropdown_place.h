// Where a drop-down list opens beside the control it drops from: below it
// when the screen's work area has room, else above it, else on the side with
// more room with as many whole rows as fit (the list then scrolls).
//
// Two levels. A popup is asked for relative to its owner window, in the
// owner's units (TPopupRequest): that is all the controls know, and all a
// window system whose compositor places popups needs. A window system that
// places popups itself resolves the request against the screen
// (ResolvePopup), which converts to device pixels of the monitor that holds
// the anchor and places there (PlaceDropDown). Pure geometry, no window.
#pragma once

#include <span>
#include <vector>

#include "ui/graphics/types.h"

namespace ui {

// The side of its anchor a popup prefers.
enum class TPopupSide { Below, Above };

// What may change when the popup does not fit on its preferred side.
struct TPopupAdjust {
  bool flip = true;     // open on the other side where that has room
  bool slide = true;    // move sideways into the work area
  bool shorten = true;  // show fewer whole rows (the list scrolls)
  friend bool operator==(const TPopupAdjust&, const TPopupAdjust&) = default;
};

struct TDropDownRequest {
  TRect workArea;  // the part of the monitor that windows may cover
  TRect anchor;    // the control the list drops from
  int width = 0;   // the width the list wants
  // The height of each row the list wants to show, in order, and what it
  // takes above and below its rows (frame, gaps). A list of n rows is
  // CeilToInt(chrome + the first n heights) high.
  std::span<const float> rows;
  float chrome = 0;
  TPopupSide side = TPopupSide::Below;
  TPopupAdjust adjust;
};

struct TDropDownPlace {
  TRect rect;          // the drop-down's window
  bool above = false;  // it opens above the anchor
  int rows = 0;        // the rows it shows whole (fewer than asked: it scrolls)
  friend bool operator==(const TDropDownPlace&, const TDropDownPlace&) = default;
};

// At least one row is shown even where none fits. Where the request allows
// no flip, the list stays on its side; where it allows no shortening, it
// keeps every row and may leave the work area; where it allows no slide, it
// starts at the anchor's left edge.
TDropDownPlace PlaceDropDown(const TDropDownRequest& request);

// A popup asked for beside an anchor of its owner window, in the owner's
// client units.
struct TPopupRequest {
  TRectF anchor;            // the control the popup drops from
  float width = 0;          // the width the popup wants
  std::vector<float> rows;  // the height of each row it wants to show
  float chrome = 0;         // what it takes above and below its rows
  TPopupSide side = TPopupSide::Below;
  TPopupAdjust adjust;
};

// What the popup got: its size in its own units, the side it opened on and
// the whole rows it shows.
struct TPopupGeometry {
  float width = 0;
  float height = 0;
  bool above = false;
  int rows = 0;
  friend bool operator==(const TPopupGeometry&, const TPopupGeometry&) = default;
};

// Where a rectangle lies on the screen, in device pixels of the screen: the
// rectangle itself, the work area of the monitor that holds it (the screen
// without the task bar and docked bars) and that monitor's scale.
struct TScreenSpot {
  TRect rect;
  TRect workArea;
  float scale = 1;
};

// A popup's window on the screen: its rectangle in device pixels of the
// screen and the scale it paints at.
struct TPopupPlace {
  TRect rect;
  float scale = 1;
  friend bool operator==(const TPopupPlace&, const TPopupPlace&) = default;
};

struct TResolvedPopup {
  TPopupPlace place;
  TPopupGeometry geometry;
};

// Resolves `request` on the screen. `anchor` is where the request's anchor
// lies (its rectangle at the scale of the monitor that holds it); the popup
// paints at that monitor's scale. Where that is the owner's scale
// (`ownerScale`) and the popup got what it asked for, its size in units is
// the one asked for, exactly; else it is what the placement left, in the
// popup's units. Its width is the window's in the popup's units unless the
// window holds the width asked for exactly.
TResolvedPopup ResolvePopup(const TPopupRequest& request, const TScreenSpot& anchor, float ownerScale);

// What a popup gets where nothing bounds it: everything it asked for, on its
// preferred side, at its owner's scale.
TPopupGeometry UnboundedPopup(const TPopupRequest& request);

}  // namespace ui
