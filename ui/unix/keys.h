// Keys on every Unix backend: keyboards there come as xkbcommon keysyms,
// whichever display protocol delivers them.
#pragma once

#include <cstdint>

#include "ui/controls/events.h"

namespace ui::unixos {

// The platform key of an xkbcommon keysym (as xkbcommon names them), or
// TKey::Unknown for a key the controls do not act on. Keypad keys count as
// their main-block twins whether Num Lock turned them into digits or not
// (KP_Enter is Return, KP_Home is Home).
TKey KeyFromKeysym(std::uint32_t keysym);

}  // namespace ui::unixos
