/*
 * Passes each service to a process-wide setter, and on removal destroys the forms and passes null
 * to the same setters; the service objects themselves are not deleted here.
 */
#include "ui/controls/platform_setup.h"

#include "ui/controls/styling.h"

namespace ui {

void InstallPlatform(const TPlatformServices& services) {
  SetResourceSource(services.resources);
  SetTextLineCache(services.lines);
  SetTextEngine(services.text);
  Application.SetWindowSystem(services.windows);
  SetStyleProblemHandler(services.styleProblem);
}

void RemovePlatform() {
  Application.DestroyForms();
  Application.SetWindowSystem(nullptr);
  SetStyleProblemHandler(nullptr);
  SetTextEngine(nullptr);
  SetTextLineCache(nullptr);
  SetResourceSource(nullptr);
}

}  // namespace ui
