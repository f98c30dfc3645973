#include "ui/controls/control.h"

#include "ui/controls/accessibility.h"
#include "ui/graphics/align.h"

namespace ui {

namespace {
// The root a control is shown in, seen as its host.
IControlHost* HostOf(const TControl& control) {
  for (TVisualObject* p = control.Parent(); p != nullptr; p = p->Parent()) {
    if (auto* host = dynamic_cast<IControlHost*>(p)) return host;
  }
  return nullptr;
}
}  // namespace

const ClassInfo& TBounds::StaticClass() {
  static const ClassInfo info = DescribeClass<TBounds, TPersistent>("TBounds", [](auto& b) {
    b.Prop("Left", &TBounds::Left, TPropEffect::Relayout);
    b.Prop("Top", &TBounds::Top, TPropEffect::Relayout);
    b.Prop("Right", &TBounds::Right, TPropEffect::Relayout);
    b.Prop("Bottom", &TBounds::Bottom, TPropEffect::Relayout);
  });
  return info;
}

void TBounds::PropertyChanged(TPropEffect) {
  if (onChange) onChange();
}

const ClassInfo& TControlSize::StaticClass() {
  static const ClassInfo info = DescribeClass<TControlSize, TSizeF>("TControlSize", [](auto& b) {
    b.Prop("PlatformDefault", &TControlSize::GetPlatformDefault, &TControlSize::SetPlatformDefault);
  });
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
    b.Prop("Align", &TControl::Align, TPropEffect::Relayout);
    b.Prop("Visible", &TControl::visible_, TPropEffect::Relayout);
    b.Prop("Enabled", &TControl::enabled_, TPropEffect::Repaint);
    b.Prop("CanFocus", &TControl::CanFocus);
    b.Prop("HitTest", &TControl::HitTest);
    b.Prop("DisableFocusEffect", &TControl::DisableFocusEffect, TPropEffect::Repaint);
    b.Prop("TabOrder", &TControl::tabOrder_);
    b.Prop("StyleName", &TControl::styleName_, TPropEffect::Repaint);
  });
  return info;
}

void TControl::PropertyChanged(TPropEffect effect) {
  if (effect == TPropEffect::None) return;
  if (effect == TPropEffect::Relayout) {
    Realign();
    if (auto* parent = DynamicCast<TControl>(Parent())) parent->Realign();
  }
  Repaint();
}

void TControl::Realign() { needsLayout_ = true; }

void TControl::ApplyLayout() {
  if (needsLayout_) {
    needsLayout_ = false;
    std::vector<TControl*> placed;
    std::vector<TAlignItem> items;
    bool any = false;
    for (TVisualObject* child : Children()) {
      auto* c = DynamicCast<TControl>(child);
      if (c == nullptr) continue;
      placed.push_back(c);
      items.push_back(
          TAlignItem{c->Align, TRectF::FromSize(c->Position.X, c->Position.Y, c->Size.Width, c->Size.Height),
                     TEdgesF{c->Margins.Left, c->Margins.Top, c->Margins.Right, c->Margins.Bottom}, c->Visible()});
      any = any || c->Align != TAlignLayout::None;
    }
    if (any) {
      const std::vector<TRectF> rects = AlignChildren(
          Size.Width, Size.Height, TEdgesF{Padding.Left, Padding.Top, Padding.Right, Padding.Bottom}, items);
      for (std::size_t i = 0; i < placed.size() && i < rects.size(); ++i) {
        if (items[i].align == TAlignLayout::None || !items[i].visible) continue;
        const TRectF& r = rects[i];
        placed[i]->SetBounds(r.Left, r.Top, r.Width(), r.Height());
      }
    }
    // Setting the bounds above asked for layout again; this pass is it.
    needsLayout_ = false;
  }
  for (TVisualObject* child : Children()) {
    if (auto* c = DynamicCast<TControl>(child)) c->ApplyLayout();
  }
}

TControl::~TControl() {
  if (IControlHost* host = HostOf(*this)) host->Forget(this);
}

TControl::TControl(TComponent* owner) : TVisualObject(owner) {
  static int lastAccessibleId = 0;
  accessibleId_ = ++lastAccessibleId;
  Position.onChange = [this] {
    if (auto* parent = DynamicCast<TControl>(Parent())) parent->Realign();
    Resized();
  };
  Size.onChange = [this] {
    Realign();
    if (auto* parent = DynamicCast<TControl>(Parent())) parent->Realign();
    Resized();
  };
  Size.onPlatformDefault = [this] { ApplyDefaultSize(); };
  Margins.onChange = [this] {
    if (auto* parent = DynamicCast<TControl>(Parent())) parent->Realign();
    Repaint();
  };
  Padding.onChange = [this] {
    Realign();
    Repaint();
  };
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
  IControlHost* host = HostOf(*this);
  return host != nullptr ? &host->HostRoot() : nullptr;
}

std::vector<std::uint64_t> TControl::StateLook() const {
  return {static_cast<std::uint64_t>(mouseOver_) | (static_cast<std::uint64_t>(pressed_) << 1) |
          (static_cast<std::uint64_t>(focused_) << 2)};
}

void TControl::Repaint() {
  if (IControlHost* host = HostOf(*this)) host->Invalidate(AbsoluteRect());
}

void TControl::PaintTree(TCanvas& canvas) {
  if (!visible_ || Size.Width <= 0 || Size.Height <= 0) return;
  ApplyLayout();
  const std::size_t depth = canvas.SaveDepth();
  canvas.Save();
  canvas.Translate(Position.X, Position.Y);
  if (ClipToBounds) canvas.IntersectClip(LocalRect());
  if (!canvas.ClipDevice().IsEmpty()) {
    Paint(canvas);
    PaintChildren(canvas, 0);
  }
  canvas.RestoreTo(depth);
}

void TControl::PaintChildren(TCanvas& canvas, std::size_t first) {
  canvas.Save();
  if (ClipToBounds) canvas.IntersectClip(ChildClipRect());
  const auto& children = Children();
  for (std::size_t i = first; i < children.size(); ++i) {
    if (auto* c = DynamicCast<TControl>(children[i])) c->PaintTree(canvas);
  }
  canvas.Restore();
}

TControl* TControl::ControlAt(TPointF p) {
  if (!visible_ || !TRectF::FromSize(Position.X, Position.Y, Size.Width, Size.Height).Contains(p)) return nullptr;
  const TPointF local{p.X - Position.X, p.Y - Position.Y};
  const auto& children = Children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (auto* c = DynamicCast<TControl>(*it)) {
      if (TControl* hit = c->ControlAt(local)) return hit;
    }
  }
  return HitTest && enabled_ ? this : nullptr;
}

std::vector<TControl*> TControl::AccChildren() const { return AccessibleControlsUnder(*this); }

void TControl::Paint(TCanvas&) {}
void TControl::MouseDown(TMouseButton, TShiftState, TPointF) {}
void TControl::MouseMove(TShiftState, TPointF) {}
void TControl::MouseUp(TMouseButton, TShiftState, TPointF) {}
bool TControl::MouseWheel(TShiftState, int, TPointF) { return false; }
bool TControl::KeyDown(TKey, TShiftState) { return false; }

const ClassInfo& TTextControl::StaticClass() {
  static const ClassInfo info = DescribeClass<TTextControl, TStyledControl>("TTextControl", [](auto& b) {
    b.Prop("Text", &TTextControl::Text, &TTextControl::SetText, TPropEffect::Repaint);
  });
  return info;
}

void TTextControl::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  TextChanged();
  NotifyAccessibility(*this, TAccEvent::NameChange);
}

std::string TTextControl::AccName() const { return !text_.empty() ? text_ : TStyledControl::AccName(); }

}  // namespace ui
