// The list box and its items.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/controls/control.h"
#include "ui/controls/typeahead.h"

namespace ui {

// The height of a list row that has no height of its own and no row height
// is set on its list.
inline constexpr float kDefaultItemHeight = 19;

class TListBox;

// The control that a list box drops down from (the combo box). A drop-down
// list and its rows answer accessibility clients through it: it stands above
// the list, and a row chosen while it is closed becomes its entry.
class IDropDownOwner {
 public:
  virtual TControl* DropDownControl() = 0;
  virtual bool DroppedDown() const = 0;
  virtual void SetItemIndex(int index) = 0;

 protected:
  ~IDropDownOwner() = default;
};

class TListBoxItem : public TTextControl {
  UI_CLASS(TListBoxItem)

  explicit TListBoxItem(TComponent* owner);
  // Leaves its list while still whole, so that the list can tell who left.
  ~TListBoxItem() override;

  bool IsSelected() const { return selected_; }
  void SetIsSelected(bool v);

  TListBox* ListBox() const;
  float DefaultHeight() const override { return kDefaultItemHeight; }
  // "IsSelected": the item's own selection (in a drop-down, whose rows are
  // never selected one by one: the highlighted row).
  std::optional<bool> StyleState(std::string_view property) const override;

  std::optional<TAccRole> AccRole() const override { return TAccRole::ListItem; }
  TAccStates AccStates(TAccStates common) const override;
  std::string AccDefaultAction() const override { return "Select"; }

  // Under forced colours: no fill or frame of its own (the list's shows),
  // text in WindowText; a selected (in a drop-down, highlighted) row is
  // filled with Highlight and written in HighlightText; GrayText when the
  // row or its list is not enabled.
  static TForcedLook ForcedLookFor(const TForcedState& state);
  std::optional<TForcedLook> ForcedLook() const override { return ForcedLookFor(ForcedStateNow()); }
  TForcedState ForcedStateNow() const override;
  bool AccDoDefault() override;
  // Rows take the focus through their list (not in a drop-down).
  TControl* AccFocusTarget() override;
  bool AccSelect(unsigned flags) override;
  TControl* AccActionsThrough() const override;
  bool AccFocusFollowsSelection() const override;

  // The height the item has of its own, whatever row height its list imposes.
  float OwnHeight() const { return ownHeight_; }
  // The item's row in its list box, or -1 outside one.
  int Row() const;
  // Places the item as a row of its list.
  void SetRowBounds(const TRectF& r);

 protected:
  void TextChanged() override;
  void Resized() override;
  void Paint(TCanvas& canvas) override;
  // An item's text may be larger than the item: its style is clipped by
  // the list box's viewport, not by the item.
  bool ClipsStyle() const override { return false; }

 private:
  friend class TListBox;
  // Repaints the list box: what the item draws may reach past its bounds.
  void RepaintInList();
  bool selected_ = false;
  bool placing_ = false;
  float ownHeight_ = kDefaultItemHeight;
  int row_ = -1;  // kept by the list box
};

// Style names a list box hands to items that name none themselves.
class TListBoxItemStyles : public TPersistent {
  UI_CLASS(TListBoxItemStyles)

  std::string ItemStyle;
  std::string GroupHeaderStyle;
  std::string GroupFooterStyle;
};

// The item texts of a list box, seen as a string list: adding a string adds
// an item that the list box owns.
class TListBoxStrings : public TStrings {
  UI_CLASS(TListBoxStrings)

  explicit TListBoxStrings(TListBox& box) : box_(box) {}

  int Count() const override;
  std::string Get(int index) const override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override;
  void SetStrings(const std::vector<std::string>& strings) override;

 private:
  TListBox& box_;
};

class TListBox : public TStyledControl {
  UI_CLASS(TListBox)

  explicit TListBox(TComponent* owner);

  // Space between the control's edge and its rows: a one-unit frame and a
  // one-unit gap.
  static constexpr float kInset = 2;

  TListBoxStrings& Items() { return items_; }
  // The rows are the TListBoxItem children in child order; other children
  // are not rows. Count, ItemByIndex and IndexOf take constant time.
  int Count() const { return static_cast<int>(rows_.size()); }
  TListBoxItem* ItemByIndex(int index) const;
  int IndexOf(const TListBoxItem* item) const;

  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);

  float ItemHeight() const { return itemHeight_; }
  void SetItemHeight(float height);
  // The height row `index` takes: the list's row height when set, else the
  // row's own height.
  float RowHeight(int index) const;
  // Sum of the first `count` row heights.
  float RowsHeight(int count) const;
  // The row under a point in the control's coordinates, or -1.
  int RowAt(TPointF p) const;
  TRectF ViewportRect() const { return {kInset, kInset, Width() - kInset, Height() - kInset}; }

  // Scrolling: the offset of the first visible pixel row of the content.
  float ScrollOffset() const { return scroll_; }
  void ScrollTo(float offset);
  void ScrollIntoView(int index);

  // Drop-down mode: the list sits in a popup, the highlighted row follows the
  // pointer and the keys, and a click chooses a row.
  void SetDropDownMode(bool on);
  bool DropDownMode() const { return dropDown_; }
  int Highlight() const { return highlight_; }
  void SetHighlight(int index);
  std::function<void(int)> onChoose;

  // Whether a row is drawn highlighted.
  bool IsRowHighlighted(int index) const;

  // The control the list drops down from, if it is a drop-down list.
  IDropDownOwner* DropDownOwner() const { return dropDownOwner_; }
  void SetDropDownOwner(IDropDownOwner* owner) { dropDownOwner_ = owner; }

  std::optional<TAccRole> AccRole() const override { return TAccRole::List; }
  // A drop-down list takes its owner's name.
  std::string AccName() const override;
  // The rows in list order.
  std::vector<TControl*> AccChildren() const override;
  TControl* AccOwner() const override;

  // Under forced colours: a Window field framed in WindowText (GrayText when
  // not enabled), the same under the pointer; the focus indicator whenever
  // it has the focus, whatever DisableFocusEffect says.
  static TForcedLook ForcedLookFor(const TForcedState& state);
  std::optional<TForcedLook> ForcedLook() const override { return ForcedLookFor(ForcedStateNow()); }

  TListBoxItemStyles DefaultItemStyles;
  TSizeF Viewport;
  TNotifyEvent OnChange;

  float DefaultWidth() const override { return 200; }
  float DefaultHeight() const override { return 200; }
  void Loaded() override;
  // A drop-down looks for "dropdownstyle" before the list box's own default.
  std::vector<std::string> DefaultStyleNames() const override;
  std::optional<bool> StyleState(std::string_view property) const override;

  // The items changed (added, removed, renamed, row height). The rows are
  // placed again once, when they are next painted or ApplyLayout is called,
  // however many changes come before that.
  void ItemsChanged();
  std::function<void()> onItemsChanged;
  // Places the rows now if anything changed since they were last placed,
  // then whatever else the control lays out.
  void ApplyLayout() override;
  bool LayoutPending() const { return layoutPending_; }

  // The style a list box draws with has a "background" part; a style without
  // one (a list item's style named by ListBoxResource) is passed over for
  // the default list box or drop-down style.
  bool SuitsStyle(const TControl& style) const override;

  void MouseDown(TMouseButton button, TShiftState shift, TPointF p) override;
  void MouseMove(TShiftState shift, TPointF p) override;
  void MouseUp(TMouseButton button, TShiftState shift, TPointF p) override;
  bool MouseWheel(TShiftState shift, int delta, TPointF p) override;
  bool KeyDown(TKey key, TShiftState shift) override;
  // Moves the highlight (drop-down) or the selection by a key; returns false
  // for keys that do not move it.
  bool MoveByKey(TKey key);
  // Type-ahead: moves the highlight (drop-down) or the selection to the row
  // that begins with what has been typed (TTypeAhead), as a key does; a
  // character that matches no row changes nothing. Returns false for an
  // empty list.
  bool KeyChar(char32_t ch, std::uint32_t timeMs) override;

 protected:
  void ChildInserted(TVisualObject& child, std::size_t index) override;
  void ChildRemoved(const TVisualObject& child, std::size_t index) noexcept override;
  void ChildrenChanged() override;
  void Resized() override { InvalidateLayout(); }
  TRectF ChildClipRect() const override { return ViewportRect(); }
  virtual void Change();

 private:
  void InvalidateLayout() { layoutPending_ = true; }
  void Renumber(std::size_t from);
  void SelectOnly(int index);
  float ContentHeight() const { return RowsHeight(Count()); }
  int PageRows() const;
  // The row that keys move from: the highlight in a drop-down, else the selection.
  int KeyRow() const { return dropDown_ ? highlight_ : itemIndex_; }
  // Moves the highlight (drop-down) or the selection to `index`.
  void MoveKeyRow(int index);

  TListBoxStrings items_;
  std::vector<TListBoxItem*> rows_;  // the items in list order
  int itemIndex_ = -1;
  int pendingIndex_ = -1;
  float itemHeight_ = 0;
  float scroll_ = 0;
  bool dropDown_ = false;
  int highlight_ = -1;
  bool layoutPending_ = false;
  bool rowsChanged_ = false;  // since the last ChildrenChanged
  IDropDownOwner* dropDownOwner_ = nullptr;
  TTypeAhead typeAhead_;
};

}  // namespace ui
