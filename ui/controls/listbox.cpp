#include "ui/controls/listbox.h"

#include <stdexcept>

namespace ui {

// --- TListBoxItem -----------------------------------------------------------

const ClassInfo& TListBoxItem::StaticClass() {
  static const ClassInfo info = DescribeClass<TListBoxItem, TTextControl>(
      "TListBoxItem", [](auto& b) { b.Prop("IsSelected", &TListBoxItem::SetIsSelected); });
  return info;
}

TListBoxItem::TListBoxItem(TComponent* owner) : TTextControl(owner) { ApplyDefaultSize(); }

TListBox* TListBoxItem::ListBox() const { return DynamicCast<TListBox>(Parent()); }

void TListBoxItem::SetIsSelected(bool v) {
  if (v == selected_) return;
  selected_ = v;
  if (TListBox* box = ListBox(); box != nullptr && !IsLoading()) {
    if (v) {
      for (int i = 0; i < box->Count(); ++i) {
        if (box->ItemByIndex(i) == this) box->SetItemIndex(i);
      }
    } else if (box->ItemIndex() >= 0 && box->ItemByIndex(box->ItemIndex()) == this) {
      box->SetItemIndex(-1);
    }
  }
}

void TListBoxItem::TextChanged() {
  if (TListBox* box = ListBox()) box->ItemsChanged();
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
  // Items sit among the list box's children in list order; find the child
  // position of the item that is now at `index`.
  std::ptrdiff_t at = -1;
  if (TListBoxItem* next = box_.ItemByIndex(index)) {
    const auto& children = box_.Children();
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (children[i] == next) at = static_cast<std::ptrdiff_t>(i);
    }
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
    b.Prop("ItemIndex", &TListBox::SetItemIndex);
    b.Prop("ItemHeight", &TListBox::SetItemHeight);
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
}

void TListBox::SetItemHeight(float height) {
  if (height == itemHeight_) return;
  itemHeight_ = height;
  ItemsChanged();
}

float TListBox::RowHeight(int index) const {
  if (itemHeight_ > 0) return itemHeight_;
  TListBoxItem* item = ItemByIndex(index);
  return item != nullptr ? item->Height() : 0;
}

void TListBox::ItemsChanged() {}

void TListBox::ChildrenChanged() {
  // An item that left the list takes the selection with it.
  if (itemIndex_ >= Count()) itemIndex_ = -1;
  ItemsChanged();
}

void TListBox::Change() {
  if (OnChange) OnChange(this);
}

}  // namespace ui
