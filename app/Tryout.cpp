// Tryout: the main program.
#include "forms/Unit1.h"
#include "ui/controls/forms.h"
#include "ui/platform.h"

using ui::Application;

int main() {
  // First: the process loads system DLLs from the system folder only, then
  // the window system, text and resources are set up. They are taken down
  // after the forms, as main returns.
  ui::TPlatform platform;
  // The runtime's start-up step: files from the StartUp folder beside the
  // program go into the user's roaming application data, never replacing any.
  platform.RunStartUpCopy();
  Application.Initialize();
  Application.CreateForm(Form1);
  Application.Run();
  // 0 after the window closed; Application.kExitFormNotCreated when the form
  // could not be created (the user has been told why).
  return Application.ExitCode();
}
