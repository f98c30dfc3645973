/*
 * Turns a pressed xkb keycode into calls on a form. The xkb state gives the keysym and modifiers,
 * the compose state may hold back or replace the key's own text, and the form then gets a key
 * first and, if it does not use that, characters. A half-typed sequence lives in the compose state
 * between calls, so successive keys must share one.
 */
#include "ui/unix/xkb_keyboard.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "ui/core/textcase.h"
#include "ui/unix/keys.h"

namespace ui::unixos {

xkb_compose_table* ComposeTableForLocale(xkb_context* context) {
  if (context == nullptr) return nullptr;
  const char* locale = std::getenv("LC_ALL");
  // An empty variable counts as unset, the POSIX rule for locale variables.
  if (locale == nullptr || *locale == '\0') locale = std::getenv("LC_CTYPE");
  if (locale == nullptr || *locale == '\0') locale = std::getenv("LANG");
  if (locale == nullptr || *locale == '\0') locale = "C";
  return xkb_compose_table_new_from_locale(context, locale, XKB_COMPOSE_COMPILE_NO_FLAGS);
}

TShiftState ShiftOf(xkb_state* state) {
  TShiftState shift = 0;
  if (state == nullptr) return shift;
  // The query gives -1 for a modifier name the keymap lacks, so each test asks for more than 0
  // instead of nonzero.
  if (xkb_state_mod_name_is_active(state, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0) shift |= ssShift;
  if (xkb_state_mod_name_is_active(state, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0) shift |= ssCtrl;
  if (xkb_state_mod_name_is_active(state, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0) shift |= ssAlt;
  return shift;
}

void DeliverKey(TCustomForm& form, xkb_state* state, xkb_compose_state* compose, std::uint32_t keycode,
                std::uint32_t timeMs) {
  if (state == nullptr) return;
  xkb_keysym_t sym = xkb_state_key_get_one_sym(state, keycode);
  const TShiftState shift = ShiftOf(state);

  // The text the key typed: a compose sequence's result once it is complete,
  // nothing while one is under way.
  std::string text;
  bool composing = false;
  // The feed ignores modifier keysyms, so Shift pressed in the middle of a sequence does not break
  // it.
  if (compose != nullptr && xkb_compose_state_feed(compose, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
    switch (xkb_compose_state_get_status(compose)) {
      case XKB_COMPOSE_COMPOSING: composing = true; break;
      case XKB_COMPOSE_COMPOSED: {
        char buffer[64] = {};
        const int n = xkb_compose_state_get_utf8(compose, buffer, sizeof buffer);
        if (n > 0) text.assign(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
        // After dead_acute and e the text is "é" and the keysym eacute, so KeyFromKeysym below
        // sees the result, not the last key.
        sym = xkb_compose_state_get_one_sym(compose);
        xkb_compose_state_reset(compose);
        composing = true;  // the key's own text is replaced by the sequence's
        break;
      }
      case XKB_COMPOSE_CANCELLED:
        xkb_compose_state_reset(compose);
        // The key that broke the sequence types nothing, but its keysym still goes through
        // KeyFromKeysym and can reach KeyDown.
        composing = true;
        break;
      case XKB_COMPOSE_NOTHING: break;
    }
  }
  if (!composing) {
    char buffer[64] = {};
    const int n = xkb_state_key_get_utf8(state, keycode, buffer, sizeof buffer);
    if (n > 0) text.assign(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
  }
  const TKey key = KeyFromKeysym(sym);
  const bool used = key != TKey::Unknown && form.KeyDown(key, shift);
  // Control characters (Tab, Return, Escape, Ctrl+letters) are keys, not text.
  const bool printable =
      !text.empty() && static_cast<unsigned char>(text[0]) >= 0x20 && static_cast<unsigned char>(text[0]) != 0x7F;
  if (used || !printable || (shift & (ssCtrl | ssAlt)) != 0) return;
  // The loop has no step of its own: NextCodePoint moves pos past the bytes it read, so a two-byte
  // "é" makes one KeyChar call.
  for (std::size_t pos = 0; pos < text.size();) form.KeyChar(NextCodePoint(text, pos), timeMs);
}

}  // namespace ui::unixos
