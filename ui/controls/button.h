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

  std::optional<TAccRole> AccRole() const override { return TAccRole::PushButton; }
  // Pressed while held down with the pointer over it.
  TAccStates AccStates(TAccStates common) const override {
    return IsPressed() && IsMouseOver() ? common | asPressed : common;
  }
  std::string AccDefaultAction() const override { return "Press"; }

  // Under forced colours: a ButtonFace face framed in WindowText, its frame
  // in Highlight under the pointer, Highlight while pressed, GrayText when
  // not enabled; the focus indicator in its text colour.
  static TForcedLook ForcedLookFor(const TForcedState& state);
  std::optional<TForcedLook> ForcedLook() const override { return ForcedLookFor(ForcedStateNow()); }
  bool AccDoDefault() override {
    Click();
    return true;
  }

 protected:
  void Paint(TCanvas& canvas) override;
};

}  // namespace ui
