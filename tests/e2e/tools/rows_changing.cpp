// The program's own form, with rows that come and go: each click of Button1
// appends a row "901" to ListBox1 and removes its first row, so that an
// accessibility client can watch a list's children change while it is
// shown. Otherwise it runs as the program does.
#include "forms/Unit1.h"
#include "ui/controls/forms.h"
#include "ui/controls/listbox.h"
#include "ui/platform.h"

namespace {

// Form1 as stored (the class, and so the stored layout, is TForm1's), with
// Button1's handler replaced once the layout is read.
class TRowsForm : public TForm1 {
 public:
  using TForm1::TForm1;

  void Loaded() override {
    TForm1::Loaded();
    Button1->OnClick = [this](ui::TObject*) {
      ListBox1->Items().Add("901");
      ListBox1->Items().Delete(0);
    };
  }
};

}  // namespace

int main() {
  ui::TPlatform platform;
  TRowsForm* form = nullptr;
  ui::Application.Initialize();
  ui::Application.CreateForm(form);
  ui::Application.Run();
  return ui::Application.ExitCode();
}
