/*
 * Defines xkbcommon's functions under their own names, so callers use the ordinary headers while
 * each call goes through Forward to the library's function of that name. The C linkage and the
 * exact prototypes make these definitions stand in for the library's at link time. If the library
 * cannot be used, TLibrary::Failed supplies the result, and the callers' usual checks for null or
 * 0 handle it. A function the backends start to call needs a definition here too.
 */
#include "ui/unix/xkb_library.h"

using ui::unixos::xkb::Forward;

extern "C" {

// --- context and keymap --------------------------------------------------------

xkb_context* xkb_context_new(enum xkb_context_flags flags) {
  // The template argument is the function being defined and gives Forward its type; the string is
  // the name to look up. Both have to name the same function, and nothing here checks that they
  // agree.
  return Forward<xkb_context_new>("xkb_context_new", flags);
}
void xkb_context_unref(xkb_context* context) { return Forward<xkb_context_unref>("xkb_context_unref", context); }
xkb_keymap* xkb_keymap_new_from_buffer(xkb_context* context, const char* buffer, size_t length,
                                       enum xkb_keymap_format format, enum xkb_keymap_compile_flags flags) {
  // A null result looks the same for a bad keymap and a missing library; EnsureKeymap asks Has
  // afterwards to tell which it was.
  return Forward<xkb_keymap_new_from_buffer>("xkb_keymap_new_from_buffer", context, buffer, length, format, flags);
}
void xkb_keymap_unref(xkb_keymap* keymap) { return Forward<xkb_keymap_unref>("xkb_keymap_unref", keymap); }
int xkb_keymap_key_repeats(xkb_keymap* keymap, xkb_keycode_t key) {
  // On failure 0, "does not repeat", so no key repeat is armed.
  return Forward<xkb_keymap_key_repeats>("xkb_keymap_key_repeats", keymap, key);
}

// --- state ---------------------------------------------------------------------

xkb_state* xkb_state_new(xkb_keymap* keymap) { return Forward<xkb_state_new>("xkb_state_new", keymap); }
void xkb_state_unref(xkb_state* state) { return Forward<xkb_state_unref>("xkb_state_unref", state); }
enum xkb_state_component xkb_state_update_mask(xkb_state* state, xkb_mod_mask_t depressed_mods,
                                               xkb_mod_mask_t latched_mods, xkb_mod_mask_t locked_mods,
                                               xkb_layout_index_t depressed_layout, xkb_layout_index_t latched_layout,
                                               xkb_layout_index_t locked_layout) {
  // A new result type like this enum must also be listed in the static_assert of TLibrary::Failed,
  // or the build stops there.
  return Forward<xkb_state_update_mask>("xkb_state_update_mask", state, depressed_mods, latched_mods, locked_mods,
                                        depressed_layout, latched_layout, locked_layout);
}
xkb_keysym_t xkb_state_key_get_one_sym(xkb_state* state, xkb_keycode_t key) {
  return Forward<xkb_state_key_get_one_sym>("xkb_state_key_get_one_sym", state, key);
}
int xkb_state_key_get_utf8(xkb_state* state, xkb_keycode_t key, char* buffer, size_t size) {
  // On failure 0, which DeliverKey takes as a key without text.
  return Forward<xkb_state_key_get_utf8>("xkb_state_key_get_utf8", state, key, buffer, size);
}
int xkb_state_mod_name_is_active(xkb_state* state, const char* name, enum xkb_state_component type) {
  return Forward<xkb_state_mod_name_is_active>("xkb_state_mod_name_is_active", state, name, type);
}

// --- compose sequences ---------------------------------------------------------

xkb_compose_table* xkb_compose_table_new_from_locale(xkb_context* context, const char* locale,
                                                     enum xkb_compose_compile_flags flags) {
  return Forward<xkb_compose_table_new_from_locale>("xkb_compose_table_new_from_locale", context, locale, flags);
}
void xkb_compose_table_unref(xkb_compose_table* table) {
  return Forward<xkb_compose_table_unref>("xkb_compose_table_unref", table);
}
xkb_compose_state* xkb_compose_state_new(xkb_compose_table* table, enum xkb_compose_state_flags flags) {
  // Null on failure; DeliverKey accepts a null compose state and then uses the key's own text.
  return Forward<xkb_compose_state_new>("xkb_compose_state_new", table, flags);
}
void xkb_compose_state_unref(xkb_compose_state* state) {
  return Forward<xkb_compose_state_unref>("xkb_compose_state_unref", state);
}
void xkb_compose_state_reset(xkb_compose_state* state) {
  return Forward<xkb_compose_state_reset>("xkb_compose_state_reset", state);
}
enum xkb_compose_feed_result xkb_compose_state_feed(xkb_compose_state* state, xkb_keysym_t keysym) {
  // On failure XKB_COMPOSE_FEED_IGNORED, so DeliverKey never goes on to ask for a status.
  return Forward<xkb_compose_state_feed>("xkb_compose_state_feed", state, keysym);
}
enum xkb_compose_status xkb_compose_state_get_status(xkb_compose_state* state) {
  return Forward<xkb_compose_state_get_status>("xkb_compose_state_get_status", state);
}
int xkb_compose_state_get_utf8(xkb_compose_state* state, char* buffer, size_t size) {
  return Forward<xkb_compose_state_get_utf8>("xkb_compose_state_get_utf8", state, buffer, size);
}
xkb_keysym_t xkb_compose_state_get_one_sym(xkb_compose_state* state) {
  return Forward<xkb_compose_state_get_one_sym>("xkb_compose_state_get_one_sym", state);
}

}  // extern "C"
