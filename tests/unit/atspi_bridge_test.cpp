// The accessibility bridge against a host that knows where windows are, or
// only how large they are (as a Wayland client): extents of the real form's
// button over a private connection, in screen and window coordinates; the
// events a screen reader is told as the form's window is activated.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "forms/Unit1.h"
#include "tests/support/atspi_peer.h"
#include "tests/unit/test_support.h"
#include "ui/atspi/bridge.h"
#include "ui/controls/headless.h"
#include "ui/core/resources.h"
#include "ui/graphics/boxtext.h"
#include "ui/graphics/text.h"

namespace {

// Coordinate types as GetExtents takes them on the bus: 0 is relative to the screen, 1 to the
// window.
constexpr std::uint32_t kScreen = 0;
constexpr std::uint32_t kWindow = 1;

// Reports a fixed 640 x 480 window for a root that has a native one. An empty origin plays the
// host that knows only the size, and a test may change it between calls.
class FakeHost : public ui::atspi::IAtspiHost {
 public:
  std::optional<ui::atspi::TAtspiWindow> WindowOf(ui::TRoot& root) override {
    if (root.Native() == nullptr) return std::nullopt;
    return ui::atspi::TAtspiWindow{640, 480, origin};
  }
  std::optional<ui::TPoint> origin;
};

struct Extents {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Extents&) const = default;
};

// Asks over the bus as a client would. A missing reply is recorded as a failure and gives all
// zeros, so the caller's comparison fails too instead of reading a null message.
Extents GetExtents(tests::AtspiPeer& peer, const char* path, std::uint32_t coords) {
  sd_bus_message* m = nullptr;
  EXPECT_GE(sd_bus_message_new_method_call(peer.client, &m, nullptr, path, "org.a11y.atspi.Component", "GetExtents"),
            0);
  EXPECT_GE(sd_bus_message_append(m, "u", coords), 0);
  sd_bus_message* reply = peer.Call(m);
  Extents e;
  EXPECT_NE(reply, nullptr);
  if (reply != nullptr) {
    EXPECT_GE(sd_bus_message_read(reply, "(iiii)", &e.x, &e.y, &e.w, &e.h), 0);
    sd_bus_message_unref(reply);
  }
  return e;
}

// Keeps the signals the client end hears in the std::vector<std::string> at
// `userdata`, each as "path interface.member:detail detail1" with the last
// part of the path and of the interface.
int RecordSignal(sd_bus_message* m, void* userdata, sd_bus_error*) {
  if (sd_bus_message_is_signal(m, nullptr, nullptr) <= 0) return 0;
  const char* detail = "";
  std::int32_t detail1 = 0;
  std::int32_t detail2 = 0;
  if (sd_bus_message_read(m, "sii", &detail, &detail1, &detail2) < 0) return 0;
  std::string path = sd_bus_message_get_path(m);
  path = path.substr(path.rfind('/') + 1);
  std::string iface = sd_bus_message_get_interface(m);
  iface = iface.substr(iface.rfind('.') + 1);
  static_cast<std::vector<std::string>*>(userdata)->push_back(path + " " + iface + "." + sd_bus_message_get_member(m) +
                                                              ":" + detail + " " + std::to_string(detail1));
  return 0;
}

// Both ends take turns until whatever was sent is in.
void Pump(tests::AtspiPeer& peer) {
  for (int turn = 0; turn < 64; ++turn) {
    peer.bridge->Process();
    while (sd_bus_process(peer.client, nullptr) > 0) {
    }
  }
}

// The real form without a display: a headless window system, the linked
// resources and a box text engine, installed while it lives.
struct THeadlessForms {
  ui::HeadlessWindowSystem windows;
  ui::TApplication app{nullptr};
  ui::LinkedResources resources{LinkedForms()};
  ui::TBoxTextEngine text;
  THeadlessForms() {
    app.SetWindowSystem(&windows);
    ui::SetTextEngine(&text);
    ui::SetResourceSource(&resources);
  }
  ~THeadlessForms() {
    ui::SetTextEngine(nullptr);
    ui::SetResourceSource(nullptr);
    app.SetWindowSystem(nullptr);
  }
  THeadlessForms(const THeadlessForms&) = delete;
  THeadlessForms& operator=(const THeadlessForms&) = delete;
};

TEST(AtspiBridge, ExtentsAreInTheWindowWhereTheScreenPlaceIsUnknown) {
  THeadlessForms world;
  ui::TApplication& app = world.app;
  FakeHost host;
  tests::AtspiPeer peer(&host);
  auto* form = new TForm1(&app);
  form->CreateFromResource();
  form->Show();
  peer.bridge->FormShown(*form);
  const ui::TAccElement button = ui::TAccElement(*form).Children().at(1);
  ASSERT_EQ(button.Name(), "Button1");
  const std::string path = peer.bridge->PathOf(button);

  // Button1 at (352, 152), 80 x 22 units, on a window at scale 1.
  struct Case {
    const char* what;
    std::optional<ui::TPoint> origin;
    std::uint32_t coords;
    Extents expected;
  };
  const Case cases[] = {
      {"screen place known, screen coordinates", ui::TPoint{100, 50}, kScreen, {452, 202, 80, 22}},
      {"screen place known, window coordinates", ui::TPoint{100, 50}, kWindow, {352, 152, 80, 22}},
      {"screen place unknown, screen coordinates", std::nullopt, kScreen, {352, 152, 80, 22}},
      {"screen place unknown, window coordinates", std::nullopt, kWindow, {352, 152, 80, 22}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.origin = c.origin;
    EXPECT_EQ(GetExtents(peer, path.c_str(), c.coords), c.expected);
  }
  peer.bridge->FormGone(*form);
  delete form;
}

// A screen reader follows the window's activation and the focus by these
// events alone where it cannot see the keys (under Wayland): the form's
// toplevel activated by the compositor, its first focus taken before that
// (told only with the activation, after window:activate), the window
// deactivated and activated again (the focus told again with it).
TEST(AtspiBridge, TheFocusIsToldWithTheWindowsActivation) {
  THeadlessForms world;
  ui::TApplication& app = world.app;
  {
    tests::AtspiPeer peer;
    std::vector<std::string> told;  // "path interface.member:detail detail1"
    ASSERT_GE(sd_bus_add_filter(peer.client, nullptr, RecordSignal, &told), 0);
    const auto pump = [&] { Pump(peer); };
    auto* form = new TForm1(&app);
    form->CreateFromResource();
    form->Show();
    peer.bridge->FormShown(*form);
    const std::string formPath = peer.bridge->PathOf(ui::TAccElement(*form));
    ASSERT_TRUE(form->FocusNext(false));
    const std::optional<ui::TAccElement> focus = ui::TAccElement::Focus(*form);
    ASSERT_TRUE(focus.has_value());
    ASSERT_EQ(focus->Id(), ui::TAccElement(*form).Children().at(0).Id()) << "the combo box first";
    const std::string f = peer.bridge->PathOf(*focus).substr(formPath.rfind('/') + 1);
    const std::string w = formPath.substr(formPath.rfind('/') + 1);
    pump();
    told.clear();

    struct Step {
      const char* what;
      bool active;
      std::vector<std::string> expected;
    };
    const Step steps[] = {
        {"the first activation: the focus the form took before it",
         true,
         {w + " Object.StateChanged:active 1", w + " Window.Activate: 0", f + " Object.StateChanged:focused 1",
          f + " Focus.Focus: 0"}},
        {"deactivated: the focus leaves with the window",
         false,
         {f + " Object.StateChanged:focused 0", w + " Object.StateChanged:active 0", w + " Window.Deactivate: 0"}},
        {"activated again: the focus comes back with it",
         true,
         {w + " Object.StateChanged:active 1", w + " Window.Activate: 0", f + " Object.StateChanged:focused 1",
          f + " Focus.Focus: 0"}},
    };
    // The focus taken while the window is not active waits for its activation.
    peer.bridge->Event(*form, ui::TAccEvent::Focus, focus->Id());
    pump();
    EXPECT_EQ(told, std::vector<std::string>{}) << "a focus in a window that is not active";
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      told.clear();
      peer.bridge->FormActivation(*form, step.active);
      pump();
      EXPECT_EQ(told, step.expected);
    }
    peer.bridge->FormGone(*form);
    delete form;
  }
}

// The states GetState gives for `path`, or nothing without an answer.
std::optional<ui::atspi::TAtspiStateSet> GetState(tests::AtspiPeer& peer, const std::string& path) {
  sd_bus_message* m = nullptr;
  if (sd_bus_message_new_method_call(peer.client, &m, nullptr, path.c_str(), "org.a11y.atspi.Accessible", "GetState") <
      0) {
    return std::nullopt;
  }
  sd_bus_message* reply = peer.Call(m);
  if (reply == nullptr) return std::nullopt;
  ui::atspi::TAtspiStateSet set{};
  const int r = sd_bus_message_read(reply, "au", 2, &set[0], &set[1]);
  sd_bus_message_unref(reply);
  if (r < 0) return std::nullopt;
  return set;
}

// The bridge opens after the first frame: what the window system saw of its
// forms before is told as it opens (AtspiBacklog), so that a screen reader
// that started with the program hears the window and its focus as if the
// bridge had been there from the start, and reads the same states.
TEST(AtspiBridge, ABridgeOpenedLateIsToldWhatWasShownAndActivatedBefore) {
  THeadlessForms world;
  ui::TApplication& app = world.app;
  enum class Before { Shown, Activated, ActivatedThenDeactivated, ActivatedBeforeShown, ShownThenGone };
  struct Case {
    const char* what;
    Before before;
    // With "w" for the form and "f" for its focus, "root" for the application.
    std::vector<std::string> told;
    bool known;  // the form has a path on the bus
    bool active;
  };
  const Case cases[] = {
      {"shown, never activated", Before::Shown, {"root Object.ChildrenChanged:add 0"}, true, false},
      {"shown, its focus taken and its window activated",
       Before::Activated,
       {"root Object.ChildrenChanged:add 0", "w Object.StateChanged:active 1", "w Window.Activate: 0",
        "f Object.StateChanged:focused 1", "f Focus.Focus: 0"},
       true,
       true},
      {"activated, then deactivated",
       Before::ActivatedThenDeactivated,
       {"root Object.ChildrenChanged:add 0"},
       true,
       false},
      {"an activation before the form was shown counts for nothing",
       Before::ActivatedBeforeShown,
       {"root Object.ChildrenChanged:add 0"},
       true,
       false},
      {"shown and gone", Before::ShownThenGone, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* form = new TForm1(&app);
    form->CreateFromResource();
    form->Show();
    ASSERT_TRUE(form->FocusNext(false));
    ui::atspi::AtspiBacklog backlog;
    switch (c.before) {
      case Before::Shown: backlog.Shown(*form); break;
      case Before::Activated:
        EXPECT_TRUE(backlog.Shown(*form));
        EXPECT_FALSE(backlog.Shown(*form)) << "shown once";
        backlog.Activation(*form, true);
        break;
      case Before::ActivatedThenDeactivated:
        backlog.Shown(*form);
        backlog.Activation(*form, true);
        backlog.Activation(*form, false);
        break;
      case Before::ActivatedBeforeShown:
        backlog.Activation(*form, true);
        backlog.Shown(*form);
        break;
      case Before::ShownThenGone:
        backlog.Shown(*form);
        backlog.Activation(*form, true);
        backlog.Gone(*form);
        break;
    }

    tests::AtspiPeer peer;  // the bridge opens
    std::vector<std::string> told;
    ASSERT_GE(sd_bus_add_filter(peer.client, nullptr, RecordSignal, &told), 0);
    backlog.Tell(*peer.bridge);
    Pump(peer);

    const std::string formPath = peer.bridge->PathOf(ui::TAccElement(*form));
    const std::optional<ui::TAccElement> focus = ui::TAccElement::Focus(*form);
    ASSERT_TRUE(focus.has_value());
    const std::string focusPath = peer.bridge->PathOf(*focus);
    std::vector<std::string> expected;
    for (std::string line : c.told) {
      if (line.starts_with("w ")) line.replace(0, 1, formPath.substr(formPath.rfind('/') + 1));
      if (line.starts_with("f ")) line.replace(0, 1, focusPath.substr(focusPath.rfind('/') + 1));
      expected.push_back(line);
    }
    EXPECT_EQ(told, expected);
    EXPECT_EQ(formPath != "/org/a11y/atspi/null", c.known) << formPath;
    if (c.known) {
      const auto formStates = GetState(peer, formPath);
      const auto focusStates = GetState(peer, focusPath);
      ASSERT_TRUE(formStates.has_value());
      ASSERT_TRUE(focusStates.has_value());
      EXPECT_EQ(ui::atspi::Has(*formStates, ui::atspi::TAtspiState::Active), c.active);
      EXPECT_TRUE(ui::atspi::Has(*focusStates, ui::atspi::TAtspiState::Focused));
      peer.bridge->FormGone(*form);
    }
    delete form;
  }
}

// Events go out as the bus takes them: a peer that reads nothing holds up
// neither the program while it shows and hides forms nor its end. Each form
// shown and gone is two signals: they go on until the socket is full and
// some wait in the bridge's queue.
TEST(AtspiBridgeDeathTest, APeerThatReadsNothingHoldsUpNeitherEventsNorTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(60);  // a bridge that waits is killed by the alarm, and the test fails
        THeadlessForms world;
        ui::TApplication& app = world.app;
        tests::AtspiPeer peer;
        auto* form = new TForm1(&app);
        form->CreateFromResource();
        std::uint64_t queued = 0;
        for (int i = 0; i < 1'000'000 && queued < 1000; ++i) {
          peer.bridge->FormShown(*form);
          peer.bridge->FormGone(*form);
          if (sd_bus_get_n_queued_write(peer.server, &queued) < 0) std::_Exit(2);
        }
        if (queued < 1000) std::_Exit(3);  // the socket never filled: nothing shown
        peer.bridge.reset();
        delete form;
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
