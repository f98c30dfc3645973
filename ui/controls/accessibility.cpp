#include "ui/controls/accessibility.h"

#include "ui/controls/forms.h"

namespace ui {

namespace {

bool IsElement(const TControl* c) { return c != nullptr && c->AccRole().has_value(); }

void CollectElements(const TVisualObject& parent, std::vector<TControl*>& out) {
  for (TVisualObject* child : parent.Children()) {
    auto* c = DynamicCast<TControl>(child);
    if (c == nullptr) continue;
    if (IsElement(c)) {
      out.push_back(c);
    } else {
      CollectElements(*c, out);
    }
  }
}

// The form a control is shown on, directly or through the drop-down it sits in.
TCustomForm* FormOf(const TControl& control) {
  TRoot* root = control.Root();
  if (auto* popup = dynamic_cast<TPopupRoot*>(root))
    root = popup->Source() != nullptr ? popup->Source()->Root() : nullptr;
  return dynamic_cast<TCustomForm*>(root);
}

bool IsShown(TControl& control) {
  for (TVisualObject* p = &control; p != nullptr; p = p->Parent()) {
    if (auto* c = DynamicCast<TControl>(p); c != nullptr && !c->Visible()) return false;
  }
  return control.Root() != nullptr;
}

bool IsEnabled(TControl& control) {
  TControl* top = &control;
  for (TVisualObject* p = &control; p != nullptr; p = p->Parent()) {
    if (auto* c = DynamicCast<TControl>(p)) {
      if (!c->Enabled()) return false;
      top = c;
    }
  }
  // A drop-down list and its rows are as available as the control they drop
  // down from.
  TControl* owner = top->AccOwner();
  return owner == nullptr || IsEnabled(*owner);
}

// The shown form that `control` belongs to and its window system, which
// listeners hear through; nullptr when nobody can be listening.
IWindowSystem* ListenedTo(const TControl& control, TCustomForm*& form) {
  form = FormOf(control);
  return form != nullptr && form->Visible() ? form->WindowSystem() : nullptr;
}

}  // namespace

int TAccElement::Id() const { return control_ != nullptr ? control_->AccessibleId() : 0; }

std::optional<TAccElement> TAccElement::Find(TCustomForm& form, int id) {
  std::vector<TAccElement> pending{TAccElement(form)};
  while (!pending.empty()) {
    TAccElement e = pending.back();
    pending.pop_back();
    if (e.Id() == id) return e;
    for (const TAccElement& child : e.Children()) pending.push_back(child);
  }
  return std::nullopt;
}

std::optional<TAccElement> TAccElement::Focus(TCustomForm& form) {
  TControl* focused = form.Focused();
  if (focused == nullptr || !focused->IsFocused()) return std::nullopt;
  if (TControl* part = focused->AccFocusedPart()) return TAccElement(form, *part);
  for (TVisualObject* p = focused; p != nullptr && p != &form; p = p->Parent()) {
    auto* c = DynamicCast<TControl>(p);
    if (IsElement(c)) return TAccElement(form, *c);
  }
  return TAccElement(form);
}

std::optional<TAccElement> TAccElement::At(TCustomForm& form, const TRoot& root, TPointF p) {
  // The last element in tree order that is shown in `root` and holds the
  // point: children come after their parent and are painted over earlier
  // siblings.
  std::optional<TAccElement> hit;
  if (&root == static_cast<TRoot*>(&form) && form.ClientRect().Contains(p)) hit = TAccElement(form);
  std::vector<TAccElement> pending{TAccElement(form)};
  while (!pending.empty()) {
    TAccElement e = pending.back();
    pending.pop_back();
    const TAccBounds b = e.Bounds();
    if (e.control_ != nullptr && b.root == &root && b.rect.Contains(p) &&
        (e.States() & (asInvisible | asOffscreen)) == 0) {
      hit = e;
    }
    const std::vector<TAccElement> children = e.Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
  return hit;
}

TAccRole TAccElement::Role() const {
  return control_ != nullptr ? control_->AccRole().value_or(TAccRole::Client) : TAccRole::Client;
}

std::string TAccElement::Name() const {
  if (control_ == nullptr) return !form_->Caption.empty() ? form_->Caption : form_->Name();
  return control_->AccName();
}

std::optional<std::string> TAccElement::Value() const {
  return control_ != nullptr ? control_->AccValue() : std::nullopt;
}

TAccStates TAccElement::States() const {
  if (control_ == nullptr) return form_->Visible() ? TAccStates{0} : TAccStates{asInvisible};
  TAccStates s = 0;
  const bool shown = IsShown(*control_) && form_->Visible();
  const bool enabled = IsEnabled(*control_);
  if (!shown) s |= asInvisible;
  if (!enabled) s |= asUnavailable;
  // The drop-down list never has the focus itself: its owner or its rows have it.
  if (control_->CanFocus && shown && enabled && control_->AccOwner() == nullptr) s |= asFocusable;
  if (std::optional<TAccElement> focus = Focus(*form_); focus && *focus == *this) s |= asFocused;
  return control_->AccStates(s);
}

TAccBounds TAccElement::Bounds() const {
  if (control_ == nullptr) return {static_cast<TRoot*>(form_), form_->ClientRect()};
  TRoot* root = control_->Root();
  if (root == nullptr) return {};
  return {root, control_->AbsoluteRect()};
}

std::string TAccElement::DefaultAction() const {
  return control_ != nullptr ? control_->AccDefaultAction() : std::string();
}

// Whether actions may reach the element: it is available, and shown or a row
// of a closed drop-down (choosing one sets its owner's entry).
bool TAccElement::Actionable() const {
  if (control_ == nullptr) return false;
  const TAccStates s = States();
  if ((s & asUnavailable) != 0) return false;
  if ((s & asInvisible) == 0) return true;
  TControl* through = control_->AccActionsThrough();
  return through != nullptr && IsShown(*through);
}

bool TAccElement::DoDefaultAction() const { return Actionable() && control_->AccDoDefault(); }

bool TAccElement::Select(unsigned flags) const {
  if (!Actionable()) return false;
  bool done = false;
  if ((flags & asfTakeFocus) != 0) {
    TControl* target = control_->AccFocusTarget();
    if (target != nullptr && target->CanFocus) {
      form_->SetFocused(target);
      done = true;
    }
  }
  if (control_->AccSelect(flags)) done = true;
  return done;
}

std::optional<TAccElement> TAccElement::Parent() const {
  if (control_ == nullptr) return std::nullopt;
  if (TControl* owner = control_->AccOwner()) return TAccElement(*form_, *owner);
  for (TVisualObject* p = control_->Parent(); p != nullptr && p != form_; p = p->Parent()) {
    auto* c = DynamicCast<TControl>(p);
    if (IsElement(c)) return TAccElement(*form_, *c);
  }
  return TAccElement(*form_);
}

std::vector<TAccElement> TAccElement::Children() const {
  std::vector<TAccElement> out;
  const std::vector<TControl*> controls =
      control_ != nullptr ? control_->AccChildren() : AccessibleControlsUnder(*form_);
  out.reserve(controls.size());
  for (TControl* c : controls) out.push_back(TAccElement(*form_, *c));
  return out;
}

std::vector<TAccElement> TAccElement::Selection() const {
  std::vector<TAccElement> out;
  if (Role() != TAccRole::List) return out;
  for (const TAccElement& child : Children()) {
    if ((child.States() & asSelected) != 0) out.push_back(child);
  }
  return out;
}

std::vector<TControl*> AccessibleControlsUnder(const TVisualObject& parent) {
  std::vector<TControl*> out;
  CollectElements(parent, out);
  return out;
}

void NotifyPressedChanged(TControl& control) {
  // A push button shows being pressed in its states.
  if (control.AccRole() == TAccRole::PushButton) NotifyAccessibility(control, TAccEvent::StateChange);
}

void NotifyAccessibilityChildren(TControl& container, const TAccChildChange& change) noexcept {
  // A closed drop-down's list is in no window, yet in the tree: under its owner.
  const TControl* shown = &container;
  while (shown->Root() == nullptr && shown->AccOwner() != nullptr) shown = shown->AccOwner();
  TCustomForm* form = nullptr;
  IWindowSystem* ws = ListenedTo(*shown, form);
  if (ws == nullptr) return;
  try {
    ws->AccessibilityChildrenChanged(*form, container.AccessibleId(), change);
  } catch (...) {
    // A listener misses one change; the program goes on.
  }
}

void NotifyAccessibility(TControl& control, TAccEvent event) {
  TCustomForm* form = nullptr;
  IWindowSystem* ws = ListenedTo(control, form);
  if (ws == nullptr) return;
  // The element that stands for the control: itself or its nearest
  // ancestor that is an element.
  TControl* element = &control;
  while (element != nullptr && !IsElement(element)) element = DynamicCast<TControl>(element->Parent());
  const int id = element != nullptr ? element->AccessibleId() : 0;
  // The highlighted row of an open drop-down has the focus while its owner has it.
  if (event == TAccEvent::Selection && element != nullptr && element->AccFocusFollowsSelection()) {
    ws->AccessibilityEvent(*form, TAccEvent::Focus, id);
  }
  ws->AccessibilityEvent(*form, event, id);
}

}  // namespace ui
