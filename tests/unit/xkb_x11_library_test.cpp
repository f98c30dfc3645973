// xkbcommon's X11 part loaded at run time (ui/x11/xkb_x11_library.h): a call
// that cannot be made fails as the window system takes a display without the
// keyboard extension: no extension set up, no core keyboard, no keymap.
#include "ui/x11/xkb_x11_library.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdint>

namespace {

// Forwarders of names the library does not have; each says so where it is
// called after all.
int MissingSetUp(xcb_connection_t*, std::uint8_t* baseEvent) {
  *baseEvent = 85;
  return 1;
}
std::int32_t MissingDevice(xcb_connection_t*) { return 3; }
xkb_keymap* MissingKeymap(xkb_context*) {
  static int somewhere = 0;  // any address but null
  return reinterpret_cast<xkb_keymap*>(&somewhere);
}

TEST(XkbX11Library, AFunctionTheLibraryLacksFailsAsOnADisplayWithoutTheExtension) {
  ASSERT_TRUE(ui::x11::xkb::Has("xkb_x11_setup_xkb_extension")) << "the library is there";
  EXPECT_FALSE(ui::x11::xkb::Has("tryout_lacks_this"));

  std::uint8_t baseEvent = 0;
  EXPECT_EQ(
      (ui::ForwardLate<ui::x11::xkb::TExtensionSetUp, MissingSetUp>("tryout_lacks_a_set_up", nullptr, &baseEvent)), 0);
  EXPECT_EQ(baseEvent, 0);
  EXPECT_LT(ui::x11::xkb::Forward<MissingDevice>("tryout_lacks_a_device", nullptr), 0);
  EXPECT_EQ(ui::x11::xkb::Forward<MissingKeymap>("tryout_lacks_a_keymap", nullptr), nullptr);
}

}  // namespace
