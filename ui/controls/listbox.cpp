/*
 * Keeps the items of a list box as numbered rows with at most one selected row, and handles
 * layout, scrolling, keys, mouse and accessibility for them. Rows are child controls, so items
 * added through the strings or by setting a parent both pass through ChildInserted and
 * ChildRemoved, which keep `rows_`, each `row_`, the selection and the highlight in step. A
 * selection may start at the item or at the list; each side tells the other and stops once the
 * value already matches. In drop-down mode keys and pointer move only a highlight, and a click
 * reports a choice. While loading, indexes are only noted, and Loaded settles them.
 */
#include "ui/controls/listbox.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include "ui/controls/accessibility.h"
#include "ui/controls/styleobjects.h"
#include "ui/core/errors.h"
#include "ui/styles/lookup.h"

namespace ui {

// --- TListBoxItem -----------------------------------------------------------

const ClassInfo& TListBoxItem::StaticClass() {
  // Writing IsSelected goes through the setter, so outside loading it also moves the list's
  // ItemIndex.
  static const ClassInfo info = DescribeClass<TListBoxItem, TTextControl>(
      "TListBoxItem", [](auto& b) { b.Prop("IsSelected", &TListBoxItem::IsSelected, &TListBoxItem::SetIsSelected); });
  return info;
}

TListBoxItem::TListBoxItem(TComponent* owner) : TTextControl(owner) {
  // The list box takes the mouse for its rows.
  HitTest = false;
  ApplyDefaultSize();
}

// The list is found through the parent, not the owner: an item may be owned by something else, or
// have no list at all.
TListBox* TListBoxItem::ListBox() const { return DynamicCast<TListBox>(Parent()); }

// `row_` keeps its last value after the item leaves a list, so it counts only while the parent is
// a list box.
int TListBoxItem::Row() const { return ListBox() != nullptr ? row_ : -1; }

// The flag is set before the list is told, so the list's call back into this method ends at the
// first line. With row 2 selected, setting row 5 calls SetItemIndex(5), which clears row 2 and
// finds row 5 already set.
void TListBoxItem::SetIsSelected(bool v) {
  if (v == selected_) return;
  selected_ = v;
  RepaintInList();
  TListBox* box = ListBox();
  // During loading only the flag is kept; TListBox::Loaded later brings flags and index together.
  if (box == nullptr || IsLoading()) return;
  const int index = box->IndexOf(this);
  if (v) {
    // When the list itself moves the selection, its index already names the new row, so the old
    // row being cleared fails the test below and does not reset the index to -1.
    box->SetItemIndex(index);
  } else if (box->ItemIndex() == index) {
    box->SetItemIndex(-1);
  }
}

// Leaving the parent here takes the item out of the list's `rows_` while it is still a
// TListBoxItem; otherwise the list would go on holding a pointer to it.
TListBoxItem::~TListBoxItem() { SetParent(nullptr); }

// `placing_` marks a size that comes from the list, so that Resized does not take it for the
// item's own height. An item 20 high in a list with ItemHeight 40 is placed at 40 but keeps 20,
// and returns to it when ItemHeight goes back to 0.
void TListBoxItem::SetRowBounds(const TRectF& r) {
  placing_ = true;
  PlaceByLayout(r);
  placing_ = false;
}

void TListBoxItem::Resized() {
  if (!placing_) ownHeight_ = Height();
}

void TListBoxItem::TextChanged() {
  // New text counts as a change of the items, so a listener on `onItemsChanged` hears of it too.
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

// In drop-down mode a row looks selected when it is highlighted, whatever its flag says: with
// ItemIndex 1 and the highlight on 3, row 3 has the selected look.
std::optional<bool> TListBoxItem::StyleState(std::string_view property) const {
  if (property == "IsSelected") {
    const TListBox* box = ListBox();
    if (box != nullptr && box->DropDownMode()) return box->IsRowHighlighted(box->IndexOf(this));
    return selected_;
  }
  return TTextControl::StyleState(property);
}

TAccStates TListBoxItem::AccStates(TAccStates common) const {
  TAccStates s = common | asSelectable;
  TListBox* list = ListBox();
  if (list == nullptr) return s;
  const bool shown = (common & asInvisible) == 0;
  const bool enabled = (common & asUnavailable) == 0;
  if (list->CanFocus && shown && enabled) s |= asFocusable;
  const bool selected = list->DropDownMode() ? list->IsRowHighlighted(list->IndexOf(this)) : IsSelected();
  if (selected) s |= asSelected;
  // A row outside the list's view is there but not seen.
  const TRectF view = list->ViewportRect().Offset(list->AbsoluteRect().Left, list->AbsoluteRect().Top);
  // A hidden row is left out here: it is already reported as invisible.
  if (shown && AbsoluteRect().Intersect(view).IsEmpty()) s |= asOffscreen;
  return s;
}

// A row of an open drop-down goes through `onChoose`; a closed one, or one without a handler, sets
// the owner's entry; a plain list selects the row itself.
bool TListBoxItem::AccDoDefault() {
  TListBox* list = ListBox();
  if (list == nullptr) return false;
  const int index = list->IndexOf(this);
  if (IDropDownOwner* owner = list->DropDownOwner()) {
    if (owner->DroppedDown() && list->onChoose) {
      list->onChoose(index);  // as a click on the row
    } else {
      owner->SetItemIndex(index);
    }
  } else {
    list->SetItemIndex(index);
  }
  return true;
}

// Rows do not take the focus themselves: the list stands in for them, except in a drop-down, where
// there is no target.
TControl* TListBoxItem::AccFocusTarget() {
  TListBox* list = ListBox();
  return list != nullptr && list->DropDownOwner() == nullptr ? list : nullptr;
}

// Taking and adding mean the same, since one row at most is selected. In an open drop-down this
// moves only the highlight and chooses nothing yet.
bool TListBoxItem::AccSelect(unsigned flags) {
  TListBox* list = ListBox();
  if (list == nullptr) return false;
  const int index = list->IndexOf(this);
  IDropDownOwner* owner = list->DropDownOwner();
  if ((flags & (asfTakeSelection | asfAddSelection)) != 0) {
    if (owner != nullptr && owner->DroppedDown()) {
      list->SetHighlight(index);
    } else if (owner != nullptr) {
      owner->SetItemIndex(index);
    } else {
      list->SetItemIndex(index);
    }
    return true;
  }
  // Removing works only in a plain list and only on the selected row; for a drop-down the answer
  // is false.
  if ((flags & asfRemoveSelection) != 0 && owner == nullptr && IsSelected()) {
    list->SetItemIndex(-1);
    return true;
  }
  return false;
}

TControl* TListBoxItem::AccActionsThrough() const {
  // Choosing a row of a closed drop-down sets its owner's entry.
  TListBox* list = ListBox();
  return list != nullptr && list->DropDownOwner() != nullptr ? list->DropDownOwner()->DropDownControl() : nullptr;
}

// True only while the drop-down is open and its control has the focus, so that the highlighted row
// can stand for the focus.
bool TListBoxItem::AccFocusFollowsSelection() const {
  TListBox* list = ListBox();
  IDropDownOwner* owner = list != nullptr ? list->DropDownOwner() : nullptr;
  return owner != nullptr && owner->DroppedDown() && owner->DropDownControl()->IsFocused();
}

TForcedLook TListBoxItem::ForcedLookFor(const TForcedState& s) {
  using enum TSystemColor;
  // Disabled is tested first, so a selected row of a disabled list gets GrayText and no Highlight.
  if (!s.enabled) return {std::nullopt, std::nullopt, GrayText, std::nullopt};
  if (s.selected) return {Highlight, std::nullopt, HighlightText, std::nullopt};
  return {std::nullopt, std::nullopt, WindowText, std::nullopt};
}

// A row counts as disabled when its list is, and its selected state comes from StyleState so that
// a drop-down's highlight is included.
TForcedState TListBoxItem::ForcedStateNow() const {
  TForcedState s = TTextControl::ForcedStateNow();
  const TListBox* box = ListBox();
  if (box != nullptr) s.enabled = s.enabled && box->Enabled();
  s.selected = StyleState("IsSelected").value_or(false);
  return s;
}

void TListBoxItem::Paint(TCanvas& canvas) {
  // A style with a text object writes the text itself.
  const TTextParts& parts = TextParts();
  if (DynamicCast<TActiveStyleTextObject>(const_cast<TControl*>(parts.place)) != nullptr) return;
  // Otherwise the selection look comes from the style; the text goes into
  // its part "text", in "selectedforeground" while the row is selected.
  const bool selected = StyleState("IsSelected").value_or(false);
  // Black stands in for a missing normal colour, and the normal colour for a missing selected one.
  const TAlphaColor color = PartColor(parts.color, claBlack);
  canvas.FillText(PartRect(parts.place, LocalRect()), Text(), PartFont(parts.font),
                  ShownTextColor(selected ? PartColor(parts.selectedColor, color) : color));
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

// The strings have no storage of their own: count and texts are read from the list's items.
int TListBoxStrings::Count() const { return box_.Count(); }

std::string TListBoxStrings::Get(int index) const {
  TListBoxItem* item = box_.ItemByIndex(index);
  if (item == nullptr) throw ERangeError("list index out of bounds");
  return item->Text();
}

// An index equal to Count() appends; anything beyond it throws before an item is made.
void TListBoxStrings::Insert(int index, const std::string& s) {
  if (index < 0 || index > Count()) throw ERangeError("list index out of bounds");
  // The list box owns the items made for its strings.
  auto item = std::make_unique<TListBoxItem>(&box_);
  // The text is set before the item has a parent, so TextChanged finds no list to report to.
  item->SetText(s);
  // Items sit among the list box's children in list order; appending needs
  // no search.
  std::ptrdiff_t at = -1;
  // A row number is not a child position, as other children may sit between. With children style
  // copy, A, B, inserting at row 1 finds B and gives child position 2.
  if (TListBoxItem* next = box_.ItemByIndex(index)) {
    const auto& children = box_.Children();
    at = std::find(children.begin(), children.end(), next) - children.begin();
  }
  item->SetParent(&box_, at);
  // The pointer is let go only once the item is in the list, so an exception earlier still frees
  // it. From here on its owner, the list box, deletes it.
  static_cast<void>(item.release());
}

void TListBoxStrings::Delete(int index) {
  TListBoxItem* item = box_.ItemByIndex(index);
  if (item == nullptr) throw ERangeError("list index out of bounds");
  // The item leaves the list first, and is deleted only if the list owns it; an item owned
  // elsewhere lives on without a parent.
  item->SetParent(nullptr);
  if (item->Owner() == &box_) delete item;
}

void TListBoxStrings::Clear() {
  // From the last: each removal is then constant time.
  while (Count() > 0) Delete(Count() - 1);
}

// Clearing leaves the selection at -1 without calling Change, and the rows added afterwards do not
// bring it back.
void TListBoxStrings::SetStrings(const std::vector<std::string>& strings) {
  Clear();
  for (const std::string& s : strings) Insert(Count(), s);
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

// Any index may be passed, including the -1 that stands for no row; out of range gives nullptr.
TListBoxItem* TListBox::ItemByIndex(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return rows_[static_cast<std::size_t>(index)];
}

// Needs no search, because `row_` is kept current for items in the list. The parent test rules out
// an item that has left or belongs to another list.
int TListBox::IndexOf(const TListBoxItem* item) const {
  return item != nullptr && item->Parent() == this ? item->row_ : -1;
}

void TListBox::ChildInserted(TVisualObject& child, std::size_t index) {
  auto* item = DynamicCast<TListBoxItem>(&child);
  if (item == nullptr) return;
  // The row goes before the next item among the children; appending (the
  // usual case) finds none at once.
  std::size_t row = rows_.size();
  const auto& children = Children();
  for (std::size_t i = index + 1; i < children.size(); ++i) {
    if (auto* next = DynamicCast<TListBoxItem>(children[i])) {
      row = static_cast<std::size_t>(next->row_);
      break;
    }
  }
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(row), item);
  // Tells ChildrenChanged that a row came or went, rather than some other child.
  rowsChanged_ = true;
  Renumber(row);
  // The selection and the highlight stay on their rows.
  const int inserted = static_cast<int>(row);
  // With row 2 selected, an insertion at 2 makes it 3 and one at 3 leaves it. No selection, -1, is
  // below every row and stays.
  if (itemIndex_ >= inserted) ++itemIndex_;
  if (highlight_ >= inserted) ++highlight_;
  NotifyAccessibilityChildren(*this, {true, inserted, item->AccessibleId()});
}

// The search runs from the end, so removing the last row finds it at once.
void TListBox::ChildRemoved(const TVisualObject& child, std::size_t) noexcept {
  // The child may be in its destructor: it is found by address alone.
  const auto it = std::find(rows_.rbegin(), rows_.rend(), &child);
  if (it == rows_.rend()) return;
  // A reverse iterator's base lies one past its element, hence the step. For the last of three
  // rows, base is the end and the next one's base is position 2.
  const auto at = std::next(it).base();
  const auto row = static_cast<std::size_t>(at - rows_.begin());
  // Items leave while still whole (~TListBoxItem), so their id can be read.
  const int id = (*at)->AccessibleId();
  rows_.erase(at);
  rowsChanged_ = true;
  Renumber(row);
  // The selection and the highlight follow their rows.
  const int removed = static_cast<int>(row);
  // Removing the selected row selects no neighbour. With index 4, removing row 1 gives 3.
  if (itemIndex_ == removed) {
    itemIndex_ = -1;
  } else if (itemIndex_ > removed) {
    --itemIndex_;
  }
  if (highlight_ == removed) {
    highlight_ = -1;
  } else if (highlight_ > removed) {
    --highlight_;
  }
  NotifyAccessibilityChildren(*this, {false, removed, id});
}

// Rows before `from` keep their numbers, so a change at the end costs next to nothing.
void TListBox::Renumber(std::size_t from) {
  for (std::size_t i = from; i < rows_.size(); ++i) rows_[i]->row_ = static_cast<int>(i);
}

void TListBox::SelectOnly(int index) {
  // Flags set directly, so that the items do not call back.
  for (TListBoxItem* item : rows_) {
    if (item->selected_ != (item->row_ == index)) {
      item->selected_ = item->row_ == index;
      item->Repaint();
    }
  }
}

// An index outside the list means no selection. Setting the current index again does nothing, so
// OnChange comes only with a real change.
void TListBox::SetItemIndex(int index) {
  if (IsLoading()) {
    // The items may not all be read yet: apply the index once they are.
    pendingIndex_ = index;
    return;
  }
  if (index < -1 || index >= Count()) index = -1;
  if (index == itemIndex_) return;
  const int previous = itemIndex_;
  // Must be set before the flags: the items compare themselves with it when they call back, and
  // would otherwise start another change.
  itemIndex_ = index;
  if (TListBoxItem* old = ItemByIndex(previous)) old->SetIsSelected(false);
  if (TListBoxItem* now = ItemByIndex(index)) now->SetIsSelected(true);
  ScrollIntoView(index);
  if (TListBoxItem* item = ItemByIndex(index)) NotifyAccessibility(*item, TAccEvent::Selection);
  // Comes last, so that a handler already sees the new index, flags and scroll position.
  Change();
}

void TListBox::Loaded() {
  TStyledControl::Loaded();
  // Loading restores state; it is not a change the user made. A stored
  // index inside the list wins; else the first item stored as selected
  // gives the index; else nothing is selected. Either way the flags of the
  // items agree with the index afterwards.
  int index = -1;
  // For example, a stored index of 7 in a list of five is ignored, and an item 2 stored as
  // selected then gives index 2.
  if (pendingIndex_ >= 0 && pendingIndex_ < Count()) {
    index = pendingIndex_;
  } else {
    const auto selected = std::find_if(rows_.begin(), rows_.end(), [](const TListBoxItem* i) { return i->selected_; });
    if (selected != rows_.end()) index = (*selected)->row_;
  }
  itemIndex_ = index;
  SelectOnly(index);
  // Cleared so that this index is not applied again by a later load.
  pendingIndex_ = -1;
  ApplyLayout();
}

void TListBox::SetItemHeight(float height) {
  if (height == itemHeight_) return;
  itemHeight_ = height;
  ItemsChanged();
}

// A positive ItemHeight holds for every row; at zero or below each row has its own height.
float TListBox::RowHeight(int index) const {
  if (itemHeight_ > 0) return itemHeight_;
  TListBoxItem* item = ItemByIndex(index);
  return item != nullptr ? item->OwnHeight() : 0;
}

// Gives the top of row `count` within the content: heights of 20, 30 and 20 give 50 for row 2. It
// adds up the rows each time, so the cost grows with the index.
float TListBox::RowsHeight(int count) const {
  float h = 0;
  for (int i = 0; i < count && i < Count(); ++i) h += RowHeight(i);
  return h;
}

// Must walk the rows as ApplyLayout places them. With a view top of 2, a scroll of 50 and rows of
// 20, row 2 spans -8 to 12, so a point at 5 hits it. A shared edge belongs to the lower row; below
// the last row the answer is -1.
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

void TListBox::ApplyLayout() {
  if (layoutPending_) {
    // Cleared before the rows are placed, so that a request made meanwhile is not wiped out.
    layoutPending_ = false;
    const TRectF view = ViewportRect();
    float y = view.Top - scroll_;
    for (TListBoxItem* item : rows_) {
      const float h = itemHeight_ > 0 ? itemHeight_ : item->OwnHeight();
      item->SetRowBounds(TRectF::FromSize(view.Left, y, view.Width(), h));
      y += h;
    }
  }
  TStyledControl::ApplyLayout();
}

void TListBox::ScrollTo(float offset) {
  // Never below zero, as clamp needs its upper bound not to be under the lower one. Content of 200
  // in a view of 80 scrolls to 120 at most.
  const float maxScroll = std::max(0.0F, ContentHeight() - ViewportRect().Height());
  offset = std::clamp(offset, 0.0F, maxScroll);
  if (offset == scroll_) return;
  scroll_ = offset;
  InvalidateLayout();
  Repaint();
}

// Scrolls no further than needed. With rows of 20, a view of 60 and no scroll, row 4 ends at 100
// and gives a scroll of 40; going to row 1 then gives 20.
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
  // The drop-down has a default style of its own: each look keeps its copy.
  if (on != dropDown_) SwapStyleAside();
  // Changed only after the style is put aside, since DefaultStyleNames depends on it.
  dropDown_ = on;
  // The highlight starts on the selected row, and turning the mode on again puts it back there.
  highlight_ = on ? itemIndex_ : -1;
  Repaint();
}

// An index out of range is ignored here, while SetItemIndex takes it as no selection; -1 clears
// the highlight. OnChange is not called.
void TListBox::SetHighlight(int index) {
  if (index < -1 || index >= Count() || index == highlight_) return;
  highlight_ = index;
  ScrollIntoView(index);
  Repaint();
  if (TListBoxItem* item = ItemByIndex(index); item != nullptr && dropDown_) {
    NotifyAccessibility(*item, TAccEvent::Selection);
  }
}

std::string TListBox::AccName() const {
  return dropDownOwner_ != nullptr ? dropDownOwner_->DropDownControl()->Name() : Name();
}

std::vector<TControl*> TListBox::AccChildren() const { return {rows_.begin(), rows_.end()}; }

TControl* TListBox::AccOwner() const { return dropDownOwner_ != nullptr ? dropDownOwner_->DropDownControl() : nullptr; }

TForcedLook TListBox::ForcedLookFor(const TForcedState& s) {
  using enum TSystemColor;
  if (!s.enabled) return {Window, GrayText, GrayText, std::nullopt};
  return {Window, WindowText, WindowText, s.focused ? std::optional(WindowText) : std::nullopt};
}

bool TListBox::IsRowHighlighted(int index) const {
  // Without this, an item outside the list, whose index is -1, would match a list with no
  // selection.
  if (index < 0) return false;
  return dropDown_ ? index == highlight_ : index == itemIndex_;
}

void TListBox::ItemsChanged() {
  InvalidateLayout();
  Repaint();
  if (onItemsChanged) onItemsChanged();
}

void TListBox::ChildrenChanged() {
  // Only rows coming or going change the list. The style's copy is a child
  // too: it is taken while the list paints (that paint draws it) and dropped
  // by FreeStyle, which asks for its own paint.
  if (!std::exchange(rowsChanged_, false)) return;
  ItemsChanged();
}

void TListBox::Change() {
  if (OnChange) OnChange(this);
}

// Measured by the current row, or the first if there is none: a view of 90 and rows of 20 give 4.
// The result is at least 1, even when the ratio is not a number, and a ratio beyond the row count
// is capped, as converting a float too large for int is undefined.
int TListBox::PageRows() const {
  const float row = RowHeight(std::max(0, dropDown_ ? highlight_ : itemIndex_));
  const float rows = row > 0 ? ViewportRect().Height() / row : 1;
  // Stored sizes can make the ratio anything: bound it before converting.
  if (!(rows >= 1)) return 1;
  return rows >= static_cast<float>(Count()) ? std::max(1, Count()) : static_cast<int>(rows);
}

bool TListBox::MoveByKey(TKey key) {
  const int n = Count();
  if (n == 0) return false;
  const int current = KeyRow();
  // Without a current row, Up and Down both go to the first. The results are held inside the list,
  // so -1 can only mean a key not handled here.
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
  MoveKeyRow(next);
  // The key counts as used even at either end, where the row does not change.
  return true;
}

void TListBox::MoveKeyRow(int index) {
  if (dropDown_) {
    SetHighlight(index);
  } else {
    SetItemIndex(index);
  }
}

bool TListBox::KeyChar(char32_t ch, std::uint32_t timeMs) {
  if (Count() == 0) return false;
  std::vector<std::string_view> texts;
  texts.reserve(rows_.size());
  for (const TListBoxItem* row : rows_) texts.emplace_back(row->Text());
  const int row = typeAhead_.Type(ch, timeMs, texts, KeyRow());
  // The current row again changes nothing, as SetItemIndex and SetHighlight
  // do nothing for it.
  if (row >= 0) MoveKeyRow(row);
  // In a list with rows the character is used up even if no text matches.
  return true;
}

bool TListBox::KeyDown(TKey key, TShiftState shift) {
  // Combinations with Alt or Ctrl are left to others; Shift makes no difference.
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
  // Off the rows the highlight stays where it was.
  if (row >= 0) SetHighlight(row);
}

// A drop-down chooses on release, so the row under the pointer at that moment counts, not the one
// where the press began.
void TListBox::MouseUp(TMouseButton button, TShiftState, TPointF p) {
  if (button != TMouseButton::Left || !dropDown_) return;
  const int row = RowAt(p);
  if (row >= 0 && onChoose) onChoose(row);
}

bool TListBox::MouseWheel(TShiftState, int delta, TPointF) {
  const float view = ViewportRect().Height();
  // With nothing to scroll the wheel is reported as unused.
  if (ContentHeight() <= view) return false;
  // One notch (120) scrolls three rows, as the system does by default.
  const float row = RowHeight(0) > 0 ? RowHeight(0) : kDefaultItemHeight;
  // With rows of 20, a delta of 120 scrolls up by 60 and -120 down by 60; ScrollTo keeps the
  // result in range.
  ScrollTo(scroll_ - static_cast<float>(delta) / 120.0F * 3 * row);
  return true;
}

std::vector<std::string> TListBox::DefaultStyleNames() const {
  std::vector<std::string> names = TStyledControl::DefaultStyleNames();
  // The drop-down's own style name goes ahead of the inherited ones, which stay in the list after
  // it.
  if (dropDown_) names.insert(names.begin(), "dropdownstyle");
  return names;
}

bool TListBox::SuitsStyle(const TControl& style) const {
  // A style without a part named "background" is turned down.
  return FindByStyleName(const_cast<TControl&>(style), "background") != nullptr;
}

std::optional<bool> TListBox::StyleState(std::string_view property) const {
  // Without a focus effect the list never looks focused.
  if (property == "IsFocused") return IsFocused() && !DisableFocusEffect && !dropDown_;
  return TStyledControl::StyleState(property);
}

}  // namespace ui
