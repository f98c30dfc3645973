// A popup root: the content of a drop-down window that belongs to a form.
#pragma once

#include <functional>

#include "ui/controls/root.h"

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
  void SetClientSize(float w, float h) {
    width_ = w;
    height_ = h;
  }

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
