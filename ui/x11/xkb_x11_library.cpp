/*
 * Gives the xkb_x11 functions C-linkage definitions that load the library on demand, the
 * extension's set-up with a failure value of its own.
 */
#include "ui/x11/xkb_x11_library.h"

using ui::x11::xkb::Forward;

extern "C" {

int xkb_x11_setup_xkb_extension(xcb_connection_t* connection, uint16_t major_xkb_version, uint16_t minor_xkb_version,
                                enum xkb_x11_setup_xkb_extension_flags flags, uint16_t* major_xkb_version_out,
                                uint16_t* minor_xkb_version_out, uint8_t* base_event_out, uint8_t* base_error_out) {
  // 0 means failure here, so the shared fallback for integers, -ENOSYS, would be nonzero and read
  // as success.
  return ui::ForwardLate<ui::x11::xkb::TExtensionSetUp, xkb_x11_setup_xkb_extension>(
      "xkb_x11_setup_xkb_extension", connection, major_xkb_version, minor_xkb_version, flags, major_xkb_version_out,
      minor_xkb_version_out, base_event_out, base_error_out);
}
// The library itself returns -1 on failure and the fallback is -ENOSYS, so a caller has to test
// for a negative id.
int32_t xkb_x11_get_core_keyboard_device_id(xcb_connection_t* connection) {
  return Forward<xkb_x11_get_core_keyboard_device_id>("xkb_x11_get_core_keyboard_device_id", connection);
}
xkb_keymap* xkb_x11_keymap_new_from_device(xkb_context* context, xcb_connection_t* connection, int32_t device_id,
                                           enum xkb_keymap_compile_flags flags) {
  return Forward<xkb_x11_keymap_new_from_device>("xkb_x11_keymap_new_from_device", context, connection, device_id,
                                                 flags);
}
// The state takes its own reference to the keymap, so each is released separately.
xkb_state* xkb_x11_state_new_from_device(xkb_keymap* keymap, xcb_connection_t* connection, int32_t device_id) {
  return Forward<xkb_x11_state_new_from_device>("xkb_x11_state_new_from_device", keymap, connection, device_id);
}

}  // extern "C"
