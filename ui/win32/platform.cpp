#include "ui/win32/platform.h"

#include <windows.h>

#include <optional>
#include <string>

#include "ui/controls/forms.h"
#include "ui/controls/styling.h"
#include "ui/core/resources.h"
#include "ui/win32/text_gdi.h"
#include "ui/win32/window_system.h"

namespace ui::win32 {

namespace {

// Stored forms and the skin bitmap are RCDATA resources of the executable,
// under the ResourceId of their names.
class ExecutableResources : public IResourceSource {
 public:
  std::optional<ResourceBytes> Find(std::string_view name) const override {
    const std::wstring wide = Widen(ResourceId(name));
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, wide.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (info == nullptr) return std::nullopt;
    HGLOBAL handle = LoadResource(module, info);
    const void* data = handle != nullptr ? LockResource(handle) : nullptr;
    if (data == nullptr) return std::nullopt;
    return ResourceBytes(static_cast<const std::uint8_t*>(data), SizeofResource(module, info));
  }
};

}  // namespace

void InitializePlatform() {
  static ExecutableResources resources;
  static GdiTextEngine text;
  static Win32WindowSystem windows;
  SetResourceSource(&resources);
  SetTextEngine(&text);
  Application.SetWindowSystem(&windows);
  // A style that cannot be applied goes to the debugger's output: the
  // control falls back to its default style and the program goes on.
  SetStyleProblemHandler(
      [](const std::string& message) { OutputDebugStringW(Widen("Tryout style: " + message + "\n").c_str()); });
}

}  // namespace ui::win32
