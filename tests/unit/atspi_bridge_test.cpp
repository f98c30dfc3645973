// The accessibility bridge against a host that knows where windows are, or
// only how large they are (as a Wayland client): extents of the real form's
// button over a private connection, in screen and window coordinates.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "forms/Unit1.h"
#include "tests/support/atspi_peer.h"
#include "tests/unit/test_support.h"
#include "ui/atspi/bridge.h"
#include "ui/controls/headless.h"
#include "ui/core/resources.h"
#include "ui/graphics/boxtext.h"
#include "ui/graphics/text.h"

namespace {

constexpr std::uint32_t kScreen = 0;
constexpr std::uint32_t kWindow = 1;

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

TEST(AtspiBridge, ExtentsAreInTheWindowWhereTheScreenPlaceIsUnknown) {
  ui::HeadlessWindowSystem windows;
  ui::TApplication app(nullptr);
  ui::LinkedResources resources{LinkedForms()};
  ui::TBoxTextEngine text;
  app.SetWindowSystem(&windows);
  ui::SetTextEngine(&text);
  ui::SetResourceSource(&resources);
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
  ui::SetTextEngine(nullptr);
  ui::SetResourceSource(nullptr);
  app.SetWindowSystem(nullptr);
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
        ui::HeadlessWindowSystem windows;
        ui::TApplication app(nullptr);
        ui::LinkedResources resources{LinkedForms()};
        ui::TBoxTextEngine text;
        app.SetWindowSystem(&windows);
        ui::SetTextEngine(&text);
        ui::SetResourceSource(&resources);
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
