#include "ui/controls/control.h"

#include "ui/controls/accessibility.h"
#include "ui/controls/root.h"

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

TControl::~TControl() {
  if (TRoot* root = Root()) root->Forget(this);
}

TControl::TControl(TComponent* owner) : TVisualObject(owner) {
  static int lastAccessibleId = 0;
  accessibleId_ = ++lastAccessibleId;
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

TRectF TControl::AbsoluteRect() const {
  float x = Position.X;
  float y = Position.Y;
  for (TVisualObject* p = Parent(); p != nullptr; p = p->Parent()) {
    if (auto* c = DynamicCast<TControl>(p)) {
      x += c->Position.X;
      y += c->Position.Y;
    }
  }
  return TRectF::FromSize(x, y, Size.Width, Size.Height);
}

TPointF TControl::AbsoluteToLocal(TPointF p) const {
  const TRectF r = AbsoluteRect();
  return {p.X - r.Left, p.Y - r.Top};
}

TRoot* TControl::Root() const {
  for (TVisualObject* p = Parent(); p != nullptr; p = p->Parent()) {
    if (auto* root = dynamic_cast<TRoot*>(p)) return root;
  }
  return nullptr;
}

void TControl::Repaint() {
  if (TRoot* root = Root()) root->Invalidate(AbsoluteRect());
}

void TControl::PaintTree(TCanvas& canvas) {
  if (!Visible || Size.Width <= 0 || Size.Height <= 0) return;
  canvas.Save();
  canvas.Translate(Position.X, Position.Y);
  canvas.IntersectClip(LocalRect());
  if (!canvas.ClipDevice().IsEmpty()) {
    Paint(canvas);
    canvas.IntersectClip(ChildClipRect());
    for (TVisualObject* child : Children()) {
      if (auto* c = DynamicCast<TControl>(child)) c->PaintTree(canvas);
    }
  }
  canvas.Restore();
}

TControl* TControl::ControlAt(TPointF p) {
  if (!Visible || !TRectF::FromSize(Position.X, Position.Y, Size.Width, Size.Height).Contains(p)) return nullptr;
  const TPointF local{p.X - Position.X, p.Y - Position.Y};
  const auto& children = Children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (auto* c = DynamicCast<TControl>(*it)) {
      if (TControl* hit = c->ControlAt(local)) return hit;
    }
  }
  return HitTest && Enabled ? this : nullptr;
}

void TControl::Paint(TCanvas&) {}
void TControl::MouseDown(TMouseButton, TShiftState, TPointF) {}
void TControl::MouseMove(TShiftState, TPointF) {}
void TControl::MouseUp(TMouseButton, TShiftState, TPointF) {}
bool TControl::MouseWheel(TShiftState, int, TPointF) { return false; }
bool TControl::KeyDown(TKey, TShiftState) { return false; }

const ClassInfo& TStyledControl::StaticClass() {
  static const ClassInfo info = DescribeClass<TStyledControl, TControl>(
      "TStyledControl", [](auto& b) { b.Prop("StyleLookup", &TStyledControl::StyleLookup); });
  return info;
}

const ClassInfo& TTextControl::StaticClass() {
  static const ClassInfo info = DescribeClass<TTextControl, TStyledControl>(
      "TTextControl", [](auto& b) { b.Prop("Text", &TTextControl::SetText); });
  return info;
}

void TTextControl::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  TextChanged();
  NotifyAccessibility(*this, TAccEvent::NameChange);
}

}  // namespace ui
