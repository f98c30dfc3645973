// The combo box: a closed box that shows the selected entry and a drop-down
// list box that holds the entries. Items and ListBox()->Items() are the same
// list.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/listbox.h"
#include "ui/controls/popup.h"

namespace ui {

class TComboBox : public TStyledControl, public IDropDownOwner {
  UI_CLASS(TComboBox)

  explicit TComboBox(TComponent* owner);
  ~TComboBox() override;

  // The list that the drop-down shows; it owns the entries.
  TListBox* ListBox() const { return listBox_; }
  TStrings& Items() { return listBox_->Items(); }

  int ItemIndex() const;
  void SetItemIndex(int index) override;
  float ItemHeight() const { return listBox_->ItemHeight(); }
  void SetItemHeight(float height);
  // The text of the selected entry, or empty.
  std::string Text() const;

  int DropDownCount = 8;
  // The style looked up for the drop-down list box: its StyleLookup.
  const std::string& ListBoxResource() const { return listBox_->StyleLookup(); }
  void SetListBoxResource(const std::string& name) { listBox_->SetStyleLookup(name); }
  TNotifyEvent OnChange;

  // The space the drop-down keeps around its list.
  static constexpr float kPopupPadding = 0;
  // The rows the drop-down shows where the screen has room for them.
  int DropDownRows() const;

  bool DroppedDown() const override { return dropped_; }
  // The open drop-down sits above the combo box (no room below it).
  bool DroppedAbove() const { return dropped_ && droppedAbove_; }
  void DropDown();
  void CloseUp(bool commit);

  float DefaultWidth() const override { return 100; }
  float DefaultHeight() const override { return 22; }
  void BeginLoading() override;
  void Loaded() override;

  TControl* DropDownControl() override { return this; }

  std::optional<TAccRole> AccRole() const override { return TAccRole::ComboBox; }
  // The current entry.
  std::optional<std::string> AccValue() const override { return Text(); }
  TAccStates AccStates(TAccStates common) const override;
  std::string AccDefaultAction() const override { return dropped_ ? "Close" : "Open"; }
  bool AccDoDefault() override;
  // Its drop-down list, whether open or not.
  std::vector<TControl*> AccChildren() const override { return {listBox_}; }
  // While open: the highlighted row.
  TControl* AccFocusedPart() const override;

  // Under forced colours: a Window field framed in WindowText (Highlight
  // under the pointer), Highlight while pressed, GrayText when not enabled;
  // the arrow and the focus indicator in its text colour.
  static TForcedLook ForcedLookFor(const TForcedState& state);
  std::optional<TForcedLook> ForcedLook() const override { return ForcedLookFor(ForcedStateNow()); }

  void MouseDown(TMouseButton button, TShiftState shift, TPointF p) override;
  bool MouseWheel(TShiftState shift, int delta, TPointF p) override;
  bool KeyDown(TKey key, TShiftState shift) override;
  // Type-ahead through its list, closed or open (TListBox::KeyChar).
  bool KeyChar(char32_t ch, std::uint32_t timeMs) override;

 protected:
  void Paint(TCanvas& canvas) override;
  void FocusChanged() override;
  // The current entry goes into the style's part "content".
  std::string_view TextPlaceName() const override { return "content"; }
  // The combo box's style dropped (another style book, another lookup) drops
  // the list's copies too, the one set aside while closed included.
  void StyleApplied() override;

 private:
  void Choose(int index);

  TListBox* listBox_;                  // owned through the component tree
  std::unique_ptr<TPopupRoot> popup_;  // the drop-down window's content root
  bool dropped_ = false;
  bool droppedAbove_ = false;
};

}  // namespace ui
