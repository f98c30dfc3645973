// The main window of Tryout.
#pragma once

#include "ui/controls/button.h"
#include "ui/controls/combobox.h"
#include "ui/controls/forms.h"
#include "ui/controls/listbox.h"
#include "ui/styles/stylebook.h"

class TForm1 : public ui::TForm {
  UI_CLASS(TForm1)

  using ui::TForm::TForm;

  // Starts null; both handlers dereference it, so it must be assigned before either runs.
  ui::TComboBox* ComboBox1 = nullptr;
  ui::TStyleBook* StyleBook1 = nullptr;
  ui::TButton* Button1 = nullptr;
  ui::TListBox* ListBox1 = nullptr;
  ui::TListBoxItem* ListBoxItem1 = nullptr;

  // StaticClass registers both handlers under string names, so a rename must be repeated there.
  void Button1Click(ui::TObject* Sender);
  void FormCreate(ui::TObject* Sender);
};

extern TForm1* Form1;
