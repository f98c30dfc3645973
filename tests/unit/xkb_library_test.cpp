// xkbcommon loaded at run time (ui/unix/xkb_library.h): not with the program
// but at the first call; a keymap compiled, keys read and a compose sequence
// followed through the program's own forwarders; calls that cannot be made
// giving the "nothing" of their results.
#include "ui/unix/xkb_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/unix/xkb_keyboard.h"

namespace {

constexpr char kLibrary[] = "libxkbcommon.so.0";

// A keymap of its own, needing none of the system's keyboard data: Shift
// (keycode 50, not repeating), a and e (38, 26), and a dead acute (48).
constexpr char kKeymap[] = R"(xkb_keymap {
  xkb_keycodes "test" {
    minimum = 8;
    maximum = 255;
    <AD03> = 26;
    <AC01> = 38;
    <AC11> = 48;
    <LFSH> = 50;
  };
  xkb_types "test" {
    type "ONE_LEVEL" {
      modifiers = none;
      level_name[Level1] = "Any";
    };
    type "ALPHABETIC" {
      modifiers = Shift;
      map[Shift] = Level2;
      level_name[Level1] = "Base";
      level_name[Level2] = "Caps";
    };
  };
  xkb_compatibility "test" {
    interpret Shift_L { action = SetMods(modifiers = Shift); };
  };
  xkb_symbols "test" {
    key <AD03> { type = "ALPHABETIC", [ e, E ] };
    key <AC01> { type = "ALPHABETIC", [ a, A ] };
    key <AC11> { type = "ONE_LEVEL", [ dead_acute ] };
    key <LFSH> { type = "ONE_LEVEL", repeat = No, [ Shift_L ] };
    modifier_map Shift { <LFSH> };
  };
};
)";

constexpr xkb_keycode_t kE = 26;
constexpr xkb_keycode_t kA = 38;
constexpr xkb_keycode_t kShift = 50;

std::string KeyText(xkb_state* state, xkb_keycode_t key) {
  char buffer[16] = {};
  const int n = xkb_state_key_get_utf8(state, key, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

TEST(XkbLibrary, AKeymapIsCompiledAndKeysReadThroughTheForwarders) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
  ASSERT_NE(context, nullptr);
  xkb_keymap* keymap = xkb_keymap_new_from_buffer(context, kKeymap, std::strlen(kKeymap), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
  ASSERT_NE(keymap, nullptr);
  EXPECT_EQ(xkb_keymap_key_repeats(keymap, kA), 1);
  EXPECT_EQ(xkb_keymap_key_repeats(keymap, kShift), 0);
  xkb_state* state = xkb_state_new(keymap);
  ASSERT_NE(state, nullptr);

  EXPECT_EQ(xkb_state_key_get_one_sym(state, kA), XKB_KEY_a);
  EXPECT_EQ(KeyText(state, kA), "a");
  EXPECT_EQ(xkb_state_mod_name_is_active(state, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE), 0);
  EXPECT_EQ(ui::unixos::ShiftOf(state), 0);

  // Shift held, as a window system reports it: the first real modifier.
  EXPECT_NE(xkb_state_update_mask(state, 1U << 0, 0, 0, 0, 0, 0) & XKB_STATE_MODS_DEPRESSED, 0);
  EXPECT_EQ(xkb_state_key_get_one_sym(state, kA), XKB_KEY_A);
  EXPECT_EQ(KeyText(state, kA), "A");
  EXPECT_EQ(xkb_state_mod_name_is_active(state, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE), 1);
  EXPECT_EQ(ui::unixos::ShiftOf(state), ui::ssShift);
  EXPECT_EQ(xkb_state_update_mask(state, 0, 0, 0, 0, 0, 0) & XKB_STATE_MODS_DEPRESSED, XKB_STATE_MODS_DEPRESSED);
  EXPECT_EQ(xkb_state_key_get_one_sym(state, kE), XKB_KEY_e);

  xkb_state_unref(state);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
}

TEST(XkbLibrary, AComposeSequenceIsFollowedThroughTheForwarders) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  ASSERT_NE(context, nullptr);
  // The system's compose table of the locale (its data, not its glibc locale).
  xkb_compose_table* table = xkb_compose_table_new_from_locale(context, "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
  if (table == nullptr) {
    xkb_context_unref(context);
    GTEST_SKIP() << "no compose table for en_US.UTF-8 on this machine";
  }
  xkb_compose_state* compose = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
  ASSERT_NE(compose, nullptr);
  EXPECT_EQ(xkb_compose_state_get_status(compose), XKB_COMPOSE_NOTHING);

  EXPECT_EQ(xkb_compose_state_feed(compose, XKB_KEY_dead_acute), XKB_COMPOSE_FEED_ACCEPTED);
  EXPECT_EQ(xkb_compose_state_get_status(compose), XKB_COMPOSE_COMPOSING);
  EXPECT_EQ(xkb_compose_state_feed(compose, XKB_KEY_e), XKB_COMPOSE_FEED_ACCEPTED);
  EXPECT_EQ(xkb_compose_state_get_status(compose), XKB_COMPOSE_COMPOSED);
  char buffer[16] = {};
  EXPECT_EQ(xkb_compose_state_get_utf8(compose, buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "\xC3\xA9");  // é
  EXPECT_EQ(xkb_compose_state_get_one_sym(compose), XKB_KEY_eacute);
  xkb_compose_state_reset(compose);
  EXPECT_EQ(xkb_compose_state_get_status(compose), XKB_COMPOSE_NOTHING);
  // A modifier alone is no part of a sequence.
  EXPECT_EQ(xkb_compose_state_feed(compose, XKB_KEY_Shift_L), XKB_COMPOSE_FEED_IGNORED);

  xkb_compose_state_unref(compose);
  xkb_compose_table_unref(table);
  xkb_context_unref(context);
}

// Forwarders of names the library does not have, one of each kind of result
// the program's forwarders give; each says so where it is called after all.
xkb_keymap* MissingPointer(xkb_context*) {
  static int somewhere = 0;  // any address but null
  return reinterpret_cast<xkb_keymap*>(&somewhere);
}
int MissingInt(xkb_state*, xkb_keycode_t) { return 1; }
xkb_keysym_t MissingKeysym(xkb_state*) { return XKB_KEY_a; }
enum xkb_compose_feed_result MissingFeed(xkb_compose_state*, xkb_keysym_t) { return XKB_COMPOSE_FEED_ACCEPTED; }
enum xkb_compose_status MissingStatus(xkb_compose_state*) { return XKB_COMPOSE_COMPOSED; }
enum xkb_state_component MissingComponents(xkb_state*) { return XKB_STATE_MODS_EFFECTIVE; }
void MissingVoid(int* called) { *called = 1; }

TEST(XkbLibrary, AFunctionTheLibraryLacksGivesTheNothingOfItsResult) {
  using ui::unixos::xkb::Forward;
  ASSERT_TRUE(ui::unixos::xkb::Has("xkb_context_new")) << "the library is there";
  EXPECT_FALSE(ui::unixos::xkb::Has("tryout_lacks_this"));

  EXPECT_EQ(Forward<MissingPointer>("tryout_lacks_a_pointer", nullptr), nullptr);
  EXPECT_EQ(Forward<MissingInt>("tryout_lacks_an_int", nullptr, kA), 0);
  EXPECT_EQ(Forward<MissingKeysym>("tryout_lacks_a_keysym", nullptr), XKB_KEY_NoSymbol);
  EXPECT_EQ(Forward<MissingFeed>("tryout_lacks_a_feed", nullptr, XKB_KEY_e), XKB_COMPOSE_FEED_IGNORED);
  EXPECT_EQ(Forward<MissingStatus>("tryout_lacks_a_status", nullptr), XKB_COMPOSE_NOTHING);
  EXPECT_EQ(Forward<MissingComponents>("tryout_lacks_components", nullptr), xkb_state_component{});
  int called = 0;
  Forward<MissingVoid>("tryout_lacks_a_void", &called);
  EXPECT_EQ(called, 0);
}

// In a process of its own (a death test re-runs the binary for it): the
// library is not among the program's, and comes with the first call.
TEST(XkbLibraryDeathTest, LoadedAtTheFirstCallNotWithTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD) != nullptr) std::_Exit(2);
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
        if (context == nullptr) std::_Exit(3);
        if (dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD) == nullptr) std::_Exit(4);
        xkb_context_unref(context);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
