// Tryout: the main program.
#include "forms/Unit1.h"
#include "ui/controls/forms.h"
#include "ui/win32/platform.h"

using ui::Application;

int main() {
  ui::win32::InitializePlatform();
  Application.Initialize();
  Application.CreateForm(Form1);
  Application.Run();
  return 0;
}
