#include "ui/platform.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "ui/controls/forms.h"
#include "ui/controls/styling.h"
#include "ui/core/errors.h"
#include "ui/core/resources.h"
#include "ui/freetype/text_freetype.h"
#include "ui/graphics/textcache.h"
#include "ui/unix/startup_copy_unix.h"
#include "ui/x11/rules.h"
#include "ui/x11/window_system.h"

// The executable's own resources (stored forms, the active style, the skin
// bitmap's versions, the main icon): a table the program links in
// (app/CMakeLists.txt, `formc embed`).
std::span<const ui::LinkedResource> ProgramResources();

namespace ui {

namespace {

// The one place that chooses the text engine.
std::unique_ptr<ITextEngine> MakeTextEngine() { return freetype::CreateTextEngine(); }

// The window system, or the end of the program when there is no display to
// show anything on.
std::unique_ptr<x11::X11WindowSystem> OpenWindowSystem() {
  try {
    return std::make_unique<x11::X11WindowSystem>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Tryout: %s\n", e.what());
    std::exit(1);
  }
}

}  // namespace

// Made in this order and gone in the reverse: the window system before the
// lines laid out for its windows, the lines before the engine that laid
// them out, the resources last.
struct TPlatform::TParts {
  LinkedResources resources{ProgramResources()};
  std::unique_ptr<ITextEngine> text = MakeTextEngine();
  TTextLineCache lines;
  std::unique_ptr<x11::X11WindowSystem> windows = OpenWindowSystem();
};

TPlatform::TPlatform() : parts_(std::make_unique<TParts>()) {
  SetResourceSource(&parts_->resources);
  SetTextLineCache(&parts_->lines);
  SetTextEngine(parts_->text.get());
  Application.SetWindowSystem(parts_->windows.get());
  // A style that cannot be applied goes to the error stream: the control
  // falls back to its default style and the program goes on.
  SetStyleProblemHandler(
      [](const std::string& message) { std::fprintf(stderr, "Tryout style: %s\n", message.c_str()); });
}

TPlatform::~TPlatform() {
  // The forms go while their window system, text and resources are whole.
  Application.DestroyForms();
  Application.SetWindowSystem(nullptr);
  SetStyleProblemHandler(nullptr);
  SetTextEngine(nullptr);
  SetTextLineCache(nullptr);
  SetResourceSource(nullptr);
}

void TPlatform::RunStartUpCopy() { unixos::RunStartUpCopy(); }

}  // namespace ui
