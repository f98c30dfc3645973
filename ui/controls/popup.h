// A popup root: the content of a drop-down window that belongs to a form.
#pragma once

#include <functional>

#include "ui/controls/root.h"
#include "ui/graphics/dropdown_place.h"

namespace ui {

class TPopupRoot : public TVisualObject, public TRoot {
  UI_CLASS(TPopupRoot)

  // `source` is the control that opened the popup (it owns the popup).
  explicit TPopupRoot(TControl* source);
  ~TPopupRoot() override;

  TControl* Source() const { return source_; }
  TRectF ClientRect() const override { return {0, 0, width_, height_}; }
  // The drop-down's controls look in the style book of the form that owns it.
  const IStyleSource* StyleBookSource() const override;
  // The window system tells the popup where it went: its size in its own
  // units, the side of its anchor and the rows it shows. It does so before
  // the popup first paints, and again whenever a compositor that places
  // popups changes its mind; the source lays its content out then.
  void Place(const TPopupGeometry& geometry) {
    width_ = geometry.width;
    height_ = geometry.height;
    if (onPlace) onPlace(geometry);
  }
  std::function<void(const TPopupGeometry&)> onPlace;

  // Closes the popup on behalf of its source (a click elsewhere, Escape,
  // the form losing the focus).
  std::function<void()> onDismiss;
  void Dismiss() {
    if (onDismiss) onDismiss();
  }

 private:
  TControl* source_;
  float width_ = 0;
  float height_ = 0;
};

}  // namespace ui
