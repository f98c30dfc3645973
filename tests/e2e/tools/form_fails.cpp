// The program's form failing while it is made: the platform tells the user
// in its error window, then the program ends with the code of a form that
// could not be created. Otherwise it runs as the program does.
#include "forms/Unit1.h"
#include "ui/controls/forms.h"
#include "ui/core/errors.h"
#include "ui/platform.h"

namespace {

class TFailingForm : public TForm1 {
 public:
  using TForm1::TForm1;

  void Loaded() override {
    TForm1::Loaded();
    throw ui::EResourceError("Form1 could not be read: a planted failure\nsecond line of the message");
  }
};

}  // namespace

int main() {
  ui::TPlatform platform;
  TFailingForm* form = nullptr;
  ui::Application.Initialize();
  ui::Application.CreateForm(form);
  ui::Application.Run();
  return ui::Application.ExitCode();
}
