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

}  // namespace ui
