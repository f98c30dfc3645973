/*
 * Funnels a left-button release, the Space and Return keys and the accessibility default action
 * into one click path that ends in OnClick. It also chooses the button's forced colours from its
 * state and draws the caption over the face the style supplies.
 */
#include "ui/controls/button.h"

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

// Enabled() is read at the release, so a button disabled while held down does not click.
void TButton::MouseUp(TMouseButton button, TShiftState, TPointF p) {
  // A click is a release over the button that was pressed.
  if (button == TMouseButton::Left && LocalRect().Contains(p) && Enabled()) Click();
}

bool TButton::KeyDown(TKey key, TShiftState shift) {
  // Returning false leaves Alt and Ctrl combinations unhandled, even with Space or Return; Shift
  // does not matter.
  if ((shift & (ssAlt | ssCtrl)) != 0) return false;
  if (key == TKey::Space || key == TKey::Return) {
    Click();
    return true;
  }
  return false;
}

TForcedLook TButton::ForcedLookFor(const TForcedState& s) {
  using enum TSystemColor;
  // The order of the tests is the precedence: disabled beats pressed, and pressed beats hot.
  if (!s.enabled) return {ButtonFace, GrayText, GrayText, std::nullopt};
  const auto focus = [&](TSystemColor text) { return s.focused ? std::optional(text) : std::nullopt; };
  if (s.pressed) return {Highlight, WindowText, HighlightText, focus(HighlightText)};
  return {ButtonFace, s.hot ? Highlight : WindowText, ButtonText, focus(ButtonText)};
}

void TButton::Paint(TCanvas& canvas) {
  // The face comes from the style; the caption goes into its part "text".
  const TTextParts& parts = TextParts();
  canvas.FillText(PartRect(parts.place, LocalRect()), Text(), PartFont(parts.font),
                  ShownTextColor(PartColor(parts.color, claBlack)), TTextAlign::Center, TTextAlign::Center);
}

}  // namespace ui
