// The accessibility model's roles, states and rectangles as the Linux
// accessibility bus carries them: the numbers are the bus's own (AtspiRole,
// AtspiStateType), which every client reads.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

#include "ui/atspi/map.h"

namespace ui::atspi {
namespace {

std::set<std::uint32_t> Numbers(const TAtspiStateSet& set) {
  std::set<std::uint32_t> out;
  for (std::uint32_t n = 0; n < 64; ++n) {
    if ((set[n / 32] & (1U << (n % 32))) != 0) out.insert(n);
  }
  return out;
}

TEST(AtspiMap, RolesAreTheBusNumbersAndNames) {
  const struct {
    TAccRole role;
    bool isForm;
    std::uint32_t number;
    std::string_view name;
  } cases[] = {
      {TAccRole::Client, true, 23, "frame"},        {TAccRole::Client, false, 69, "window"},
      {TAccRole::ComboBox, false, 11, "combo box"}, {TAccRole::PushButton, false, 43, "push button"},
      {TAccRole::List, false, 31, "list"},          {TAccRole::ListItem, false, 32, "list item"},
  };
  for (const auto& c : cases) {
    const TAtspiRole role = AtspiRoleOf(c.role, c.isForm);
    EXPECT_EQ(static_cast<std::uint32_t>(role), c.number) << c.name;
    EXPECT_EQ(AtspiRoleName(role), c.name);
  }
  EXPECT_EQ(static_cast<std::uint32_t>(TAtspiRole::Application), 75U);
  EXPECT_EQ(AtspiRoleName(TAtspiRole::Application), "application");
}

TEST(AtspiMap, StatesOfTheModelAsBusStateSets) {
  // Visible 30, Showing 25, Enabled 8, Sensitive 24, Active 1, Focusable 11,
  // Focused 12, Selectable 22, Selected 23, Expandable 9, Expanded 10,
  // Collapsed 5, Pressed 20, HasPopup 42 (in the second word).
  const struct {
    TAccStates model;
    bool active;
    std::set<std::uint32_t> bus;
  } cases[] = {
      {0, false, {8, 24, 25, 30}},        // shown, available
      {0, true, {1, 8, 24, 25, 30}},      // an active form
      {asInvisible, false, {8, 24}},      // neither visible nor showing
      {asOffscreen, false, {8, 24, 30}},  // visible, scrolled out of view
      {asUnavailable, false, {25, 30}},   // neither enabled nor sensitive
      {asFocusable | asFocused | asCollapsed | asHasPopup, false, {5, 8, 9, 11, 12, 24, 25, 30, 42}},  // combo box
      {asFocusable | asExpanded | asHasPopup, false, {8, 9, 10, 11, 24, 25, 30, 42}},                  // open combo box
      {asSelectable | asSelected | asInvisible, false, {8, 22, 23, 24}},  // row of a closed drop-down
      {asFocusable | asPressed, false, {8, 11, 20, 24, 25, 30}},          // pressed button
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Numbers(AtspiStatesOf(c.model, c.active)), c.bus) << "model states 0x" << std::hex << c.model;
  }
  const TAtspiStateSet combo = AtspiStatesOf(asFocused | asHasPopup, false);
  EXPECT_TRUE(Has(combo, TAtspiState::Focused));
  EXPECT_TRUE(Has(combo, TAtspiState::HasPopup));
  EXPECT_FALSE(Has(combo, TAtspiState::Selected));
  EXPECT_FALSE(Has(combo, TAtspiState::Active));
}

TEST(AtspiMap, DeviceRectRoundsEachEdgeAsPaintingDoes) {
  const struct {
    TRectF units;
    float scale;
    TRect device;
  } cases[] = {
      {{103, 79, 432, 144}, 1.0F, {103, 79, 432, 144}},
      {{103, 79, 432, 144}, 2.0F, {206, 158, 864, 288}},
      {{103, 79, 432, 144}, 1.5F, {155, 119, 648, 216}},  // 154.5 and 118.5 round up
      {{0.25F, 0.75F, 10.25F, 10.75F}, 1.0F, {0, 1, 10, 11}},
      {{352, 152, 432, 174}, 1.25F, {440, 190, 540, 218}},  // 217.5 rounds up
  };
  for (const auto& c : cases) {
    const TRect r = DeviceRect(c.units, c.scale);
    EXPECT_EQ(r.Left, c.device.Left) << c.scale;
    EXPECT_EQ(r.Top, c.device.Top) << c.scale;
    EXPECT_EQ(r.Right, c.device.Right) << c.scale;
    EXPECT_EQ(r.Bottom, c.device.Bottom) << c.scale;
  }
}

}  // namespace
}  // namespace ui::atspi

TEST(AtspiMap, OnlyTheCanonicalSpellingOfAnElementPathNamesOne) {
  using ui::atspi::ParseElementPath;
  using ui::atspi::TElementPath;
  struct Case {
    const char* rest;
    std::optional<TElementPath> path;
  };
  const Case cases[] = {
      {"1_0", TElementPath{1, 0}},
      {"1_4", TElementPath{1, 4}},
      {"0_0", TElementPath{0, 0}},
      {"12_345", TElementPath{12, 345}},
      {"2147483647_2147483647", TElementPath{2147483647, 2147483647}},
      // What strtol took and the cut to int turned into real elements.
      {"1_4294967296", std::nullopt},
      {"1_4294967297", std::nullopt},
      {"4294967297_0", std::nullopt},
      {"1_2147483648", std::nullopt},
      {"01_00", std::nullopt},
      {"1_00", std::nullopt},
      {"1_04", std::nullopt},
      {"+1_4", std::nullopt},
      {"1_+4", std::nullopt},
      {"-1_4", std::nullopt},
      {"1_-4", std::nullopt},
      {" 1_4", std::nullopt},
      {"1_ 4", std::nullopt},
      {"1_4 ", std::nullopt},
      {"1_4_5", std::nullopt},
      {"1_4x", std::nullopt},
      {"1_", std::nullopt},
      {"_4", std::nullopt},
      {"1", std::nullopt},
      {"", std::nullopt},
      {"root", std::nullopt},
      {"99999999999999999999_1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseElementPath(c.rest), c.path) << '"' << c.rest << '"';
}
