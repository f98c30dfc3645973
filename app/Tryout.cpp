// Tryout: the main program.
#include "forms/Unit1.h"
#include "ui/controls/forms.h"
#include "ui/win32/platform.h"
#include "ui/win32/startup_copy_win32.h"
#include "ui/win32/system_library.h"

using ui::Application;

int main() {
  // Before anything can load a DLL: system DLLs come from the system folder only.
  ui::win32::RestrictDllSearchToSystem();
  // The runtime's start-up step: files from the StartUp folder beside the
  // program go into the user's roaming application data, never replacing any.
  ui::startupcopy::RunStartUpCopy();
  ui::win32::InitializePlatform();
  Application.Initialize();
  Application.CreateForm(Form1);
  Application.Run();
  // 0 after the window closed; Application.kExitFormNotCreated when the form
  // could not be created (the user has been told why).
  return Application.ExitCode();
}
