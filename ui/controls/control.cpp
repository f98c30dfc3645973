/*
 * Gives a control its place, layout, painting and hit testing inside a tree of visual objects.
 * Changes to bounds, margins, padding or alignment mark a layout as pending through Realign, and
 * ApplyLayout carries it out from the top down, at the latest when PaintTree draws the control.
 * Position and Size report to PlaceChanged, which compares them with the last known bounds, marks
 * layouts, asks for repainting and calls Resized. Repaint requests, the farewell in the destructor
 * and forced colours go through the nearest ancestor that is an IControlHost; without one they do
 * nothing.
 */
#include "ui/controls/control.h"

#include "ui/controls/accessibility.h"
#include "ui/graphics/align.h"

namespace ui {

namespace {
// The root a control is shown in, seen as its host.
IControlHost* HostOf(const TControl& control) {
  // The search starts at the parent, so a control that is itself a host does not find itself.
  for (TVisualObject* p = control.Parent(); p != nullptr; p = p->Parent()) {
    if (auto* host = dynamic_cast<IControlHost*>(p)) return host;
  }
  return nullptr;
}
}  // namespace

const ClassInfo& TControlSize::StaticClass() {
  static const ClassInfo info = DescribeClass<TControlSize, TSizeF>("TControlSize", [](auto& b) {
    b.Prop("PlatformDefault", &TControlSize::GetPlatformDefault, &TControlSize::SetPlatformDefault);
  });
  return info;
}

// Setting true applies the default size each time, even when the flag was already true; setting
// false leaves the size as it is.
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
    // The setters in the header reach these private fields by property name, so the strings here
    // and there must stay the same.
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
    // The parent is marked too, because Align and Visible decide how it places this control and
    // its siblings.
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
      // Children that are hidden or not aligned are listed too, so that placed, items and rects
      // share one index.
      items.push_back(
          TAlignItem{c->Align, TRectF::FromSize(c->Position.X, c->Position.Y, c->Size.Width, c->Size.Height),
                     TEdgesF{c->Margins.Left, c->Margins.Top, c->Margins.Right, c->Margins.Bottom}, c->Visible()});
      any = any || c->Align != TAlignLayout::None;
    }
    if (any) {
      const std::vector<TRectF> rects = AlignChildren(
          Size.Width, Size.Height, TEdgesF{Padding.Left, Padding.Top, Padding.Right, Padding.Bottom}, items);
      for (std::size_t i = 0; i < placed.size() && i < rects.size(); ++i) {
        // These children keep the bounds they have; the layout does not write to them.
        if (items[i].align == TAlignLayout::None || !items[i].visible) continue;
        const TRectF& r = rects[i];
        placed[i]->PlaceByLayout(r);
      }
    }
    // Setting the bounds above asked for layout again; this pass is it.
    needsLayout_ = false;
  }
  // Runs even when this control had no layout pending, since a descendant may have one. It comes
  // after the placing above, so children lay out their own contents at their new size.
  for (TVisualObject* child : Children()) {
    if (auto* c = DynamicCast<TControl>(child)) c->ApplyLayout();
  }
}

TControl::~TControl() {
  // Must happen here, while the base class still links the control to its parent; the host is
  // found through that link.
  if (IControlHost* host = HostOf(*this)) host->Forget(this);
}

TControl::TControl(TComponent* owner) : TVisualObject(owner) {
  static int lastAccessibleId = 0;
  accessibleId_ = ++lastAccessibleId;
  Position.onChange = [this](TPropEffect effect) { PlaceChanged(effect); };
  Size.onChange = [this](TPropEffect effect) { PlaceChanged(effect); };
  Size.onPlatformDefault = [this] { ApplyDefaultSize(); };
  Margins.onChange = [this](TPropEffect effect) {
    if (effect == TPropEffect::None) return;
    // Margins count in the parent's layout of this control, whereas Padding below counts in the
    // control's own layout of its children.
    if (auto* parent = DynamicCast<TControl>(Parent())) parent->Realign();
    Repaint();
  };
  Padding.onChange = [this](TPropEffect effect) {
    if (effect == TPropEffect::None) return;
    Realign();
    Repaint();
  };
}

void TControl::ApplyDefaultSize() {
  // Called through the size object, after construction, so the virtual
  // defaults of the final class are in effect.
  SetBounds(Position.X, Position.Y, DefaultWidth(), DefaultHeight());
}

// Each Set below fires onChange, which PlaceChanged ignores while placing_ is true. The outermost
// call then reports once, so going from (0, 0, 100, 22) to (5, 5, 80, 30) gives one layout request
// and one Resized instead of four.
void TControl::SetBounds(float x, float y, float w, float h) {
  const bool outer = !placing_;
  placing_ = true;
  try {
    Position.Set(&TPointFields::X, x);
    Position.Set(&TPointFields::Y, y);
    Size.Set(&TSizeFields::Width, w);
    Size.Set(&TSizeFields::Height, h);
  } catch (...) {
    // Only the outermost call clears the flag; a nested one leaves it set for the call around it.
    placing_ = !outer;
    throw;
  }
  if (!outer) return;
  placing_ = false;
  PlaceChanged(TPropEffect::Relayout);
}

void TControl::PlaceByLayout(const TRectF& r) {
  quietPlacing_ = true;
  SetBounds(r.Left, r.Top, r.Width(), r.Height());
  quietPlacing_ = false;
}

// Does nothing when the bounds equal placed_, so setting the same values again costs no layout or
// painting.
void TControl::PlaceChanged(TPropEffect effect) {
  if (effect == TPropEffect::None || placing_) return;
  const std::array<float, 4> now{Position.X, Position.Y, Size.Width, Size.Height};
  if (now == placed_) return;
  const std::array<float, 4> before = placed_;
  // Stored before the calls below, so that a bounds change made inside Resized is compared with
  // the new place.
  placed_ = now;
  if (effect == TPropEffect::Relayout) {
    // A move alone keeps the own layout valid, because children are placed relative to this
    // control.
    if (now[2] != before[2] || now[3] != before[3]) Realign();
    if (auto* parent = DynamicCast<TControl>(Parent())) parent->Realign();
  }
  if (!quietPlacing_) RepaintMove(TRectF::FromSize(before[0], before[1], before[2], before[3]));
  Resized();
}

void TControl::RepaintMove(const TRectF& before) {
  // Nothing is shown before a window shows it (a form being read, a copy
  // being taken before it is inserted).
  if (!visible_ || IsLoading()) return;
  IControlHost* root = HostOf(*this);
  if (root == nullptr || !root->Shown()) return;
  const TRectF old = PaintReach(before);
  const TRectF now = PaintReach(TRectF::FromSize(Position.X, Position.Y, Size.Width, Size.Height));
  const TRectF both = old.Union(now);
  // When one area holds the other, one request covers both: growing from 100 to 150 wide in place
  // asks for the new area alone. Otherwise two requests spare the space between the old and new
  // place.
  if (both == now || both == old) {
    root->Invalidate(both);
  } else {
    root->Invalidate(old);
    root->Invalidate(now);
  }
  // An aligned control moves its aligned neighbours: its parent's layout
  // places them within the parent's area.
  auto* parent = DynamicCast<TControl>(Parent());
  if (parent != nullptr && Align != TAlignLayout::None) {
    root->Invalidate(parent->PaintReach(
        TRectF::FromSize(parent->Position.X, parent->Position.Y, parent->Size.Width, parent->Size.Height)));
  }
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

// One bit per state: 1 for hovered, 2 for pressed, 4 for focused, so hovered and focused gives 5.
std::vector<std::uint64_t> TControl::StateLook() const {
  return {static_cast<std::uint64_t>(mouseOver_) | (static_cast<std::uint64_t>(pressed_) << 1) |
          (static_cast<std::uint64_t>(focused_) << 2)};
}

const TForcedColors* TControl::ForcedColors() const {
  IControlHost* host = HostOf(*this);
  return host != nullptr ? host->ForcedColors() : nullptr;
}

TForcedState TControl::ForcedStateNow() const {
  // A pressed control whose pointer has moved off it counts as not pressed here, though pressed_
  // stays set.
  return {.enabled = enabled_, .hot = mouseOver_, .pressed = pressed_ && mouseOver_, .focused = focused_};
}

std::uint64_t TForcedLook::Key() const {
  // Four bits per role: 0 for none, the role's ordinal + 1 otherwise.
  auto bits = [](std::optional<TSystemColor> role) -> std::uint64_t {
    return role ? static_cast<std::uint64_t>(*role) + 1 : 0;
  };
  // Fill with ordinal 2, no frame, text with ordinal 0 and no focus gives 3 + 256 = 259. Ordinals
  // must stay at 14 or below, or a role spills into the next one's bits.
  return bits(fill) | (bits(frame) << 4) | (bits(text) << 8) | (bits(focus) << 12);
}

void TControl::Repaint() {
  if (IControlHost* host = HostOf(*this)) host->Invalidate(AbsoluteRect());
}

TRectF TControl::PaintReach(const TRectF& bounds) const {
  // The origin of the parent in the root.
  TPointF origin;
  for (TVisualObject* p = Parent(); p != nullptr; p = p->Parent()) {
    if (auto* c = DynamicCast<TControl>(p)) origin = {origin.X + c->Position.X, origin.Y + c->Position.Y};
  }
  if (!PaintsOutside()) return bounds.Offset(origin.X, origin.Y);
  // Whatever clips it: the nearest ancestor that clips its painting.
  const TControl* child = this;
  for (TVisualObject* p = Parent(); p != nullptr; p = p->Parent()) {
    auto* c = DynamicCast<TControl>(p);
    if (c == nullptr) continue;
    // The clip is in the coordinates of c, and origin is at this point the origin of c in the
    // root.
    if (const std::optional<TRectF> clip = c->ChildClip(*child)) return clip->Offset(origin.X, origin.Y);
    // Steps origin up one level: with the parent at (10, 5) inside a grandparent at (100, 50), it
    // goes from (110, 55) to (100, 50).
    origin = {origin.X - c->Position.X, origin.Y - c->Position.Y};
    child = c;
  }
  const IControlHost* root = HostOf(*this);
  return root != nullptr ? root->ClientRect() : TRectF{};
}

std::optional<TRectF> TControl::ChildClip(const TControl&) const {
  if (!ClipToBounds) return std::nullopt;
  return ChildClipRect().Intersect(LocalRect());
}

void TControl::PaintTree(TCanvas& canvas) {
  // A hidden or empty control returns before ApplyLayout, so its pending layout waits until it is
  // painted.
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
  // Going back to the recorded depth also drops any saves that Paint left open.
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
  // Children are painted first to last, so the search runs backwards to hit the topmost one first.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (auto* c = DynamicCast<TControl>(*it)) {
      if (TControl* hit = c->ControlAt(local)) return hit;
    }
  }
  // A disabled or HitTest-less control still lets its children be hit; when none is, nullptr lets
  // the caller go on to what lies beneath.
  return HitTest && enabled_ ? this : nullptr;
}

std::vector<TControl*> TControl::AccChildren() const { return AccessibleControlsUnder(*this); }

void TControl::Paint(TCanvas&) {}
void TControl::MouseDown(TMouseButton, TShiftState, TPointF) {}
void TControl::MouseMove(TShiftState, TPointF) {}
void TControl::MouseUp(TMouseButton, TShiftState, TPointF) {}
bool TControl::MouseWheel(TShiftState, int, TPointF) { return false; }
bool TControl::KeyDown(TKey, TShiftState) { return false; }

bool TControl::KeyChar(char32_t, std::uint32_t) { return false; }

const ClassInfo& TTextControl::StaticClass() {
  static const ClassInfo info = DescribeClass<TTextControl, TStyledControl>("TTextControl", [](auto& b) {
    b.Prop("Text", &TTextControl::Text, &TTextControl::SetText, TPropEffect::Repaint);
  });
  return info;
}

void TTextControl::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  // The text is stored first, so overrides read the new value; the name event follows because
  // AccName answers with the text.
  TextChanged();
  NotifyAccessibility(*this, TAccEvent::NameChange);
}

std::string TTextControl::AccName() const { return !text_.empty() ? text_ : TStyledControl::AccName(); }

}  // namespace ui
