/*
 * Folds many keysyms onto the few keys the controls act on, in one switch without state.
 */
#include "ui/unix/keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace ui::unixos {

TKey KeyFromKeysym(std::uint32_t keysym) {
  switch (keysym) {
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab:  // Shift+Tab on most layouts
    case XKB_KEY_KP_Tab: return TKey::Tab;
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter: return TKey::Return;
    case XKB_KEY_Escape: return TKey::Escape;
    case XKB_KEY_space:
    case XKB_KEY_KP_Space: return TKey::Space;
    case XKB_KEY_Left:
    case XKB_KEY_KP_Left: return TKey::Left;
    case XKB_KEY_Up:
    case XKB_KEY_KP_Up: return TKey::Up;
    case XKB_KEY_Right:
    case XKB_KEY_KP_Right: return TKey::Right;
    case XKB_KEY_Down:
    case XKB_KEY_KP_Down: return TKey::Down;
    case XKB_KEY_Home:
    case XKB_KEY_KP_Home: return TKey::Home;
    case XKB_KEY_End:
    case XKB_KEY_KP_End: return TKey::End;
    // Both names have the same value, so a second case label with the other one would not compile.
    // The same goes for Page_Down below.
    case XKB_KEY_Page_Up:  // also XKB_KEY_Prior
    case XKB_KEY_KP_Page_Up: return TKey::PageUp;
    case XKB_KEY_Page_Down:  // also XKB_KEY_Next
    case XKB_KEY_KP_Page_Down: return TKey::PageDown;
    case XKB_KEY_F4:
    case XKB_KEY_KP_F4: return TKey::F4;
    // Letters end here too, as does any other keysym not listed above.
    default: return TKey::Unknown;
  }
}

}  // namespace ui::unixos
