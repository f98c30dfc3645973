#include "ui/controls/combobox.h"

namespace ui {

const ClassInfo& TComboBox::StaticClass() {
  static const ClassInfo info = DescribeClass<TComboBox, TStyledControl>("TComboBox", [](auto& b) {
    b.Object("Items", &TComboBox::Items);
    b.Prop("ItemIndex", &TComboBox::SetItemIndex);
    b.Prop("ItemHeight", &TComboBox::SetItemHeight);
    b.Prop("DropDownCount", &TComboBox::DropDownCount);
    b.Prop("ListBoxResource", &TComboBox::ListBoxResource);
    b.Event("OnChange", &TComboBox::OnChange);
  });
  return info;
}

TComboBox::TComboBox(TComponent* owner) : TStyledControl(owner), listBox_(new TListBox(this)) {
  CanFocus = true;
  ApplyDefaultSize();
  listBox_->OnChange = [this](TObject*) {
    if (OnChange) OnChange(this);
  };
}

void TComboBox::BeginLoading() {
  TStyledControl::BeginLoading();
  listBox_->BeginLoading();
}

void TComboBox::Loaded() {
  TStyledControl::Loaded();
  listBox_->Loaded();
}

int TComboBox::ItemIndex() const { return listBox_->ItemIndex(); }
void TComboBox::SetItemIndex(int index) { listBox_->SetItemIndex(index); }
void TComboBox::SetItemHeight(float height) { listBox_->SetItemHeight(height); }

std::string TComboBox::Text() const {
  TListBoxItem* item = listBox_->ItemByIndex(listBox_->ItemIndex());
  return item != nullptr ? item->Text() : std::string();
}

}  // namespace ui
