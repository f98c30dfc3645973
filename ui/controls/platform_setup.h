// The order in which a backend's platform object (TPlatform, ui/platform.h)
// installs what the program runs on, and takes it down: written once here,
// for every backend.
#pragma once

#include <functional>
#include <string>

#include "ui/controls/forms.h"
#include "ui/core/resources.h"
#include "ui/graphics/text.h"
#include "ui/graphics/textcache.h"

namespace ui {

struct TPlatformServices {
  IResourceSource* resources = nullptr;
  TTextLineCache* lines = nullptr;
  ITextEngine* text = nullptr;
  IWindowSystem* windows = nullptr;
  // Where a style that cannot be applied is told (the control falls back to
  // its default style and the program goes on).
  std::function<void(const std::string& message)> styleProblem;
};

// The resources, the cache of laid-out lines, the text engine, the window
// system, then the style problem handler.
void InstallPlatform(const TPlatformServices& services);

// The application's forms first, while their window system, text and
// resources are whole; then everything InstallPlatform installed, in the
// reverse order.
void RemovePlatform();

}  // namespace ui
