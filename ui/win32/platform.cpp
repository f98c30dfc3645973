#include "ui/platform.h"

#include <windows.h>

#include <optional>
#include <string>

#include "ui/controls/forms.h"
#include "ui/controls/platform_setup.h"
#include "ui/core/resources.h"
#include "ui/graphics/textcache.h"
#include "ui/win32/startup_copy_win32.h"
#include "ui/win32/system_library.h"
#include "ui/win32/text_gdi.h"
#include "ui/win32/window_system.h"

namespace ui {

namespace {

// Stored forms and the skin bitmap are RCDATA resources of the executable,
// under the ResourceId of their names.
class ExecutableResources : public IResourceSource {
 public:
  std::optional<ResourceBytes> Find(std::string_view name) const override {
    const std::wstring wide = win32::Widen(ResourceId(name));
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, wide.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (info == nullptr) return std::nullopt;
    HGLOBAL handle = LoadResource(module, info);
    const void* data = handle != nullptr ? LockResource(handle) : nullptr;
    if (data == nullptr) return std::nullopt;
    return ResourceBytes(static_cast<const std::uint8_t*>(data), SizeofResource(module, info));
  }
};

// Before anything can load a DLL: system DLLs come from the system folder
// only. A member made first, so that it runs before the other parts exist.
struct DllSearchRestricted {
  DllSearchRestricted() { win32::RestrictDllSearchToSystem(); }
};

}  // namespace

// Made in this order and gone in the reverse: the window system before the
// lines laid out for its windows, the lines before the engine that laid
// them out, the resources last.
struct TPlatform::TParts {
  DllSearchRestricted dllSearch;
  ExecutableResources resources;
  win32::GdiTextEngine text;
  TTextLineCache lines;
  win32::Win32WindowSystem windows;
};

TPlatform::TPlatform() : parts_(std::make_unique<TParts>()) {
  InstallPlatform({&parts_->resources, &parts_->lines, &parts_->text, &parts_->windows, [](const std::string& message) {
                     OutputDebugStringW(win32::Widen("Tryout style: " + message + "\n").c_str());
                   }});
}

TPlatform::~TPlatform() { RemovePlatform(); }

void TPlatform::RunStartUpCopy() { startupcopy::RunStartUpCopy(); }

}  // namespace ui
