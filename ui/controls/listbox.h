// The list box and its items.
#pragma once

#include <string>

#include "ui/controls/control.h"

namespace ui {

// The height of a list row that has no height of its own and no row height
// is set on its list.
inline constexpr float kDefaultItemHeight = 19;

class TListBox;

class TListBoxItem : public TTextControl {
  UI_CLASS(TListBoxItem)

  explicit TListBoxItem(TComponent* owner);

  bool IsSelected() const { return selected_; }
  void SetIsSelected(bool v);

  TListBox* ListBox() const;
  float DefaultHeight() const override { return kDefaultItemHeight; }

 protected:
  void TextChanged() override;

 private:
  bool selected_ = false;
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

 private:
  TListBox& box_;
};

class TListBox : public TStyledControl {
  UI_CLASS(TListBox)

  explicit TListBox(TComponent* owner);

  TListBoxStrings& Items() { return items_; }
  int Count() const;
  TListBoxItem* ItemByIndex(int index) const;

  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);

  float ItemHeight() const { return itemHeight_; }
  void SetItemHeight(float height);
  // The height row `index` takes: the list's row height when set, else the
  // row's own height.
  float RowHeight(int index) const;

  TListBoxItemStyles DefaultItemStyles;
  TSizeF Viewport;
  TNotifyEvent OnChange;

  float DefaultWidth() const override { return 200; }
  float DefaultHeight() const override { return 200; }
  void Loaded() override;

  // Notifications from the items and the item list.
  void ItemsChanged();

 protected:
  void ChildrenChanged() override;
  virtual void Change();

 private:
  TListBoxStrings items_;
  int itemIndex_ = -1;
  int pendingIndex_ = -1;
  float itemHeight_ = 0;
};

}  // namespace ui
