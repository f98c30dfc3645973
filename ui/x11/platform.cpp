#include "ui/platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "ui/controls/forms.h"
#include "ui/controls/styling.h"
#include "ui/core/errors.h"
#include "ui/core/resources.h"
#include "ui/freetype/text_freetype.h"
#include "ui/graphics/textcache.h"
#include "ui/startupcopy/posix_file_system.h"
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

// The folder of the running executable, from the kernel's link to it.
std::optional<std::string> ExecutableFolder() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return std::nullopt;
  path.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return path.substr(0, slash == 0 ? 1 : slash);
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

void TPlatform::RunStartUpCopy() {
  // Whatever is skipped leaves one line on standard error: the program starts
  // regardless, but a user who asks why nothing was copied can see it.
  const auto tell = [](const std::string& line) { std::fprintf(stderr, "Tryout: %s\n", line.c_str()); };
  try {
    const std::optional<std::string> executable = ExecutableFolder();
    if (!executable) {
      tell("the StartUp folder was not copied: the program's own folder is unknown");
      return;
    }
    // Most starts have no StartUp folder: then there is nothing to copy.
    const startupcopy::FsPath source = startupcopy::FsPath(*executable) / "StartUp";
    struct stat info = {};
    if (stat(source.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return;
    const char* xdgDataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (const std::optional<std::string> notice = x11::DataHomeNotice(xdgDataHome, home)) tell(*notice);
    const std::optional<std::string> dataHome = x11::DataHomeFolder(xdgDataHome, home);
    if (!dataHome) return;
    startupcopy::PosixFileSystem fs;
    const startupcopy::StartUpCopyResult result =
        startupcopy::CopyStartUpFolder(fs, source, startupcopy::FsPath(*dataHome));
    // The report carries its own "Tryout: ".
    const std::string report = startupcopy::StartUpCopyReport(result, source);
    if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
  } catch (const std::bad_alloc&) {
    tell("the StartUp folder was not copied: out of memory");
  } catch (...) {
    tell("the StartUp folder was not copied: an internal error");
  }
}

}  // namespace ui
