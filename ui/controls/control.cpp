#include "ui/controls/control.h"

namespace ui {

const ClassInfo& TBounds::StaticClass() {
  static const ClassInfo info = DescribeClass<TBounds, TPersistent>("TBounds", [](auto& b) {
    b.Prop("Left", &TBounds::Left);
    b.Prop("Top", &TBounds::Top);
    b.Prop("Right", &TBounds::Right);
    b.Prop("Bottom", &TBounds::Bottom);
  });
  return info;
}

const ClassInfo& TControlSize::StaticClass() {
  static const ClassInfo info = DescribeClass<TControlSize, TSizeF>(
      "TControlSize", [](auto& b) { b.Prop("PlatformDefault", &TControlSize::SetPlatformDefault); });
  return info;
}

void TControlSize::SetPlatformDefault(bool v) {
  PlatformDefault = v;
  if (v && onPlatformDefault) onPlatformDefault();
}

const ClassInfo& TControl::StaticClass() {
  static const ClassInfo info = DescribeClass<TControl, TVisualObject>("TControl", [](auto& b) {
    b.Object("Position", &TControl::Position);
    b.Object("Size", &TControl::Size);
    b.Object("Margins", &TControl::Margins);
    b.Object("Padding", &TControl::Padding);
    b.Prop("Align", &TControl::Align);
    b.Prop("Visible", &TControl::Visible);
    b.Prop("Enabled", &TControl::Enabled);
    b.Prop("CanFocus", &TControl::CanFocus);
    b.Prop("HitTest", &TControl::HitTest);
    b.Prop("DisableFocusEffect", &TControl::DisableFocusEffect);
    b.Prop("TabOrder", &TControl::TabOrder);
    b.Prop("StyleName", &TControl::StyleName);
  });
  return info;
}

TControl::TControl(TComponent* owner) : TVisualObject(owner) {
  Position.onChange = [this] { Resized(); };
  Size.onChange = [this] { Resized(); };
  Size.onPlatformDefault = [this] { ApplyDefaultSize(); };
}

void TControl::ApplyDefaultSize() {
  // Called through the size object, after construction, so the virtual
  // defaults of the final class are in effect.
  Size.SetWidth(DefaultWidth());
  Size.SetHeight(DefaultHeight());
}

void TControl::SetBounds(float x, float y, float w, float h) {
  Position.SetX(x);
  Position.SetY(y);
  Size.SetWidth(w);
  Size.SetHeight(h);
}

const ClassInfo& TStyledControl::StaticClass() {
  static const ClassInfo info = DescribeClass<TStyledControl, TControl>(
      "TStyledControl", [](auto& b) { b.Prop("StyleLookup", &TStyledControl::StyleLookup); });
  return info;
}

const ClassInfo& TTextControl::StaticClass() {
  static const ClassInfo info =
      DescribeClass<TTextControl, TStyledControl>("TTextControl", [](auto& b) { b.Prop("Text", &TTextControl::SetText); });
  return info;
}

void TTextControl::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  TextChanged();
}

}  // namespace ui
