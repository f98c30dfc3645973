/*
 * Describes the form's controls and handlers under string names, and implements the handlers,
 * which fill the combo box and change its item height.
 */
#include "forms/Unit1.h"

TForm1* Form1 = nullptr;

const ui::ClassInfo& TForm1::StaticClass() {
  static const ui::ClassInfo info = ui::DescribeClass<TForm1, ui::TForm>("TForm1", [](auto& b) {
    b.Field("ComboBox1", &TForm1::ComboBox1);
    b.Field("StyleBook1", &TForm1::StyleBook1);
    b.Field("Button1", &TForm1::Button1);
    b.Field("ListBox1", &TForm1::ListBox1);
    b.Field("ListBoxItem1", &TForm1::ListBoxItem1);
    b.Method("Button1Click", &TForm1::Button1Click);
    b.Method("FormCreate", &TForm1::FormCreate);
  });
  return info;
}

void TForm1::Button1Click(ui::TObject* /*Sender*/) { ComboBox1->SetItemHeight(18); }

void TForm1::FormCreate(ui::TObject* /*Sender*/) {
  ComboBox1->Items().Add("789");
  ComboBox1->ListBox()->Items().Add("890");
  // Comes after the adds, so index 0 exists even if the list started empty.
  ComboBox1->SetItemIndex(0);
}
