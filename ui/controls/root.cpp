/*
 * Turns a window's pointer and keyboard input into hover, press and focus changes on the controls
 * below self_, and paints that tree band by band. Pointer input is hit-tested first, and the
 * resulting flag changes go through SetState, which decides whether the control repaints and what
 * accessibility clients hear. hovered_, captured_ and focused_ are plain pointers shared by the
 * input methods, so a control has to be passed to Forget before it goes away.
 */
#include "ui/controls/root.h"

#include <algorithm>
#include <exception>
#include <string>

#include "ui/controls/accessibility.h"
#include "ui/controls/styling.h"

namespace ui {

void TRoot::Invalidate(const TRectF& r) {
  if (native_ != nullptr && !r.IsEmpty()) native_->Invalidate(r.Left, r.Top, r.Right, r.Bottom);
}

void TRoot::InvalidateAll() { Invalidate(ClientRect()); }

// Forced colours win over any style. Otherwise the style book is searched before the active style,
// and white is the result when neither holds the style.
TAlphaColor TRoot::Background() const {
  if (const TForcedColors* forced = ForcedColors()) return (*forced)[TSystemColor::Window];
  try {
    TStyleChain chain = {{}, {StyleBookSource(), &ActiveStyle()}};
    const TStyleFound found = LookupStyle(chain, "", {"backgroundstyle"});
    if (auto* style = DynamicCast<TVisualObject>(found.style)) return BrushColorOf(*style, "background", claWhite);
  } catch (const std::exception& e) {
    // A damaged background style: the window is painted white, and says why once.
    if (!backgroundReported_) {
      backgroundReported_ = true;
      ReportStyleProblem(std::string("the background style could not be applied (") + e.what() + ")");
    }
  }
  return claWhite;
}

// A 100 by 50 rectangle with maxPixels 2000 gives 20 rows a band: 0 to 20, 20 to 40, 40 to 50.
// With maxPixels 60 the division gives 0, which max raises to 1; a step of 0 would never end the
// loop.
std::vector<TRect> PaintBands(const TRect& dirty, int maxPixels) {
  std::vector<TRect> bands;
  if (dirty.IsEmpty()) return bands;
  const int rows = std::max(1, maxPixels / dirty.Width());
  for (int top = dirty.Top; top < dirty.Bottom; top += rows) {
    bands.push_back({dirty.Left, top, dirty.Right, std::min(dirty.Bottom, top + rows)});
  }
  return bands;
}

void TRoot::PaintDirty(const TRect& dirty, int maxPixels, const TPresentBand& present) {
  // Sizes are compared in 64 bits with kKeptBandPixels, 24576 pixels: a 200 by 100 band leaves its
  // buffer kept, a 300 by 100 band has it dropped.
  std::int64_t largest = 0;
  const std::vector<TRect> bands = PaintBands(dirty, maxPixels);
  for (const TRect& band : bands) largest = std::max<std::int64_t>(largest, std::int64_t{band.Width()} * band.Height());
  // A buffer let go after this paint takes a block of its own (kOwnHeapBlockBytes).
  if (largest > kKeptBandPixels) band_.Reserve(kOwnHeapBlockBytes / sizeof(std::uint32_t));
  PaintBandsInto(dirty, bands, band_, present);
  // The buffer is kept for the small repaints that follow (a control under
  // the pointer), not at the size of a whole window's: that one would stay
  // for the program's life after its first frame.
  if (largest > kKeptBandPixels) band_ = TBitmap();
}

void TRoot::PaintDirty(const TRect& dirty, int maxPixels, TBitmap& buffer, const TPresentBand& present) {
  PaintBandsInto(dirty, PaintBands(dirty, maxPixels), buffer, present);
}

void TRoot::PaintBandsInto(const TRect& dirty, const std::vector<TRect>& bands, TBitmap& buffer,
                           const TPresentBand& present) {
  for (const TRect& band : bands) {
    buffer.SetSize(band.Width(), band.Height());
    // The canvas starts at the band's corner, so controls paint in the same window coordinates
    // whichever band is being filled. Each band must be presented before the next pass reuses the
    // buffer.
    TCanvas canvas(buffer, Scale(), {band.Left, band.Top});
    canvas.IntersectClipDevice(dirty);
    PaintRoot(canvas);
    present(band, buffer);
  }
}

void TRoot::PaintRoot(TCanvas& canvas) {
  canvas.Clear(Background());
  for (TVisualObject* child : self_.Children()) {
    if (auto* c = DynamicCast<TControl>(child)) c->PaintTree(canvas);
  }
}

// Walks the children backwards, the reverse of PaintRoot, so that of two overlapping controls the
// one painted last, on top, is hit.
TControl* TRoot::HitTest(TPointF p) {
  const auto& children = self_.Children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (auto* c = DynamicCast<TControl>(*it)) {
      if (TControl* hit = c->ControlAt(p)) return hit;
    }
  }
  return nullptr;
}

void TRoot::SetState(TControl* control, MemberOf<TControl, bool> flag, bool value) {
  if (control == nullptr) return;
  const bool changed = control->*flag != value;
  // The look is taken before the flag is written and compared after FocusChanged has run, so a
  // change of look made there also counts.
  const std::vector<std::uint64_t> before = control->StateLook();
  control->*flag = value;
  if (flag == &TControl::focused_) control->FocusChanged();
  // A change that does not change the look (a list box whose frame is the
  // same under the pointer) paints nothing.
  if (control->StateLook() != before) control->StateChanged();
  if (flag == &TControl::focused_ && value) NotifyAccessibility(*control, TAccEvent::Focus);
  // A control looks pressed while it is pressed and the pointer is over it.
  if (changed &&
      ((flag == &TControl::pressed_ && control->mouseOver_) || (flag == &TControl::mouseOver_ && control->pressed_))) {
    NotifyPressedChanged(*control);
  }
}

void TRoot::SetHovered(TControl* control) {
  if (control == hovered_) return;
  SetState(hovered_, &TControl::mouseOver_, false);
  hovered_ = control;
  SetState(control, &TControl::mouseOver_, true);
}

void TRoot::MouseDown(TMouseButton button, TShiftState shift, TPointF p) {
  TControl* target = HitTest(p);
  // Hover is set before the press, so mouseOver_ already holds when pressed_ is set and the
  // pressed notice goes out. The control's own handler runs last and finds focus and capture in
  // place.
  SetHovered(target);
  if (target == nullptr) return;
  if (target->CanFocus) SetFocused(target);
  if (button == TMouseButton::Left) {
    captured_ = target;
    if (native_ != nullptr) native_->SetCapture(true);
    SetState(target, &TControl::pressed_, true);
  }
  target->MouseDown(button, shift, target->AbsoluteToLocal(p));
}

void TRoot::MouseMove(TShiftState shift, TPointF p) {
  TControl* under = HitTest(p);
  if (captured_ != nullptr) {
    // While a button is held the pressed control keeps the input; it looks
    // pressed only while the pointer is over it.
    SetHovered(under == captured_ ? captured_ : nullptr);
    captured_->MouseMove(shift, captured_->AbsoluteToLocal(p));
    return;
  }
  SetHovered(under);
  if (under != nullptr) under->MouseMove(shift, under->AbsoluteToLocal(p));
}

void TRoot::MouseUp(TMouseButton button, TShiftState shift, TPointF p) {
  TControl* target = captured_ != nullptr ? captured_ : HitTest(p);
  if (button == TMouseButton::Left && captured_ != nullptr) {
    // Capture ends before the control's MouseUp runs. The control still gets that call when the
    // pointer was released outside it, with a point beyond its bounds.
    captured_ = nullptr;
    if (native_ != nullptr) native_->SetCapture(false);
    SetState(target, &TControl::pressed_, false);
  }
  if (target != nullptr) target->MouseUp(button, shift, target->AbsoluteToLocal(p));
  // Hit-tested afresh, because the handler may have changed the controls and hover was limited to
  // the captured one during the press.
  SetHovered(HitTest(p));
}

void TRoot::MouseWheel(TShiftState shift, int delta, TPointF p) {
  // The control under the pointer first (a list scrolls), then the focus.
  for (TControl* c = HitTest(p); c != nullptr; c = DynamicCast<TControl>(c->Parent())) {
    if (c->MouseWheel(shift, delta, c->AbsoluteToLocal(p))) return;
  }
  if (focused_ != nullptr) focused_->MouseWheel(shift, delta, focused_->AbsoluteToLocal(p));
}

void TRoot::MouseLeave() {
  if (captured_ == nullptr) SetHovered(nullptr);
}

bool TRoot::KeyDown(TKey key, TShiftState shift) {
  // The focused control is asked first, so it can keep Tab for itself. Tab with Alt or Ctrl is not
  // used here.
  if (focused_ != nullptr && focused_->KeyDown(key, shift)) return true;
  if (key == TKey::Tab && (shift & (ssAlt | ssCtrl)) == 0) return FocusNext((shift & ssShift) != 0);
  return false;
}

bool TRoot::KeyChar(char32_t ch, std::uint32_t timeMs) {
  const bool control = ch < 0x20 || (ch >= 0x7F && ch <= 0x9F);
  const bool codePoint = ch <= 0x10FFFF && (ch < 0xD800 || ch > 0xDFFF);
  if (control || !codePoint || focused_ == nullptr) return false;
  return focused_->KeyChar(ch, timeMs);
}

void TRoot::Deactivated() {
  windowFocused_ = false;
  SetState(captured_, &TControl::pressed_, false);
  captured_ = nullptr;
  // Only the flag is cleared; focused_ still names the control, so Activated can give the focus
  // back to it.
  SetState(focused_, &TControl::focused_, false);
}

void TRoot::Activated() {
  windowFocused_ = true;
  SetState(focused_, &TControl::focused_, true);
}

void TRoot::SetFocused(TControl* control) {
  if (control == focused_) return;
  SetState(focused_, &TControl::focused_, false);
  focused_ = control;
  // In an inactive window the control is only remembered, with its flag false, until Activated
  // sets it.
  SetState(control, &TControl::focused_, windowFocused_);
}

namespace {
void CollectFocusable(TVisualObject& parent, std::vector<TControl*>& out) {
  std::vector<TControl*> level;
  for (TVisualObject* child : parent.Children()) {
    auto* c = DynamicCast<TControl>(child);
    // A hidden or disabled control takes everything below it out of the tab order.
    if (c != nullptr && c->Visible() && c->Enabled()) level.push_back(c);
  }
  // Tab order first; controls without one keep their place after those with one.
  std::stable_sort(level.begin(), level.end(), [](TControl* a, TControl* b) {
    // A negative tab order sorts as the largest: orders 2, -1, 0 come out as 0, 2, -1. The stable
    // sort keeps child order among equals.
    const int ta = a->TabOrder() < 0 ? INT32_MAX : a->TabOrder();
    const int tb = b->TabOrder() < 0 ? INT32_MAX : b->TabOrder();
    return ta < tb;
  });
  for (TControl* c : level) {
    if (c->CanFocus) {
      out.push_back(c);
    } else {
      // The children of a control that cannot take the focus stand in its place; those of one that
      // can are not visited.
      CollectFocusable(*c, out);
    }
  }
}
}  // namespace

bool TRoot::FocusNext(bool backwards) {
  std::vector<TControl*> order;
  CollectFocusable(self_, order);
  if (order.empty()) return false;
  auto it = std::find(order.begin(), order.end(), focused_);
  std::size_t next = 0;
  if (it == order.end()) {
    // With no focus, or a focused control that is no longer eligible, the walk starts at the end
    // it would enter from.
    next = backwards ? order.size() - 1 : 0;
  } else {
    const std::size_t i = static_cast<std::size_t>(it - order.begin());
    // The size is added before subtracting because the index is unsigned: backwards from 0 of 3
    // gives (0 + 2) % 3 = 2.
    next = backwards ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
  }
  SetFocused(order[next]);
  return true;
}

// Clears the pointers without SetState, so no notice or repaint is asked of a control that is
// going away.
void TRoot::Forget(TControl* control) {
  if (hovered_ == control) hovered_ = nullptr;
  if (captured_ == control) {
    captured_ = nullptr;
    if (native_ != nullptr) native_->SetCapture(false);
  }
  if (focused_ == control) focused_ = nullptr;
}

}  // namespace ui
