// The X11 window system's keyboard: the keyboard extension's events, the
// keymap and compose table through xkbcommon, and key presses as platform
// keys and typed text.
#include <xkbcommon/xkbcommon-x11.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/unix/xkb_keyboard.h"
#include "ui/x11/window_system.h"
#include "ui/x11/xcb_helpers.h"
#include "ui/x11/xcb_xkb.h"
#include "ui/x11/xkb_x11_library.h"

namespace ui::x11 {

void X11WindowSystem::SetUpKeyboard() {
  // Its round trips wait until the first frame is out (or the first key).
  if (keyboardSetUp_) return;
  keyboardSetUp_ = true;
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  if (xkb_x11_setup_xkb_extension(connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                  XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &xkbEventBase_, nullptr) == 0) {
    std::fputs(xkb::Has("xkb_x11_setup_xkb_extension")
                   ? "Tryout: the display has no keyboard extension; keys are not read\n"
                   : "Tryout: libxkbcommon-x11.so.0 could not be loaded; keys are not read\n",
               stderr);
    return;
  }
  keyboardDevice_ = xkb_x11_get_core_keyboard_device_id(connection_);
  if (keyboardDevice_ < 0) return;
  // Told of every change of the keymap and of the modifier state.
  const auto events = static_cast<std::uint16_t>(XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                                                 XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY);
  const auto mapParts = static_cast<std::uint16_t>(XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                                   XCB_XKB_MAP_PART_MODIFIER_MAP |
                                                   XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
                                                   XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP);
  xcb_xkb_select_events_details_t details{};
  details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
  details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
  details.affectState = 0x3FFF;  // every part of the state
  details.stateDetails = 0x3FFF;
  xcb_xkb_select_events_aux(connection_, static_cast<xcb_xkb_device_spec_t>(keyboardDevice_), events, 0, 0, mapParts,
                            mapParts, &details);
  // The keymap and the compose table wait for the first key: a window that
  // is only looked at or clicked never needs them.
}

bool X11WindowSystem::EnsureKeyboard() {
  if (keyboardTried_) return keyState_ != nullptr;
  keyboardTried_ = true;
  SetUpKeyboard();
  if (keyboardDevice_ < 0) return false;
  xkbContext_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (xkbContext_ == nullptr) return false;
  LoadKeymap();
  // Dead keys and compose sequences of the user's locale.
  composeTable_ = unixos::ComposeTableForLocale(xkbContext_);
  if (composeTable_ != nullptr) compose_ = xkb_compose_state_new(composeTable_, XKB_COMPOSE_STATE_NO_FLAGS);
  return keyState_ != nullptr;
}

void X11WindowSystem::LoadKeymap() {
  xkb_keymap* keymap =
      xkb_x11_keymap_new_from_device(xkbContext_, connection_, keyboardDevice_, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) return;
  xkb_state* state = xkb_x11_state_new_from_device(keymap, connection_, keyboardDevice_);
  if (state == nullptr) {
    xkb_keymap_unref(keymap);
    return;
  }
  if (keyState_ != nullptr) xkb_state_unref(keyState_);
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  keyState_ = state;
}

void X11WindowSystem::HandleXkb(const xcb_generic_event_t& event) {
  // Before the first key there is no keymap to follow: the first key reads
  // the keymap and the state as they are then. A keymap that could not be
  // read then is read again when the server says the keyboard changed.
  const std::uint8_t kind = event.pad0;  // every keyboard event carries its kind in the second byte
  if (keyState_ == nullptr) {
    if (keyboardTried_ && xkbContext_ != nullptr &&
        (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY)) {
      LoadKeymap();
    }
    return;
  }
  if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY) {
    const auto& e = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t&>(event);
    if (e.deviceID == keyboardDevice_ && (e.changed & XCB_XKB_NKN_DETAIL_KEYCODES) != 0) LoadKeymap();
  } else if (kind == XCB_XKB_MAP_NOTIFY) {
    const auto& e = reinterpret_cast<const xcb_xkb_map_notify_event_t&>(event);
    if (e.deviceID == keyboardDevice_) LoadKeymap();
  } else if (kind == XCB_XKB_STATE_NOTIFY) {
    const auto& e = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
    if (e.deviceID == keyboardDevice_ && keyState_ != nullptr) {
      xkb_state_update_mask(keyState_, e.baseMods, e.latchedMods, e.lockedMods,
                            static_cast<xkb_layout_index_t>(e.baseGroup),
                            static_cast<xkb_layout_index_t>(e.latchedGroup), e.lockedGroup);
    }
  }
}

void X11WindowSystem::KeyPress(TCustomForm& form, std::uint8_t keycode, std::uint32_t timeMs) {
  if (!EnsureKeyboard()) return;
  unixos::DeliverKey(form, keyState_, compose_, keycode, timeMs);
}

}  // namespace ui::x11
