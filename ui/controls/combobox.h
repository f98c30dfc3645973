// The combo box: a closed box that shows the selected entry and a drop-down
// list box that holds the entries. Items and ListBox()->Items() are the same
// list.
#pragma once

#include <string>

#include "ui/controls/listbox.h"

namespace ui {

class TComboBox : public TStyledControl {
  UI_CLASS(TComboBox)

  explicit TComboBox(TComponent* owner);

  TListBox* ListBox() const { return listBox_; }
  TStrings& Items() { return listBox_->Items(); }

  int ItemIndex() const;
  void SetItemIndex(int index);
  float ItemHeight() const { return listBox_->ItemHeight(); }
  void SetItemHeight(float height);
  // The text of the selected entry, or empty.
  std::string Text() const;

  int DropDownCount = 8;
  // The style looked up for the drop-down list box.
  std::string ListBoxResource;
  TNotifyEvent OnChange;

  float DefaultWidth() const override { return 100; }
  float DefaultHeight() const override { return 22; }
  void BeginLoading() override;
  void Loaded() override;

 private:
  TListBox* listBox_;  // owned through the component tree
};

}  // namespace ui
