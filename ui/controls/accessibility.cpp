#include "ui/controls/accessibility.h"

#include "ui/controls/button.h"
#include "ui/controls/combobox.h"
#include "ui/controls/forms.h"
#include "ui/controls/listbox.h"

namespace ui {

namespace {

enum class Kind { None, Combo, Button, List, Item };

Kind KindOf(TControl* c) {
  if (DynamicCast<TComboBox>(c) != nullptr) return Kind::Combo;
  if (DynamicCast<TButton>(c) != nullptr) return Kind::Button;
  if (DynamicCast<TListBox>(c) != nullptr) return Kind::List;
  if (DynamicCast<TListBoxItem>(c) != nullptr) return Kind::Item;
  return Kind::None;
}

// The combo box whose drop-down list `list` is, if it is one.
TComboBox* DropDownOwner(TControl* list) {
  auto* box = DynamicCast<TListBox>(list);
  auto* combo = box != nullptr ? DynamicCast<TComboBox>(box->Owner()) : nullptr;
  return combo != nullptr && combo->ListBox() == box ? combo : nullptr;
}

// The controls under `parent` that are elements; other controls (layouts,
// style objects) are looked through.
void CollectElements(TVisualObject& parent, std::vector<TControl*>& out) {
  for (TVisualObject* child : parent.Children()) {
    auto* c = DynamicCast<TControl>(child);
    if (c == nullptr) continue;
    if (KindOf(c) != Kind::None) {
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
  // A drop-down list and its rows are as available as their combo box.
  TComboBox* combo = DropDownOwner(top);
  return combo == nullptr || IsEnabled(*combo);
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
  if (auto* combo = DynamicCast<TComboBox>(focused); combo != nullptr && combo->DroppedDown()) {
    TListBox* list = combo->ListBox();
    if (TListBoxItem* row = list->ItemByIndex(list->Highlight())) return TAccElement(form, *row);
  }
  for (TVisualObject* p = focused; p != nullptr && p != &form; p = p->Parent()) {
    auto* c = DynamicCast<TControl>(p);
    if (c != nullptr && KindOf(c) != Kind::None) return TAccElement(form, *c);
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
  switch (KindOf(control_)) {
    case Kind::Combo: return TAccRole::ComboBox;
    case Kind::Button: return TAccRole::PushButton;
    case Kind::List: return TAccRole::List;
    case Kind::Item: return TAccRole::ListItem;
    case Kind::None: break;
  }
  return TAccRole::Client;
}

std::string TAccElement::Name() const {
  if (control_ == nullptr) return !form_->Caption.empty() ? form_->Caption : form_->Name();
  // What the control shows as its label, else the component's name.
  if (auto* text = DynamicCast<TTextControl>(control_); text != nullptr && !text->Text().empty()) return text->Text();
  if (TComboBox* combo = DropDownOwner(control_)) return combo->Name();
  return control_->Name();
}

std::optional<std::string> TAccElement::Value() const {
  if (auto* combo = DynamicCast<TComboBox>(control_)) return combo->Text();
  return std::nullopt;
}

TAccStates TAccElement::States() const {
  if (control_ == nullptr) return form_->Visible() ? TAccStates{0} : TAccStates{asInvisible};
  TAccStates s = 0;
  const bool shown = IsShown(*control_) && form_->Visible();
  const bool enabled = IsEnabled(*control_);
  if (!shown) s |= asInvisible;
  if (!enabled) s |= asUnavailable;
  // The drop-down list never has the focus itself: its combo box or its rows have it.
  if (control_->CanFocus && shown && enabled && DropDownOwner(control_) == nullptr) s |= asFocusable;
  if (std::optional<TAccElement> focus = Focus(*form_); focus && *focus == *this) s |= asFocused;
  switch (KindOf(control_)) {
    case Kind::Combo: {
      auto* combo = DynamicCast<TComboBox>(control_);
      s |= asHasPopup | (combo->DroppedDown() ? asExpanded : asCollapsed);
      break;
    }
    case Kind::Button:
      if (control_->IsPressed() && control_->IsMouseOver()) s |= asPressed;
      break;
    case Kind::Item: {
      auto* item = DynamicCast<TListBoxItem>(control_);
      TListBox* list = item->ListBox();
      s |= asSelectable;
      if (list != nullptr) {
        if (list->CanFocus && shown && enabled) s |= asFocusable;
        const bool selected = list->DropDownMode() ? list->IsRowHighlighted(list->IndexOf(item)) : item->IsSelected();
        if (selected) s |= asSelected;
        // A row outside the list's view is there but not seen.
        const TRectF view = list->ViewportRect().Offset(list->AbsoluteRect().Left, list->AbsoluteRect().Top);
        if (shown && item->AbsoluteRect().Intersect(view).IsEmpty()) s |= asOffscreen;
      }
      break;
    }
    case Kind::List:
    case Kind::None: break;
  }
  return s;
}

TAccBounds TAccElement::Bounds() const {
  if (control_ == nullptr) return {static_cast<TRoot*>(form_), form_->ClientRect()};
  TRoot* root = control_->Root();
  if (root == nullptr) return {};
  return {root, control_->AbsoluteRect()};
}

std::string TAccElement::DefaultAction() const {
  switch (KindOf(control_)) {
    case Kind::Button: return "Press";
    case Kind::Combo: return DynamicCast<TComboBox>(control_)->DroppedDown() ? "Close" : "Open";
    case Kind::Item: return "Select";
    case Kind::List:
    case Kind::None: break;
  }
  return {};
}

// Whether actions may reach the element: it is available, and shown or a row
// of a closed drop-down (choosing one sets its combo box's entry).
bool TAccElement::Actionable() const {
  if (control_ == nullptr) return false;
  const TAccStates s = States();
  if ((s & asUnavailable) != 0) return false;
  if ((s & asInvisible) == 0) return true;
  auto* item = DynamicCast<TListBoxItem>(control_);
  TComboBox* combo = item != nullptr ? DropDownOwner(item->ListBox()) : nullptr;
  return combo != nullptr && IsShown(*combo);
}

bool TAccElement::DoDefaultAction() const {
  if (!Actionable()) return false;
  switch (KindOf(control_)) {
    case Kind::Button: DynamicCast<TButton>(control_)->Click(); return true;
    case Kind::Combo: {
      auto* combo = DynamicCast<TComboBox>(control_);
      if (combo->DroppedDown()) {
        combo->CloseUp(true);
      } else {
        // The drop-down closes when its combo box loses the focus, so it
        // opens only with the focus.
        form_->SetFocused(combo);
        combo->DropDown();
      }
      return true;
    }
    case Kind::Item: {
      auto* item = DynamicCast<TListBoxItem>(control_);
      TListBox* list = item->ListBox();
      if (list == nullptr) return false;
      const int index = list->IndexOf(item);
      if (TComboBox* combo = DropDownOwner(list)) {
        if (combo->DroppedDown() && list->onChoose) {
          list->onChoose(index);  // as a click on the row
        } else {
          combo->SetItemIndex(index);
        }
      } else {
        list->SetItemIndex(index);
      }
      return true;
    }
    case Kind::List:
    case Kind::None: break;
  }
  return false;
}

bool TAccElement::Select(unsigned flags) const {
  if (!Actionable()) return false;
  bool done = false;
  auto* item = DynamicCast<TListBoxItem>(control_);
  TListBox* list = item != nullptr ? item->ListBox() : nullptr;
  TComboBox* dropDownOf = DropDownOwner(list);
  if ((flags & asfTakeFocus) != 0) {
    // A list's items take the focus through their list.
    TControl* target = item != nullptr ? static_cast<TControl*>(list) : control_;
    if (target != nullptr && dropDownOf == nullptr && target->CanFocus) {
      form_->SetFocused(target);
      done = true;
    }
  }
  if (item != nullptr && list != nullptr) {
    const int index = list->IndexOf(item);
    if ((flags & (asfTakeSelection | asfAddSelection)) != 0) {
      if (dropDownOf != nullptr && dropDownOf->DroppedDown()) {
        list->SetHighlight(index);
      } else if (dropDownOf != nullptr) {
        dropDownOf->SetItemIndex(index);
      } else {
        list->SetItemIndex(index);
      }
      done = true;
    } else if ((flags & asfRemoveSelection) != 0 && dropDownOf == nullptr && item->IsSelected()) {
      list->SetItemIndex(-1);
      done = true;
    }
  }
  return done;
}

std::optional<TAccElement> TAccElement::Parent() const {
  if (control_ == nullptr) return std::nullopt;
  if (TComboBox* combo = DropDownOwner(control_)) return TAccElement(*form_, *combo);
  for (TVisualObject* p = control_->Parent(); p != nullptr && p != form_; p = p->Parent()) {
    auto* c = DynamicCast<TControl>(p);
    if (c != nullptr && KindOf(c) != Kind::None) return TAccElement(*form_, *c);
  }
  return TAccElement(*form_);
}

std::vector<TAccElement> TAccElement::Children() const {
  std::vector<TAccElement> out;
  switch (KindOf(control_)) {
    case Kind::None: {
      std::vector<TControl*> controls;
      CollectElements(control_ != nullptr ? static_cast<TVisualObject&>(*control_) : *form_, controls);
      for (TControl* c : controls) out.push_back(TAccElement(*form_, *c));
      break;
    }
    case Kind::Combo: out.push_back(TAccElement(*form_, *DynamicCast<TComboBox>(control_)->ListBox())); break;
    case Kind::List:
      // The rows in list order, in one pass.
      for (TVisualObject* child : control_->Children()) {
        if (auto* item = DynamicCast<TListBoxItem>(child)) out.push_back(TAccElement(*form_, *item));
      }
      break;
    case Kind::Button:
    case Kind::Item: break;
  }
  return out;
}

std::vector<TAccElement> TAccElement::Selection() const {
  std::vector<TAccElement> out;
  if (KindOf(control_) != Kind::List) return out;
  for (const TAccElement& child : Children()) {
    if ((child.States() & asSelected) != 0) out.push_back(child);
  }
  return out;
}

void NotifyPressedChanged(TControl& control) {
  if (KindOf(&control) == Kind::Button) NotifyAccessibility(control, TAccEvent::StateChange);
}

void NotifyAccessibility(TControl& control, TAccEvent event) {
  TCustomForm* form = FormOf(control);
  if (form == nullptr || !form->Visible()) return;
  IWindowSystem* ws = form->WindowSystem();
  if (ws == nullptr) return;
  // The element that stands for the control: itself or its nearest
  // ancestor that is an element.
  TControl* element = &control;
  while (element != nullptr && KindOf(element) == Kind::None) element = DynamicCast<TControl>(element->Parent());
  const int id = element != nullptr ? element->AccessibleId() : 0;
  if (event == TAccEvent::Selection && element != nullptr) {
    // The highlighted row of an open drop-down has the focus while its
    // combo box has it.
    auto* item = DynamicCast<TListBoxItem>(element);
    TComboBox* combo = item != nullptr ? DropDownOwner(item->ListBox()) : nullptr;
    if (combo != nullptr && combo->DroppedDown() && combo->IsFocused()) {
      ws->AccessibilityEvent(*form, TAccEvent::Focus, id);
    }
  }
  ws->AccessibilityEvent(*form, event, id);
}

}  // namespace ui
