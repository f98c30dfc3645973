// The push button.
#pragma once

#include "ui/controls/control.h"

namespace ui {

class TButton : public TTextControl {
  UI_CLASS(TButton)

  explicit TButton(TComponent* owner);

  TNotifyEvent OnClick;
  void Click();

  float DefaultWidth() const override { return 80; }
  float DefaultHeight() const override { return 22; }

  void MouseUp(TMouseButton button, TShiftState shift, TPointF p) override;
  bool KeyDown(TKey key, TShiftState shift) override;

 protected:
  void Paint(TCanvas& canvas) override;
};

}  // namespace ui
