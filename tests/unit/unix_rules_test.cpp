// What every Unix backend shares: xkbcommon keysyms to platform keys, the
// start-up copy's destination from XDG_DATA_HOME and HOME, and the choice of
// the backend from the environment.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/unix/backend_choice.h"
#include "ui/unix/folders.h"
#include "ui/unix/keys.h"

using ui::TKey;

namespace {

// Keypad keys share the TKey of their main-block twins, so controls need no case of their own for
// them. The keysym, not the physical key, decides: the key marked 7 gives KP_Home with Num Lock
// off and maps to Home, but KP_7 with it on and maps to Unknown.
TEST(UnixKeys, KeysymsMapToPlatformKeys) {
  struct Case {
    // Needs more than 16 bits: the last row is 0x10020AC, which a narrower type would cut to
    // 0x20AC, another keysym.
    std::uint32_t keysym;
    TKey key;
  };
  const Case cases[] = {
      {XKB_KEY_Tab, TKey::Tab},
      {XKB_KEY_ISO_Left_Tab, TKey::Tab},  // what Shift+Tab gives
      {XKB_KEY_KP_Tab, TKey::Tab},
      {XKB_KEY_Return, TKey::Return},
      {XKB_KEY_KP_Enter, TKey::Return},
      {XKB_KEY_Escape, TKey::Escape},
      {XKB_KEY_space, TKey::Space},
      {XKB_KEY_KP_Space, TKey::Space},
      {XKB_KEY_Left, TKey::Left},
      {XKB_KEY_Up, TKey::Up},
      {XKB_KEY_Right, TKey::Right},
      {XKB_KEY_Down, TKey::Down},
      {XKB_KEY_KP_Left, TKey::Left},
      {XKB_KEY_KP_Up, TKey::Up},
      {XKB_KEY_KP_Right, TKey::Right},
      {XKB_KEY_KP_Down, TKey::Down},
      {XKB_KEY_Home, TKey::Home},
      {XKB_KEY_End, TKey::End},
      {XKB_KEY_KP_Home, TKey::Home},
      {XKB_KEY_KP_End, TKey::End},
      {XKB_KEY_Page_Up, TKey::PageUp},
      {XKB_KEY_Page_Down, TKey::PageDown},
      {XKB_KEY_KP_Page_Up, TKey::PageUp},
      {XKB_KEY_KP_Page_Down, TKey::PageDown},
      {XKB_KEY_F4, TKey::F4},
      // Keys no control acts on, and keypad digits (Num Lock on).
      {XKB_KEY_F3, TKey::Unknown},
      {XKB_KEY_F5, TKey::Unknown},
      {XKB_KEY_a, TKey::Unknown},
      {XKB_KEY_A, TKey::Unknown},
      {XKB_KEY_KP_7, TKey::Unknown},
      {XKB_KEY_Shift_L, TKey::Unknown},
      {XKB_KEY_Alt_L, TKey::Unknown},
      {XKB_KEY_Delete, TKey::Unknown},
      {XKB_KEY_BackSpace, TKey::Unknown},
      {XKB_KEY_NoSymbol, TKey::Unknown},
      {0x1000000u + 0x20AC, TKey::Unknown},  // a Unicode keysym (the euro sign)
  };
  for (const Case& c : cases) {
    // Printed in hex, as xkbcommon's header lists the keysyms, so a failing row can be looked up
    // there.
    EXPECT_EQ(ui::unixos::KeyFromKeysym(c.keysym), c.key) << "keysym 0x" << std::hex << c.keysym;
  }
}

// An absolute XDG_DATA_HOME is taken as it stands, even with no HOME. Otherwise an absolute HOME
// gets ".local/share" added with exactly one slash between: "/home/u/" gives
// "/home/u/.local/share", and "/" gives "/.local/share", not "//.local/share". With neither there
// is no folder.
TEST(UnixStartUpCopy, DataHomeFolder) {
  struct Case {
    // Null is an unset variable, as getenv reports it; "" is one that is set but empty. Both must
    // lead to HOME.
    const char* xdg;
    const char* home;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {"/data/share", "/home/u", "/data/share"},
      {nullptr, "/home/u", "/home/u/.local/share"},
      {"", "/home/u", "/home/u/.local/share"},                // set but empty
      {"relative/share", "/home/u", "/home/u/.local/share"},  // not absolute: ignored
      {nullptr, "/home/u/", "/home/u/.local/share"},
      {nullptr, "/", "/.local/share"},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
      {nullptr, "home", std::nullopt},
      {"/x", nullptr, "/x"},
  };
  for (const Case& c : cases) {
    // "(unset)" tells a null apart from an empty value, which prints as nothing.
    EXPECT_EQ(ui::unixos::DataHomeFolder(c.xdg, c.home), c.folder)
        << (c.xdg != nullptr ? c.xdg : "(unset)") << " " << (c.home != nullptr ? c.home : "(unset)");
  }
}

// An installed program takes its StartUp folder from its data folder; a
// build-tree or portable one from beside itself.
TEST(UnixStartUpCopy, StartUpSourceFolder) {
  struct Case {
    const char* executableFolder;
    const char* source;
  };
  // A last component of "bin" is replaced by "share/tryout/StartUp" beside it; after any other,
  // "StartUp" is added to the folder itself. A trailing slash does not hide the "bin" of
  // "/usr/bin/", and a "bin" higher up, as in "/opt/bin/x", does not count.
  const Case cases[] = {
      {"/usr/bin", "/usr/share/tryout/StartUp"},
      {"/usr/local/bin", "/usr/local/share/tryout/StartUp"},
      {"/home/u/.local/bin", "/home/u/.local/share/tryout/StartUp"},
      {"/usr/bin/", "/usr/share/tryout/StartUp"},
      {"/bin", "/share/tryout/StartUp"},
      {"/work/build/host/app", "/work/build/host/app/StartUp"},
      {"/opt/Tryout", "/opt/Tryout/StartUp"},
      {"/opt/sbin", "/opt/sbin/StartUp"},  // only a folder named exactly "bin"
      {"/opt/bin.old", "/opt/bin.old/StartUp"},
      {"/opt/bin/x", "/opt/bin/x/StartUp"},
      {"/", "/StartUp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::unixos::StartUpSourceFolder(c.executableFolder), c.source) << c.executableFolder;
  }
}

// The one line a user gets when the variables send the copy elsewhere or nowhere.
TEST(UnixStartUpCopy, DataHomeNotice) {
  // Left open after "and ": each row that uses it adds what is wrong with HOME and the closing
  // parenthesis.
  const std::string none =
      "nothing was copied from the StartUp folder: there is no data folder (XDG_DATA_HOME is not "
      "set to an absolute path and ";
  struct Case {
    const char* xdg;
    const char* home;
    // Empty when there is nothing to tell: XDG_DATA_HOME is absolute, or it is unset or empty and
    // HOME serves. An ignored relative value is reported even though the copy still has a folder.
    std::optional<std::string> notice;
  };
  // The folder named in a notice has to agree with DataHomeFolder: "relative/share" with "/home/u"
  // gives "/home/u/.local/share" in both tables, so a change to one rule needs the other.
  const Case cases[] = {
      {"/data/share", "/home/u", std::nullopt},
      {"/data/share", nullptr, std::nullopt},
      {nullptr, "/home/u", std::nullopt},
      {"", "/home/u", std::nullopt},  // set but empty: as unset
      {"relative/share", "/home/u",
       R"(XDG_DATA_HOME "relative/share" is not an absolute path and is ignored; the StartUp folder goes to )"
       R"("/home/u/.local/share")"},
      {nullptr, nullptr, none + "HOME is not set)"},
      {"", "", none + "HOME is not set)"},
      {"share", "home", none + R"(HOME "home" is not an absolute path))"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::unixos::DataHomeNotice(c.xdg, c.home), c.notice)
        << (c.xdg != nullptr ? c.xdg : "(unset)") << " " << (c.home != nullptr ? c.home : "(unset)");
  }
}

// TRYOUT_BACKEND outranks the session, and signs of Wayland outrank DISPLAY, which XWayland sets
// too. The choice only moves a backend to the front; the other stays behind it as a fallback. A
// name that was not built leaves no order at all, only a problem.
TEST(UnixBackendChoice, TheEnvironmentChoosesWhichBackendIsTriedFirst) {
  using ui::unixos::TBackendEnvironment;
  // The order matters: it is the order tried when the environment says nothing, and the order in
  // which the problem text lists the backends.
  const std::vector<std::string> both = {"wayland", "x11"};
  const std::vector<std::string> x11Only = {"x11"};
  struct Case {
    const char* what;
    // Filled by position: TRYOUT_BACKEND, WAYLAND_DISPLAY, whether a Wayland socket was found,
    // DISPLAY. The three variables each take null or text, so reordering those members would still
    // compile and quietly change what the rows mean.
    TBackendEnvironment env;
    // Passed in rather than asked of the program, so one test run covers builds with both backends
    // and with X11 alone.
    std::vector<std::string> built;
    std::vector<std::string> order;
    std::string problem;
  };
  const Case cases[] = {
      {"an X session", {nullptr, nullptr, false, ":0"}, both, {"x11", "wayland"}, ""},
      {"a Wayland session with XWayland", {nullptr, "wayland-0", false, ":0"}, both, {"wayland", "x11"}, ""},
      {"a Wayland socket without the variable", {nullptr, nullptr, true, ":1"}, both, {"wayland", "x11"}, ""},
      {"empty variables count as unset", {"", "", false, ":0"}, both, {"x11", "wayland"}, ""},
      {"nothing at all: both tried, as built", {nullptr, nullptr, false, nullptr}, both, {"wayland", "x11"}, ""},
      {"TRYOUT_BACKEND=x11 in a Wayland session", {"x11", "wayland-0", false, ":0"}, both, {"x11", "wayland"}, ""},
      {"TRYOUT_BACKEND=wayland in an X session", {"wayland", nullptr, false, ":0"}, both, {"wayland", "x11"}, ""},
      {"a Wayland session, X11 alone built", {nullptr, "wayland-0", false, ":0"}, x11Only, {"x11"}, ""},
      {"TRYOUT_BACKEND names one not built",
       {"wayland", nullptr, false, ":0"},
       x11Only,
       {},
       "TRYOUT_BACKEND=wayland names no backend of this program (it has: x11)"},
      {"TRYOUT_BACKEND names none at all",
       {"gtk", nullptr, false, ":0"},
       both,
       {},
       "TRYOUT_BACKEND=gtk names no backend of this program (it has: wayland, x11)"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure of either check below, until this turn of the loop ends.
    SCOPED_TRACE(c.what);
    const ui::unixos::TBackendOrder order = ui::unixos::ChooseBackends(c.env, c.built);
    EXPECT_EQ(order.names, c.order);
    EXPECT_EQ(order.problem, c.problem);
  }
  // Both failing: one line names each, in the order tried.
  EXPECT_EQ(ui::unixos::NoBackendMessage(
                {{"wayland", "no compositor (WAYLAND_DISPLAY is not set)"}, {"x11", "cannot open the display \"\""}}),
            "Tryout: no display to show the window on: wayland: no compositor (WAYLAND_DISPLAY is not set); x11: "
            "cannot open the display \"\"");
}

}  // namespace
