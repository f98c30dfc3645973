#include "ui/platform.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ui/controls/forms.h"
#include "ui/controls/platform_setup.h"
#include "ui/core/errors.h"
#include "ui/core/resources.h"
#include "ui/freetype/text_freetype.h"
#include "ui/graphics/textcache.h"
#include "ui/unix/backend_choice.h"
#include "ui/unix/startup_copy_unix.h"
#if defined(TRYOUT_WITH_WAYLAND)
#include "ui/wayland/window_system.h"
#endif
#if defined(TRYOUT_WITH_X11)
#include "ui/x11/window_system.h"
#endif

// The executable's own resources (stored forms, the active style, the skin
// bitmap's versions, the main icon): a table the program links in
// (app/CMakeLists.txt, `formc embed`).
std::span<const ui::LinkedResource> ProgramResources();

namespace ui {

namespace {

// The one place that chooses the text engine.
std::unique_ptr<ITextEngine> MakeTextEngine() { return freetype::CreateTextEngine(); }

// Every backend this program was built with, in the order preferred when
// nothing in the environment speaks for one: the one place a backend is
// registered. Opening throws (EResourceError) when it cannot connect.
struct TBackendFactory {
  const char* name;
  std::unique_ptr<IWindowSystem> (*open)();
};
const TBackendFactory kBackends[] = {
#if defined(TRYOUT_WITH_WAYLAND)
    {"wayland", [] { return std::unique_ptr<IWindowSystem>(std::make_unique<wayland::WaylandWindowSystem>()); }},
#endif
#if defined(TRYOUT_WITH_X11)
    {"x11", [] { return std::unique_ptr<IWindowSystem>(std::make_unique<x11::X11WindowSystem>()); }},
#endif
};

bool WaylandSocketExists() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return false;
  struct stat st = {};
  return stat((std::string(runtime) + "/wayland-0").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The window system of the first backend that connects, or the end of the
// program, with one line naming every backend tried and why it failed.
std::unique_ptr<IWindowSystem> OpenWindowSystem() {
  std::vector<std::string> built;
  for (const TBackendFactory& b : kBackends) built.emplace_back(b.name);
  const unixos::TBackendOrder order = unixos::ChooseBackends(
      {std::getenv("TRYOUT_BACKEND"), std::getenv("WAYLAND_DISPLAY"), WaylandSocketExists(), std::getenv("DISPLAY")},
      built);
  if (!order.problem.empty()) {
    std::fprintf(stderr, "Tryout: %s\n", order.problem.c_str());
    std::exit(1);
  }
  std::vector<std::pair<std::string, std::string>> failures;
  for (const std::string& name : order.names) {
    for (const TBackendFactory& b : kBackends) {
      if (name != b.name) continue;
      try {
        return b.open();
      } catch (const std::exception& e) {
        failures.emplace_back(name, e.what());
      }
    }
  }
  std::fprintf(stderr, "%s\n", unixos::NoBackendMessage(failures).c_str());
  std::exit(1);
}

}  // namespace

// Made in this order and gone in the reverse: the window system before the
// lines laid out for its windows, the lines before the engine that laid
// them out, the resources last.
struct TPlatform::TParts {
  LinkedResources resources{ProgramResources()};
  std::unique_ptr<ITextEngine> text = MakeTextEngine();
  TTextLineCache lines;
  std::unique_ptr<IWindowSystem> windows = OpenWindowSystem();
};

TPlatform::TPlatform() : parts_(std::make_unique<TParts>()) {
  InstallPlatform({&parts_->resources, &parts_->lines, parts_->text.get(), parts_->windows.get(),
                   [](const std::string& message) { std::fprintf(stderr, "Tryout style: %s\n", message.c_str()); }});
}

TPlatform::~TPlatform() { RemovePlatform(); }

void TPlatform::RunStartUpCopy() { unixos::RunStartUpCopy(); }

}  // namespace ui
