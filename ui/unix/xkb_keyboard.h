// Keyboards on every Unix backend come through xkbcommon: a key's keysym and
// text under the keymap's state, dead keys and compose sequences of the
// user's locale, handed to the form that has the keyboard.
#pragma once

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>

#include "ui/controls/forms.h"

namespace ui::unixos {

// The compose table of the user's locale (LC_ALL, else LC_CTYPE, else LANG,
// else "C"), or nullptr where it has none.
xkb_compose_table* ComposeTableForLocale(xkb_context* context);

// Shift, Ctrl and Alt as the state has them (nothing without a state).
TShiftState ShiftOf(xkb_state* state);

// A key pressed (an xkb keycode) for the form that has the keyboard: the key
// goes to TRoot::KeyDown, and the text it typed (after dead keys and compose
// sequences; `compose` may be null), when nobody used the key and neither
// Ctrl nor Alt is held, goes code point by code point to TRoot::KeyChar with
// the key's time.
void DeliverKey(TCustomForm& form, xkb_state* state, xkb_compose_state* compose, std::uint32_t keycode,
                std::uint32_t timeMs);

}  // namespace ui::unixos
