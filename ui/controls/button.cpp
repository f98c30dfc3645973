#include "ui/controls/button.h"

#include "ui/controls/look.h"

namespace ui {

const ClassInfo& TButton::StaticClass() {
  static const ClassInfo info =
      DescribeClass<TButton, TTextControl>("TButton", [](auto& b) { b.Event("OnClick", &TButton::OnClick); });
  return info;
}

TButton::TButton(TComponent* owner) : TTextControl(owner) {
  CanFocus = true;
  ApplyDefaultSize();
}

void TButton::Click() {
  if (OnClick) OnClick(this);
}

void TButton::MouseUp(TMouseButton button, TShiftState, TPointF p) {
  // A click is a release over the button that was pressed.
  if (button == TMouseButton::Left && LocalRect().Contains(p) && Enabled) Click();
}

bool TButton::KeyDown(TKey key, TShiftState shift) {
  if ((shift & (ssAlt | ssCtrl)) != 0) return false;
  if (key == TKey::Space || key == TKey::Return) {
    Click();
    return true;
  }
  return false;
}

void TButton::Paint(TCanvas& canvas) {
  const TRectF r = LocalRect();
  const bool pressed = IsPressed() && IsMouseOver();
  const TAlphaColor face = pressed         ? look::kButtonPressedFace
                           : IsMouseOver() ? look::kButtonHotFace
                                           : look::kButtonFace;
  const TAlphaColor border = pressed                        ? look::kButtonPressedBorder
                             : IsMouseOver() || IsFocused() ? look::kAccent
                                                            : look::kButtonBorder;
  canvas.FillRect(r, face);
  canvas.DrawFrame(r, 1, border);
  if (IsFocused() && !DisableFocusEffect) canvas.DrawFrame(r.Inflate(-1), 1, border);
  canvas.FillText(r, Text(), look::DefaultFont(), Enabled ? look::kText : look::kDisabledText, TTextAlign::Center,
                  TTextAlign::Center);
}

}  // namespace ui
