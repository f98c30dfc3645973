#include "ui/controls/listbox.h"

#include <algorithm>
#include <stdexcept>

#include "ui/controls/styleobjects.h"
#include "ui/styles/lookup.h"

namespace ui {

// --- TListBoxItem -----------------------------------------------------------

const ClassInfo& TListBoxItem::StaticClass() {
  static const ClassInfo info = DescribeClass<TListBoxItem, TTextControl>(
      "TListBoxItem", [](auto& b) { b.Prop("IsSelected", &TListBoxItem::IsSelected, &TListBoxItem::SetIsSelected); });
  return info;
}

TListBoxItem::TListBoxItem(TComponent* owner) : TTextControl(owner) {
  // The list box takes the mouse for its rows.
  HitTest = false;
  ApplyDefaultSize();
}

TListBox* TListBoxItem::ListBox() const { return DynamicCast<TListBox>(Parent()); }

void TListBoxItem::SetIsSelected(bool v) {
  if (v == selected_) return;
  selected_ = v;
  RepaintInList();
  TListBox* box = ListBox();
  if (box == nullptr || IsLoading()) return;
  const int index = box->IndexOf(this);
  if (v) {
    box->SetItemIndex(index);
  } else if (box->ItemIndex() == index) {
    box->SetItemIndex(-1);
  }
}

void TListBoxItem::SetRowBounds(const TRectF& r) {
  placing_ = true;
  SetBounds(r.Left, r.Top, r.Width(), r.Height());
  placing_ = false;
}

void TListBoxItem::Resized() {
  if (!placing_) ownHeight_ = Height();
}

void TListBoxItem::TextChanged() {
  if (TListBox* box = ListBox()) box->ItemsChanged();
  RepaintInList();
}

void TListBoxItem::RepaintInList() {
  if (TListBox* box = ListBox()) {
    box->Repaint();
  } else {
    Repaint();
  }
}

std::optional<bool> TListBoxItem::StyleState(std::string_view property) const {
  if (property == "IsSelected") {
    const TListBox* box = ListBox();
    if (box != nullptr && box->DropDownMode()) return box->IsRowHighlighted(box->IndexOf(this));
    return selected_;
  }
  return TTextControl::StyleState(property);
}

void TListBoxItem::Paint(TCanvas& canvas) {
  // A style with a text object writes the text itself.
  if (DynamicCast<TActiveStyleTextObject>(FindStylePart("text")) != nullptr) return;
  // Otherwise the selection look comes from the style; the text goes into
  // its part "text", in "selectedforeground" while the row is selected.
  const bool selected = StyleState("IsSelected").value_or(false);
  const TAlphaColor color =
      selected ? PartColor("selectedforeground", PartColor("foreground", claBlack)) : PartColor("foreground", claBlack);
  canvas.FillText(PartRect("text", LocalRect()), Text(), PartFont("font"), color);
}

// --- TListBoxItemStyles -----------------------------------------------------

const ClassInfo& TListBoxItemStyles::StaticClass() {
  static const ClassInfo info = DescribeClass<TListBoxItemStyles, TPersistent>("TListBoxItemStyles", [](auto& b) {
    b.Prop("ItemStyle", &TListBoxItemStyles::ItemStyle);
    b.Prop("GroupHeaderStyle", &TListBoxItemStyles::GroupHeaderStyle);
    b.Prop("GroupFooterStyle", &TListBoxItemStyles::GroupFooterStyle);
  });
  return info;
}

// --- TListBoxStrings --------------------------------------------------------

const ClassInfo& TListBoxStrings::StaticClass() {
  static const ClassInfo info = DescribeClass<TListBoxStrings, TStrings>("TListBoxStrings", [](auto&) {});
  return info;
}

int TListBoxStrings::Count() const { return box_.Count(); }

std::string TListBoxStrings::Get(int index) const {
  TListBoxItem* item = box_.ItemByIndex(index);
  if (item == nullptr) throw std::out_of_range("list index out of bounds");
  return item->Text();
}

void TListBoxStrings::Insert(int index, const std::string& s) {
  if (index < 0 || index > Count()) throw std::out_of_range("list index out of bounds");
  // The list box owns the items made for its strings.
  auto* item = new TListBoxItem(&box_);
  item->SetText(s);
  // Items sit among the list box's children in list order.
  std::ptrdiff_t at = -1;
  if (TListBoxItem* next = box_.ItemByIndex(index)) {
    const auto& children = box_.Children();
    at = std::find(children.begin(), children.end(), next) - children.begin();
  }
  item->SetParent(&box_, at);
}

void TListBoxStrings::Delete(int index) {
  TListBoxItem* item = box_.ItemByIndex(index);
  if (item == nullptr) throw std::out_of_range("list index out of bounds");
  item->SetParent(nullptr);
  if (item->Owner() == &box_) delete item;
}

void TListBoxStrings::Clear() {
  while (Count() > 0) Delete(Count() - 1);
}

// --- TListBox ---------------------------------------------------------------

const ClassInfo& TListBox::StaticClass() {
  static const ClassInfo info = DescribeClass<TListBox, TStyledControl>("TListBox", [](auto& b) {
    b.Object("Items", &TListBox::Items);
    b.Prop("ItemIndex", &TListBox::ItemIndex, &TListBox::SetItemIndex);
    b.Prop("ItemHeight", &TListBox::ItemHeight, &TListBox::SetItemHeight);
    b.Object("DefaultItemStyles", &TListBox::DefaultItemStyles);
    b.Object("Viewport", &TListBox::Viewport);
    b.Event("OnChange", &TListBox::OnChange);
  });
  return info;
}

TListBox::TListBox(TComponent* owner) : TStyledControl(owner), items_(*this) {
  CanFocus = true;
  ApplyDefaultSize();
}

int TListBox::Count() const {
  int n = 0;
  for (TVisualObject* child : Children()) {
    if (DynamicCast<TListBoxItem>(child) != nullptr) ++n;
  }
  return n;
}

TListBoxItem* TListBox::ItemByIndex(int index) const {
  if (index < 0) return nullptr;
  int n = 0;
  for (TVisualObject* child : Children()) {
    if (auto* item = DynamicCast<TListBoxItem>(child)) {
      if (n++ == index) return item;
    }
  }
  return nullptr;
}

int TListBox::IndexOf(const TListBoxItem* item) const {
  int n = 0;
  for (TVisualObject* child : Children()) {
    if (auto* i = DynamicCast<TListBoxItem>(child)) {
      if (i == item) return n;
      ++n;
    }
  }
  return -1;
}

void TListBox::SetItemIndex(int index) {
  if (IsLoading()) {
    // The items may not all be read yet: apply the index once they are.
    pendingIndex_ = index;
    return;
  }
  if (index < -1 || index >= Count()) index = -1;
  if (index == itemIndex_) return;
  itemIndex_ = index;
  for (int i = 0; i < Count(); ++i) ItemByIndex(i)->SetIsSelected(i == index);
  ScrollIntoView(index);
  Change();
}

void TListBox::Loaded() {
  TStyledControl::Loaded();
  if (pendingIndex_ >= 0 && pendingIndex_ < Count()) {
    // Loading restores state; it is not a change the user made.
    itemIndex_ = pendingIndex_;
    for (int i = 0; i < Count(); ++i) ItemByIndex(i)->SetIsSelected(i == itemIndex_);
  }
  pendingIndex_ = -1;
  LayoutItems();
}

void TListBox::SetItemHeight(float height) {
  if (height == itemHeight_) return;
  itemHeight_ = height;
  ItemsChanged();
}

float TListBox::RowHeight(int index) const {
  if (itemHeight_ > 0) return itemHeight_;
  TListBoxItem* item = ItemByIndex(index);
  return item != nullptr ? item->OwnHeight() : 0;
}

float TListBox::RowsHeight(int count) const {
  float h = 0;
  for (int i = 0; i < count && i < Count(); ++i) h += RowHeight(i);
  return h;
}

int TListBox::RowAt(TPointF p) const {
  const TRectF view = ViewportRect();
  if (!view.Contains(p)) return -1;
  float y = view.Top - scroll_;
  for (int i = 0; i < Count(); ++i) {
    const float h = RowHeight(i);
    if (p.Y >= y && p.Y < y + h) return i;
    y += h;
  }
  return -1;
}

void TListBox::LayoutItems() {
  if (layingOut_) return;
  layingOut_ = true;
  const TRectF view = ViewportRect();
  float y = view.Top - scroll_;
  for (int i = 0; i < Count(); ++i) {
    TListBoxItem* item = ItemByIndex(i);
    const float h = RowHeight(i);
    item->SetRowBounds(TRectF::FromSize(view.Left, y, view.Width(), h));
    y += h;
  }
  layingOut_ = false;
}

void TListBox::ScrollTo(float offset) {
  const float maxScroll = std::max(0.0F, ContentHeight() - ViewportRect().Height());
  offset = std::clamp(offset, 0.0F, maxScroll);
  if (offset == scroll_) return;
  scroll_ = offset;
  LayoutItems();
  Repaint();
}

void TListBox::ScrollIntoView(int index) {
  if (index < 0 || index >= Count()) return;
  const float top = RowsHeight(index);
  const float bottom = top + RowHeight(index);
  const float view = ViewportRect().Height();
  if (top < scroll_) {
    ScrollTo(top);
  } else if (bottom > scroll_ + view) {
    ScrollTo(bottom - view);
  }
}

void TListBox::SetDropDownMode(bool on) {
  // The drop-down looks up its style again: it has a default style of its own.
  if (on != dropDown_) FreeStyle();
  dropDown_ = on;
  highlight_ = on ? itemIndex_ : -1;
  Repaint();
}

void TListBox::SetHighlight(int index) {
  if (index < -1 || index >= Count() || index == highlight_) return;
  highlight_ = index;
  ScrollIntoView(index);
  Repaint();
}

bool TListBox::IsRowHighlighted(int index) const {
  if (index < 0) return false;
  return dropDown_ ? index == highlight_ : index == itemIndex_;
}

void TListBox::ItemsChanged() {
  // The selection follows its item when items come or go before it.
  LayoutItems();
  Repaint();
  if (onItemsChanged) onItemsChanged();
}

void TListBox::ChildrenChanged() {
  if (itemIndex_ >= Count()) itemIndex_ = -1;
  if (highlight_ >= Count()) highlight_ = -1;
  ItemsChanged();
}

void TListBox::Change() {
  if (OnChange) OnChange(this);
}

int TListBox::PageRows() const {
  const float row = RowHeight(std::max(0, dropDown_ ? highlight_ : itemIndex_));
  return row > 0 ? std::max(1, static_cast<int>(ViewportRect().Height() / row)) : 1;
}

bool TListBox::MoveByKey(TKey key) {
  const int n = Count();
  if (n == 0) return false;
  const int current = dropDown_ ? highlight_ : itemIndex_;
  const int next = [&] {
    switch (key) {
      case TKey::Up: return current < 0 ? 0 : std::max(0, current - 1);
      case TKey::Down: return current < 0 ? 0 : std::min(n - 1, current + 1);
      case TKey::Home: return 0;
      case TKey::End: return n - 1;
      case TKey::PageUp: return std::max(0, current - PageRows());
      case TKey::PageDown: return std::min(n - 1, current + PageRows());
      default: return -1;
    }
  }();
  if (next < 0) return false;
  if (dropDown_) {
    SetHighlight(next);
  } else {
    SetItemIndex(next);
  }
  return true;
}

bool TListBox::KeyDown(TKey key, TShiftState shift) {
  if ((shift & (ssAlt | ssCtrl)) != 0) return false;
  return MoveByKey(key);
}

void TListBox::MouseDown(TMouseButton button, TShiftState, TPointF p) {
  if (button != TMouseButton::Left || dropDown_) return;
  const int row = RowAt(p);
  if (row >= 0) SetItemIndex(row);
}

void TListBox::MouseMove(TShiftState, TPointF p) {
  if (!dropDown_) return;
  const int row = RowAt(p);
  if (row >= 0) SetHighlight(row);
}

void TListBox::MouseUp(TMouseButton button, TShiftState, TPointF p) {
  if (button != TMouseButton::Left || !dropDown_) return;
  const int row = RowAt(p);
  if (row >= 0 && onChoose) onChoose(row);
}

bool TListBox::MouseWheel(TShiftState, int delta, TPointF) {
  const float view = ViewportRect().Height();
  if (ContentHeight() <= view) return false;
  // One notch (120) scrolls three rows, as the system does by default.
  const float row = RowHeight(0) > 0 ? RowHeight(0) : kDefaultItemHeight;
  ScrollTo(scroll_ - static_cast<float>(delta) / 120.0F * 3 * row);
  return true;
}

std::vector<std::string> TListBox::DefaultStyleNames() const {
  std::vector<std::string> names = TStyledControl::DefaultStyleNames();
  if (dropDown_) names.insert(names.begin(), "dropdownstyle");
  return names;
}

bool TListBox::SuitsStyle(const TControl& style) const {
  return FindByStyleName(const_cast<TControl&>(style), "background") != nullptr;
}

std::optional<bool> TListBox::StyleState(std::string_view property) const {
  // Without a focus effect the list never looks focused.
  if (property == "IsFocused") return IsFocused() && !DisableFocusEffect && !dropDown_;
  return TStyledControl::StyleState(property);
}

}  // namespace ui
